/*
 * Gives each PackageError a stable code by walking kEntries in order and returning the code of the
 * first entry that matches. RuleMessage entries match an Invalid error whose message fits the
 * entry's stands_for pattern, using pattern_fields. CapnpErrorKind entries match a wire-layer
 * error of that kind, and PackageError::Kind entries match on error.kind(). Tool entries never
 * match an error: they exist only to be listed and looked up. kCodes projects the table's codes in
 * table order, and error_codes() and code_pattern() read it.
 */
#include "cli/error_codes.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

namespace quarn_pkg {
namespace {

using quarn_package::CapnpErrorKind;
using quarn_package::PackageError;

// Which errors an entry names: an Invalid error whose message fits the pattern, a wire
// layer failure of one kind, an error of another kind, or a refusal of the tool's own.
struct RuleMessage {};
// Marks codes that error_code never returns; the tool reports them itself, and they appear only in
// error_codes() and code_pattern().
struct Tool {};
using Matches = std::variant<RuleMessage, CapnpErrorKind, PackageError::Kind, Tool>;

// One row of the table: which errors it names, and the code with its pattern or description.
struct Entry {
  Matches matches;
  ErrorCode code;
};

// Order decides the result because the first match wins. The PackageError::Kind::Invalid entry
// matches every Invalid error, so it must stay after all RuleMessage entries, or every broken rule
// would get "invalid".
constexpr Entry kEntries[] = {
    // The rules every package obeys, in the order they are checked.
    {RuleMessage{}, {"no-tiles", "application has no tiles"}},
    {RuleMessage{}, {"bad-config-write", "unaligned or duplicate device configuration write"}},
    {RuleMessage{}, {"duplicate-tile", "duplicate physical tile {tile}"}},
    {RuleMessage{}, {"segment-overflow", "segment address overflow"}},
    {RuleMessage{},
     {"invalid-segment",
      "invalid segment on tile {tile}: address=0x{address} end=0x{end} "
      "memory_size={memory_size} data_size={data_size}"}},
    {RuleMessage{},
     {"segment-overlap",
      "overlapping segments on tile {tile}: 0x{start}..0x{end} and 0x{start}..0x{end}"}},
    {RuleMessage{}, {"invalid-profile-plan", "invalid tile profile plan"}},
    {RuleMessage{}, {"invalid-debug-map", "invalid package debug map"}},
    {RuleMessage{}, {"duplicate-binding", "empty or duplicate binding {name}"}},
    {RuleMessage{}, {"binding-slice-too-large", "binding {name} slice is too large"}},
    {RuleMessage{}, {"binding-overflow", "binding address overflow"}},
    {RuleMessage{}, {"binding-outside-memory", "binding {name} references invalid tile memory"}},
    {RuleMessage{}, {"invalid-page-table", "invalid host page table"}},
    {RuleMessage{}, {"invalid-command-word", "invalid host startup protocol"}},
    {RuleMessage{}, {"no-invocations", "host call {call} has no invocations"}},
    {RuleMessage{}, {"batch-index-too-large", "host batch index exceeds usize"}},
    {RuleMessage{},
     {"invalid-batch-boundary",
      "host call {call} has invalid {direction} batch boundary {boundary}"}},
    {RuleMessage{},
     {"batches-incomplete",
      "host call {call} {direction} batches cover {covered} of {slices} slices"}},
    {RuleMessage{}, {"missing-page", "host call {call} references missing page"}},
    {RuleMessage{}, {"page-bounds", "host call {call} exceeds page bounds"}},
    // The readers' own refusals.
    {RuleMessage{}, {"header-mismatch", "incompatible package header"}},
    {RuleMessage{},
     {"unsupported-profile-version", "unsupported profile schema version {version}"}},
    // The wire layer.
    {CapnpErrorKind::Truncated, {"truncated", "the input ends too early"}},
    {CapnpErrorKind::SegmentTable, {"segment-table", "its segment table is malformed"}},
    {CapnpErrorKind::PointerOutOfBounds,
     {"pointer-out-of-bounds", "a pointer leads outside the data"}},
    {CapnpErrorKind::WrongPointerKind, {"wrong-pointer-kind", "a pointer is of the wrong kind"}},
    {CapnpErrorKind::BadFarPointer, {"bad-far-pointer", "a far pointer is malformed"}},
    {CapnpErrorKind::BadListElementSize,
     {"bad-list-element-size", "a list has the wrong element size"}},
    {CapnpErrorKind::TextNotTerminated, {"text-not-terminated", "a text is not terminated"}},
    {CapnpErrorKind::NestingLimit, {"nesting-limit", "its pointers nest too deeply"}},
    {CapnpErrorKind::ReadBudget, {"read-budget", "it refers to more data than it holds"}},
    {CapnpErrorKind::TooLarge, {"too-large", "it is too large for the format"}},
    {CapnpErrorKind::SinkFailed, {"sink-failed", "the output refused the bytes"}},
    {CapnpErrorKind::SourceFailed, {"source-failed", "the input could not be read"}},
    // Other kinds of error.
    {PackageError::Kind::Utf8, {"invalid-utf8", "a text is not UTF-8"}},
    {PackageError::Kind::SchemaEnum,
     {"unknown-enumerant", "an enumeration holds a value its schema does not define"}},
    {PackageError::Kind::Io, {"io", "the system failed to read the file"}},
    {PackageError::Kind::Invalid, {"invalid", "a rule broken with a message not listed here"}},
    // The tool's.
    {Tool{}, {kProfileFileCode, "the file is a profile file, not an application package"}},
    {Tool{}, {kCannotReadCode, "the file cannot be opened or read"}},
};

// Built at compile time by an immediately invoked lambda, in the same order as kEntries.
constexpr auto kCodes = [] {
  std::array<ErrorCode, std::size(kEntries)> codes;
  std::ranges::transform(kEntries, codes.begin(), &Entry::code);
  return codes;
}();

// Every '{' in a pattern opens a placeholder and there is no escape, so a pattern cannot hold a
// literal brace.
constexpr char kOpen = '{';
constexpr char kClose = '}';

// A Tool entry falls through every test and returns false. A RuleMessage entry never matches an
// error that is not Invalid.
bool entry_matches(const Entry& entry, const PackageError& error) {
  if (std::holds_alternative<RuleMessage>(entry.matches)) {
    const auto* invalid = std::get_if<PackageError::Invalid>(&error.detail());
    return invalid && matches_pattern(entry.code.stands_for, invalid->message);
  }
  if (const auto* kind = std::get_if<CapnpErrorKind>(&entry.matches)) {
    const auto* capnp = std::get_if<PackageError::Capnp>(&error.detail());
    return capnp && capnp->kind == *kind;
  }
  // For Kind::Invalid this is true for any Invalid message, which is why that entry is the
  // catch-all after the rule patterns.
  if (const auto* kind = std::get_if<PackageError::Kind>(&entry.matches))
    return error.kind() == *kind;
  return false;
}

}  // namespace

// A view of a static array, valid for the whole run.
std::span<const ErrorCode> error_codes() { return kCodes; }

std::string_view error_code(const PackageError& error) {
  for (const Entry& entry : kEntries)
    if (entry_matches(entry, error)) return entry.code.code;
  return "invalid";  // not reached: every kind has an entry
}

// The pattern is literal pieces between placeholders. The first piece must start the
// message and the last end it; the ones between are found leftmost, which finds a match
// whenever there is one.
std::optional<std::vector<PatternField>> pattern_fields(std::string_view pattern,
                                                        std::string_view message) {
  // The index of the next '{' at or after `from`, or pattern.size() when there is none (min turns
  // npos into the size).
  const auto piece_end = [&](std::size_t from) {
    return std::min(pattern.find(kOpen, from), pattern.size());
  };
  std::size_t end = piece_end(0);
  const std::string_view first = pattern.substr(0, end);
  if (!message.starts_with(first)) return std::nullopt;
  // A pattern without placeholders matches only a message equal to it, and yields no fields.
  if (end == pattern.size()) {
    if (message.size() != first.size()) return std::nullopt;
    return std::vector<PatternField>();
  }
  // From here `message` holds only the text not yet matched. It is still a view into the caller's
  // message, so each field value is too.
  message.remove_prefix(first.size());
  std::vector<PatternField> fields;
  while (true) {
    const std::size_t close = pattern.find(kClose, end);
    if (close == std::string_view::npos) return std::nullopt;  // a malformed pattern
    // `end` is at the '{', so the name runs from just after it up to the '}'. In "duplicate
    // physical tile {tile}", '{' is at 24 and '}' at 29, giving "tile".
    const std::string_view name = pattern.substr(end + 1, close - end - 1);
    const std::size_t start = close + 1;
    end = piece_end(start);
    const std::string_view piece = pattern.substr(start, end - start);
    // The last placeholder takes everything before the final piece. For "duplicate physical tile
    // 7" the piece is empty and the field is tile=7.
    if (end == pattern.size()) {
      if (!message.ends_with(piece)) return std::nullopt;
      fields.push_back({name, message.substr(0, message.size() - piece.size())});
      return fields;
    }
    // With two adjacent placeholders the piece is empty, find returns 0, and the first of them
    // gets the empty text.
    const std::size_t at = message.find(piece);
    if (at == std::string_view::npos) return std::nullopt;
    fields.push_back({name, message.substr(0, at)});
    // Skips the piece itself, so the next placeholder starts right after it.
    message.remove_prefix(at + piece.size());
  }
}

bool matches_pattern(std::string_view pattern, std::string_view message) {
  return pattern_fields(pattern, message).has_value();
}

// A linear search of kCodes. An unknown code gives an empty view, which callers can test with
// empty().
std::string_view code_pattern(std::string_view code) {
  for (const ErrorCode& entry : kCodes)
    if (entry.code == code) return entry.stands_for;
  return {};
}

}  // namespace quarn_pkg

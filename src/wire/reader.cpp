/*
 * Implements Message::parse and the checked slow paths of MessageReader. parse cuts the input into
 * segment views that point into the caller's bytes, and sets the read budget and the nesting
 * limit. A checked read goes from a parent's pointer word through resolve, which follows far
 * pointers, to struct_at or list_at. Those test the kind, place the target, bounds-check it with
 * in_segment, charge the budget and build a reader whose nesting is one less. Text and data go
 * through read_byte_list, which skips the nesting count and prefixes errors with what was read.
 * The budget is mutable state of one MessageReader, so charges add up across all its reads.
 */
#include "wire/reader.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "model/errors.hpp"
#include "model/try.hpp"
#include "wire/framing.hpp"

namespace quarn_package::detail::wire {
namespace {

// Names a pointer kind for error messages; the Other kind is reported as a capability.
const char* kind_name(PointerKind kind) {
  switch (kind) {
    case PointerKind::Struct:
      return "struct";
    case PointerKind::List:
      return "list";
    case PointerKind::Far:
      return "far";
    case PointerKind::Other:
      return "capability";
  }
  // kind_of yields only the four listed kinds, so this return only keeps every path returning a
  // value.
  return "unknown";
}

// Bits per element of a non-composite list, and whether it carries a pointer.
constexpr std::uint32_t kElementBits[] = {0, 1, 8, 16, 32, 64, 64};

}  // namespace

Result<Message> Message::parse(std::span<const std::uint8_t> input, const ReaderOptions& options) {
  // Eight bytes is the smallest table: the count word and one segment size.
  if (input.size() < 8) {
    return capnp_error(CapnpErrorKind::Truncated, "input of " + std::to_string(input.size()) +
                                                      " bytes ends inside the segment table");
  }
  // The count is refused above kMaxSegments here, before reserve allocates anything for it.
  QP_ASSIGN_OR_RETURN(const std::uint32_t count, wire::segment_count(input.first<4>()));
  // Example: three segments need 4 + 12 = 16 bytes, already a whole word; four segments need 20,
  // padded to 24.
  const std::size_t table = table_bytes(count);
  if (input.size() < table) {
    return capnp_error(CapnpErrorKind::Truncated, "input of " + std::to_string(input.size()) +
                                                      " bytes ends inside a segment table of " +
                                                      std::to_string(table) + " bytes");
  }
  Message message;
  message.segments_.reserve(count);
  std::uint64_t total_words = 0;
  // Only whole words after the table count; a trailing part word is never given to a segment.
  const std::uint64_t available_words = (input.size() - table) / kBytesPerWord;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t words = wire::segment_words(input.data(), i);
    // Tested as a difference so no sum can overflow; total_words never exceeds available_words, so
    // the subtraction cannot wrap.
    if (words > available_words - total_words) {
      return capnp_error(CapnpErrorKind::Truncated,
                         "segment " + std::to_string(i) + " of " + std::to_string(words) +
                             " words reaches beyond the " + std::to_string(input.size()) +
                             " bytes of input");
    }
    // Segments lie back to back after the table, and each view points into the caller's input,
    // which must outlive the Message.
    message.segments_.push_back({input.data() + table + total_words * kBytesPerWord, words});
    total_words += words;
  }
  // Bytes past the last segment are left out, so the input may hold more after this message.
  message.message_bytes_ = table + total_words * kBytesPerWord;
  message.nesting_limit_ = options.nesting_limit;
  // Example: a message of 100 words may visit 200 words in one read.
  message.budget_words_ = kBudgetPerWord * total_words;
  // A traversal limit replaces the budget only when it is lower; the flag chooses which error
  // charge reports.
  if (options.traversal_limit_in_words &&
      *options.traversal_limit_in_words < message.budget_words_) {
    message.budget_words_ = *options.traversal_limit_in_words;
    message.budget_is_traversal_limit_ = true;
  }
  return message;
}

Result<void> MessageReader::in_segment(std::uint32_t segment, std::int64_t start,
                                       std::uint64_t words) const {
  // Turns the one bounds check into an error that names the object, its place and the segment's
  // size.
  if (!message_->within(segment, start, words)) {
    return capnp_error(CapnpErrorKind::PointerOutOfBounds,
                       "object of " + std::to_string(words) + " words at word " +
                           std::to_string(start) + " lies outside segment " +
                           std::to_string(segment) + " of " +
                           std::to_string(message_->segment_words(segment)) + " words");
  }
  return {};
}

// libcapnp moves a target that lies outside its segment to the segment's end, so an
// object of zero words reads as empty wherever its pointer says it lies; so does ours.
std::int64_t MessageReader::placed(const Resolved& r, std::uint64_t words) const {
  // Example: a zero-word object whose target is -5 in a 10-word segment is placed at word 10. An
  // object of one word or more keeps its target and meets in_segment as it is.
  const auto size = static_cast<std::int64_t>(message_->segment_words(r.segment));
  return words == 0 && (r.target < 0 || r.target > size) ? size : r.target;
}

Result<void> MessageReader::charge(std::uint64_t words) const {
  if (try_charge(words)) return {};
  if (message_->budget_is_traversal_limit()) {
    return capnp_error(CapnpErrorKind::ReadBudget,
                       "message visits more words than the traversal limit of " +
                           std::to_string(message_->budget_words()) + " words allows");
  }
  return capnp_error(CapnpErrorKind::ReadBudget,
                     "message visits more words than its budget of twice its size allows "
                     "(aliased pointers or many empty elements)");
}

Result<MessageReader::Resolved> MessageReader::resolve(std::uint32_t segment,
                                                       std::uint64_t pointer_word) const {
  // pointer_word lies inside segment here: callers pass a word of a checked struct's pointer
  // section, or word 0 of a non-empty first segment.
  const std::uint64_t word = load_le<std::uint64_t>(message_->word_address(segment, pointer_word));
  if (kind_of(word) != PointerKind::Far) {
    // Example: a pointer at word 4 with offset 2 targets word 7; the target may be out of range
    // until it is placed and checked.
    return Resolved{word, segment, static_cast<std::int64_t>(pointer_word) + 1 + offset_of(word)};
  }
  const auto [pad_segment, pad_word, double_far] = far_pointer_of(word);
  if (pad_segment >= message_->segment_count()) {
    return capnp_error(CapnpErrorKind::BadFarPointer,
                       "far pointer to missing segment " + std::to_string(pad_segment));
  }
  // A double-far pad takes two words, so both must lie in the segment before either is read.
  if (!in_segment(pad_segment, pad_word, double_far ? 2 : 1)) {
    return capnp_error(
        CapnpErrorKind::BadFarPointer,
        "far pointer's landing pad lies outside segment " + std::to_string(pad_segment));
  }
  const std::uint64_t pad = load_le<std::uint64_t>(message_->word_address(pad_segment, pad_word));
  if (!double_far) {
    // Landing pads are not followed further, so a chain of far pointers ends in an error.
    if (kind_of(pad) == PointerKind::Far) {
      return capnp_error(CapnpErrorKind::BadFarPointer, "landing pad is itself a far pointer");
    }
    // A single-far pad is the object's own pointer, so its offset counts from the word after the
    // pad.
    return Resolved{pad, pad_segment, pad_word + 1 + offset_of(pad)};
  }
  // A double-far pad: a far pointer to the object's start, then the object's tag.
  if (kind_of(pad) != PointerKind::Far) {
    return capnp_error(CapnpErrorKind::BadFarPointer,
                       "double-far landing pad is not a far pointer");
  }
  const FarPointer target = far_pointer_of(pad);
  if (target.segment >= message_->segment_count()) {
    return capnp_error(CapnpErrorKind::BadFarPointer,
                       "double-far pointer to missing segment " + std::to_string(target.segment));
  }
  const std::uint64_t tag =
      load_le<std::uint64_t>(message_->word_address(pad_segment, pad_word + 1));
  // A far tag would need another hop; the code rejects it instead of following it.
  if (kind_of(tag) == PointerKind::Far) {
    return capnp_error(CapnpErrorKind::BadFarPointer, "double-far tag is a far pointer");
  }
  // The object starts exactly at the far pointer's word, with no offset; struct_at and list_at
  // still check it with in_segment.
  return Resolved{tag, target.segment, target.word};
}

std::unexpected<PackageError> MessageReader::nesting_exceeded() const {
  return capnp_error(
      CapnpErrorKind::NestingLimit,
      "message nests deeper than " + std::to_string(message_->nesting_limit()) + " pointers");
}

Result<StructReader> MessageReader::struct_at(const Resolved& r, std::int32_t nesting) const {
  // The kind is checked before the nesting, so a wrong kind is the error reported when both apply.
  if (kind_of(r.word) != PointerKind::Struct) {
    return capnp_error(CapnpErrorKind::WrongPointerKind,
                       std::string("expected a struct pointer, found a ") +
                           kind_name(kind_of(r.word)) + " pointer");
  }
  if (nesting <= 0) return nesting_exceeded();
  const auto [data_words, pointers] = struct_size_of(r.word);
  // placed lets an empty struct point anywhere; a larger one must lie in the segment where its
  // pointer says.
  const std::int64_t target = placed(r, std::uint64_t{data_words} + pointers);
  QP_RETURN_IF_ERROR(in_segment(r.segment, target, std::uint64_t{data_words} + pointers));
  // A struct costs its own words on each visit, so pointers aliasing one struct pay again every
  // time.
  QP_RETURN_IF_ERROR(charge(std::uint64_t{data_words} + pointers));
  // The child gets one less nesting, so each pointer followed uses up one level.
  return struct_of(r.segment, static_cast<std::uint64_t>(target), data_words, pointers,
                   nesting - 1);
}

Result<ListReader> MessageReader::composite_list_at(const Resolved& r, ListExpectation expect,
                                                    std::int32_t nesting) const {
  // For a composite list the pointer's count is words of content, not elements; the tag word
  // before them comes on top, hence words + 1 below.
  const std::uint64_t words = list_count_of(r.word);
  QP_RETURN_IF_ERROR(in_segment(r.segment, r.target, words + 1));
  QP_RETURN_IF_ERROR(charge(words + 1));
  const std::uint64_t tag = load_le<std::uint64_t>(message_->word_address(r.segment, r.target));
  if (kind_of(tag) != PointerKind::Struct) {
    return capnp_error(CapnpErrorKind::WrongPointerKind, "composite list tag is not a struct tag");
  }
  const std::uint32_t count = tag_count_of(tag);
  const auto [data_words, pointers] = struct_size_of(tag);
  const std::uint64_t per_element = std::uint64_t{data_words} + pointers;
  // Example: a tag of 3 elements of 2 words each needs 6 words of content, while 3 elements of 0
  // words fit in none. The product stays within 64 bits.
  if (per_element * count > words) {
    return capnp_error(CapnpErrorKind::PointerOutOfBounds,
                       "composite list of " + std::to_string(count) + " elements overruns its " +
                           std::to_string(words) + " words");
  }
  // Beyond its words, what its elements cost at least.
  QP_RETURN_IF_ERROR(
      charge(composite_cost(words, count, per_element, expect.min_element_words) - words));
  using Kind = ListExpectation::Kind;
  // Struct elements can stand in for U32 only when each has a data word, and never for bytes.
  if (expect.kind == Kind::Bytes || (expect.kind == Kind::U32 && data_words == 0)) {
    return capnp_error(CapnpErrorKind::BadListElementSize,
                       "found a list of structs where a list of numbers or bytes was expected");
  }
  // Elements start after the tag, each stride bytes long: data words, then pointers.
  return list_of(r.segment, static_cast<std::uint64_t>(r.target) + 1, count,
                 static_cast<std::uint32_t>(per_element * kBytesPerWord),
                 std::uint32_t{data_words} * kBytesPerWord, pointers, nesting - 1);
}

Result<ListReader> MessageReader::list_at(const Resolved& r, ListExpectation expect,
                                          std::int32_t nesting) const {
  if (kind_of(r.word) != PointerKind::List) {
    return capnp_error(
        CapnpErrorKind::WrongPointerKind,
        std::string("expected a list pointer, found a ") + kind_name(kind_of(r.word)) + " pointer");
  }
  if (nesting <= 0) return nesting_exceeded();
  const ElementSize size = element_size_of(r.word);
  // Composite lists leave before kElementBits is indexed, so the index here is at most 6.
  if (size == ElementSize::Composite) return composite_list_at(r, expect, nesting);
  const std::uint32_t count = list_count_of(r.word);
  const std::uint32_t bits = kElementBits[static_cast<int>(size)];
  // Example: 10 bit elements take one word, 3 four-byte elements take 96 bits or two words, and
  // any void list takes none.
  const std::uint64_t words = (std::uint64_t{count} * bits + 63) / 64;
  const std::int64_t target = placed(r, words);
  QP_RETURN_IF_ERROR(in_segment(r.segment, target, words));
  // Every element read as a struct costs what the caller's expectation says, and a void
  // element at least one word: a void list occupies nothing, and a byte list read as
  // structs would otherwise cost an eighth of a word per record built from it. (A bit
  // list is refused below.)
  using Kind = ListExpectation::Kind;
  // Example: a void list of 1000 elements read as structs with a minimum of 4 costs 4000 words;
  // read as bytes it costs 1000, though it occupies no words.
  const std::uint32_t per_element = expect.kind == Kind::Structs && size != ElementSize::Bit
                                        ? expect.min_element_words
                                    : size == ElementSize::Void ? 1
                                                                : 0;
  const std::uint64_t cost = std::max<std::uint64_t>(words, std::uint64_t{count} * per_element);
  QP_RETURN_IF_ERROR(charge(cost));
  // Bytes accept only byte elements, U32 accepts four- or eight-byte elements, and struct lists
  // accept any size but bits.
  const bool readable = expect.kind == Kind::Bytes ? size == ElementSize::Byte
                        : expect.kind == Kind::U32
                            ? size == ElementSize::FourBytes || size == ElementSize::EightBytes
                            : size != ElementSize::Bit;
  if (!readable) {
    return capnp_error(CapnpErrorKind::BadListElementSize,
                       "list of element size code " + std::to_string(static_cast<int>(size)) +
                           " cannot be read as the schema's list type");
  }
  // A pointer list reads as structs of no data and one pointer each; other lists read as structs
  // of data only, one element wide.
  const bool pointers = size == ElementSize::Pointer;
  return list_of(r.segment, static_cast<std::uint64_t>(target), count, bits / 8,
                 pointers ? 0 : bits / 8, pointers ? 1 : 0, nesting - 1);
}

Result<StructReader> MessageReader::root() const {
  // An empty first segment has no word for the root pointer to occupy.
  if (message_->segment_words(0) == 0) {
    return capnp_error(CapnpErrorKind::PointerOutOfBounds, "message has no root pointer");
  }
  // The root pointer word itself is charged, even when null.
  QP_RETURN_IF_ERROR(charge(1));
  if (load_le<std::uint64_t>(message_->word_address(0, 0)) == 0) return StructReader{};
  QP_ASSIGN_OR_RETURN(const Resolved r, resolve(0, 0));
  // The limit is capped at the largest int32 because nesting counts are signed.
  return struct_at(r, static_cast<std::int32_t>(std::min<std::uint32_t>(
                          message_->nesting_limit(), std::numeric_limits<std::int32_t>::max())));
}

Result<StructReader> MessageReader::read_struct_checked(const StructReader& parent,
                                                        PointerField field) const {
  // A field beyond the parent's pointer section reads as a null pointer: the all-default struct.
  if (field.index >= parent.pointer_count) return StructReader{};
  const std::uint64_t at = parent.pointers_word + field.index;
  if (load_le<std::uint64_t>(message_->word_address(parent.segment, at)) == 0)
    return StructReader{};
  QP_ASSIGN_OR_RETURN(const Resolved r, resolve(parent.segment, at));
  // The parent's remaining nesting is passed on, and struct_at takes one from it for the child.
  return struct_at(r, parent.nesting_);
}

Result<ListReader> MessageReader::read_list_checked(const StructReader& parent, PointerField field,
                                                    ListExpectation expect) const {
  // As for structs, a field beyond the pointer section or a null pointer reads as the empty list.
  if (field.index >= parent.pointer_count) return ListReader{};
  const std::uint64_t at = parent.pointers_word + field.index;
  if (load_le<std::uint64_t>(message_->word_address(parent.segment, at)) == 0) return ListReader{};
  QP_ASSIGN_OR_RETURN(const Resolved r, resolve(parent.segment, at));
  return list_at(r, expect, parent.nesting_);
}

Result<ListReader> MessageReader::read_byte_list(const StructReader& parent, PointerField field,
                                                 const char* what) const {
  // Texts and data end a path: they count against the budget but not the nesting limit.
  StructReader unnested = parent;
  // With the largest nesting, the depth test in list_at never fails for the byte list itself.
  unnested.nesting_ = std::numeric_limits<std::int32_t>::max();
  auto list = read_list_checked(unnested, field, ListExpectation::Bytes);
  // Only capnp errors get the prefix naming text or data; any other kind passes through unchanged.
  if (!list && list.error().kind() == PackageError::Kind::Capnp) {
    const auto& capnp = std::get<PackageError::Capnp>(list.error().detail());
    return capnp_error(capnp.kind, std::string(what) + ": " + capnp.description);
  }
  return list;
}

Result<std::span<const std::uint8_t>> MessageReader::read_text_checked(const StructReader& parent,
                                                                       PointerField field) const {
  QP_ASSIGN_OR_RETURN(const ListReader list, read_byte_list(parent, field, "text"));
  // A null pointer leaves the list without a message, and it reads as empty text.
  if (list.message == nullptr) return std::span<const std::uint8_t>{};
  const std::span<const std::uint8_t> bytes = list.bytes();
  // Example: a byte list of 'a', 'b', NUL reads as two bytes, but a list of zero bytes is an
  // error, not empty text.
  if (bytes.empty() || bytes.back() != 0) {
    return capnp_error(CapnpErrorKind::TextNotTerminated, "text is not terminated by a NUL byte");
  }
  return bytes.first(bytes.size() - 1);
}

Result<std::span<const std::uint8_t>> MessageReader::read_data_checked(const StructReader& parent,
                                                                       PointerField field) const {
  QP_ASSIGN_OR_RETURN(const ListReader list, read_byte_list(parent, field, "data"));
  // Data is returned whole: no terminator is required or removed.
  return list.bytes();
}

}  // namespace quarn_package::detail::wire

/*
 * Classifies how our reader's result on a message compares with the record libcapnp read from the
 * same message, as a Verdict. A success is checked against the header fields and then for equality
 * of records. A refusal counts as agreement only when the record actually shows the reason given.
 * That reason is found by checks written apart from the library: a UTF-8 checker and an enumerant
 * check, both descending through described records' fields and through containers. describe turns
 * each Verdict into its message.
 */
#include "differential_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace quarn_package::fuzz {
namespace {

using TextVisitor = std::function<bool(std::string_view)>;

// A UTF-8 check written apart from the library's own: shortest forms only, no
// surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t more;
    std::uint32_t cp;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx take one, two or three continuation bytes. A lone
    // continuation byte, or 11111xxx, is refused.
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 0x6) {
      more = 1, cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      more = 2, cp = c & 0x0F;
    } else if ((c >> 3) == 0x1E) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // Counts the bytes left after the lead byte; since i < size here, the subtraction cannot
    // underflow.
    if (s.size() - i - 1 < more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto b = static_cast<std::uint8_t>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms and out-of-range values. C0 80 decodes to 0, below 0x80; ED A0 80
    // decodes to U+D800, a surrogate; F4 90 80 80 decodes to 0x110000.
    const std::uint32_t lowest = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

// True when `visit` is true for any text of `value`, at any depth.
template <class T>
bool any_text(const T& value, const TextVisitor& visit) {
  // Only std::string counts as text; byte vectors are blobs and are not searched.
  if constexpr (std::is_same_v<T, std::string>) {
    return visit(value);
  } else if constexpr (DescribedRecord<T>) {
    bool found = false;
    // Stops visiting further fields after the first hit, because || short-circuits.
    for_each_field<T>(
        [&](const auto& field) { found = found || any_text(field.of(value), visit); });
    return found;
  } else if constexpr (requires { value.begin(); } &&
                       !std::is_same_v<T, std::vector<std::uint8_t>>) {
    return std::any_of(value.begin(), value.end(),
                       [&](const auto& item) { return any_text(item, visit); });
  } else {
    return false;
  }
}

// True when any enumeration of `value`, at any depth, holds a value it does not name.
template <class T>
bool any_bad_enum(const T& value) {
  if constexpr (DescribedEnum<T>) {
    // A value the enumeration does not name has an empty name.
    return enumerant_name(value).empty();
  } else if constexpr (DescribedRecord<T>) {
    bool found = false;
    for_each_field<T>([&](const auto& field) { found = found || any_bad_enum(field.of(value)); });
    return found;
  } else if constexpr (requires { value.begin(); } && !std::is_same_v<T, std::string> &&
                       !std::is_same_v<T, std::vector<std::uint8_t>>) {
    return std::any_of(value.begin(), value.end(),
                       [](const auto& item) { return any_bad_enum(item); });
  } else {
    return false;
  }
}

// Adapts the UTF-8 check so it can be passed as a TextVisitor.
bool invalid_utf8(std::string_view s) { return !valid_utf8(s); }

// The verdict on a refusal that is not a rule of ours (Invalid), shared by both roots.
template <class Record>
Verdict compare_refusal(const Record& record, const PackageError& error, bool extra_bad_text) {
  switch (error.kind()) {
    case PackageError::Kind::Capnp:
      // Of the Capnp errors, only ReadBudget counts as agreement; every other one is an
      // undocumented refusal.
      return std::get<PackageError::Capnp>(error.detail()).kind == CapnpErrorKind::ReadBudget
                 ? Verdict::Agree
                 : Verdict::UndocumentedRefusal;
    case PackageError::Kind::Utf8:
      // extra_bad_text covers text checked outside the record, namely the Application header's
      // target.
      return extra_bad_text || any_text(record, invalid_utf8) ? Verdict::Agree
                                                              : Verdict::UnfoundedUtf8;
    case PackageError::Kind::SchemaEnum:
      return any_bad_enum(record) ? Verdict::Agree : Verdict::UnfoundedEnum;
    default:
      return Verdict::UndocumentedRefusal;
  }
}

}  // namespace

const char* describe(Verdict verdict) {
  switch (verdict) {
    case Verdict::Agree:
      return "agree";
    case Verdict::ValuesDiffer:
      return "both read the message, to different records";
    case Verdict::AcceptedBadHeader:
      return "ours read a message with a foreign header";
    case Verdict::UndocumentedRefusal:
      return "ours refused a message libcapnp reads, for an undocumented reason";
    case Verdict::UnfoundedUtf8:
      return "ours reports invalid UTF-8 in valid texts";
    case Verdict::UnfoundedEnum:
      return "ours reports an unknown enumerant that is not there";
    case Verdict::UnfoundedHeader:
      return "ours calls a good header incompatible";
    case Verdict::WrongValidation:
      return "ours reports a rule the record does not break";
  }
  return "unknown verdict";
}

Verdict compare(const CapnpApplication& theirs, const Result<Application>& ours) {
  // The header is good only with schema version 5, target quarn7, and the tile memory window of
  // these constants.
  const bool header_ok = theirs.schema_version == 5 && theirs.target == "quarn7" &&
                         theirs.tile_memory_base == kTileMemoryBase &&
                         theirs.tile_memory_size == kTileMemorySize;
  if (ours) {
    if (!header_ok) return Verdict::AcceptedBadHeader;
    return *ours == theirs.record ? Verdict::Agree : Verdict::ValuesDiffer;
  }
  const PackageError& error = ours.error();
  if (error.kind() != PackageError::Kind::Invalid) {
    // The target is not part of the record, so its UTF-8 is checked here and passed along.
    return compare_refusal(theirs.record, error, invalid_utf8(theirs.target));
  }
  // A header refusal agrees only when the header is in fact bad.
  if (error.message() == "incompatible package header") {
    return header_ok ? Verdict::UnfoundedHeader : Verdict::Agree;
  }
  // Any other rule needs a good header, and validate on libcapnp's record must then fail with an
  // equal error.
  if (!header_ok) return Verdict::WrongValidation;
  const auto rule = theirs.record.validate();
  return !rule && rule.error() == error ? Verdict::Agree : Verdict::WrongValidation;
}

Verdict compare(const CapnpProfile& theirs, const Result<ProfileReport>& ours) {
  // Profile schema versions 1 to 5 are readable.
  const bool version_ok = theirs.schema_version >= 1 && theirs.schema_version <= 5;
  if (ours) {
    if (!version_ok) return Verdict::AcceptedBadHeader;
    return *ours == theirs.record ? Verdict::Agree : Verdict::ValuesDiffer;
  }
  const PackageError& error = ours.error();
  if (error.kind() != PackageError::Kind::Invalid) {
    return compare_refusal(theirs.record, error, false);
  }
  // Every Invalid refusal of a profile is taken as a version refusal, and agrees only when the
  // version is outside 1 to 5.
  return version_ok ? Verdict::UnfoundedHeader : Verdict::Agree;
}

}  // namespace quarn_package::fuzz

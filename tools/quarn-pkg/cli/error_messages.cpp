/*
 * Builds the user's one-line text for a PackageError. The three-argument describe treats
 * wire-layer errors apart, as "not a quarn <noun>" when reading or "cannot encode the <noun>" when
 * writing, followed by plain words and the library's bracketed kind and description. Every other
 * error becomes "invalid <noun>: " followed by the Words visitor's text. The one-argument describe
 * drops that prefix and applies Words to every error, the wire layer's included. plain_words
 * repeats, text for text, the descriptions that error_codes.cpp gives the same kinds.
 */
#include "cli/error_messages.hpp"

#include <optional>
#include <sstream>
#include <variant>

namespace quarn_pkg {
namespace {

using quarn_package::CapnpErrorKind;
using quarn_package::PackageError;

// The return after the switch covers a value that is none of the listed enumerants.
std::string plain_words(CapnpErrorKind kind) {
  switch (kind) {
    case CapnpErrorKind::Truncated:
      return "the input ends too early";
    case CapnpErrorKind::SegmentTable:
      return "its segment table is malformed";
    case CapnpErrorKind::PointerOutOfBounds:
      return "a pointer leads outside the data";
    case CapnpErrorKind::WrongPointerKind:
      return "a pointer is of the wrong kind";
    case CapnpErrorKind::BadFarPointer:
      return "a far pointer is malformed";
    case CapnpErrorKind::BadListElementSize:
      return "a list has the wrong element size";
    case CapnpErrorKind::TextNotTerminated:
      return "a text is not terminated";
    case CapnpErrorKind::NestingLimit:
      return "its pointers nest too deeply";
    case CapnpErrorKind::ReadBudget:
      return "it refers to more data than it holds";
    case CapnpErrorKind::TooLarge:
      return "it is too large for the format";
    case CapnpErrorKind::SinkFailed:
      return "the output refused the bytes";
    case CapnpErrorKind::SourceFailed:
      return "the input could not be read";
  }
  return "the wire layer refused it";
}

// "[Capnp Truncated: input of 4 bytes ends inside the segment table]"
std::string library_words(const PackageError::Capnp& error) {
  std::ostringstream text;
  // Relies on the library's stream operator for CapnpErrorKind to print the kind's name.
  text << "[Capnp " << error.kind << ": " << error.description << "]";
  return text.str();
}

// The words for an error on its own; for all but the wire layer's they follow "invalid
// package: ".
struct Words {
  std::string operator()(const PackageError::Capnp& error) const {
    return plain_words(error.kind) + " " + library_words(error);
  }
  std::string operator()(const PackageError::Invalid& error) const { return error.message; }
  // For valid_up_to=12 and error_len=1: "a text is not UTF-8 (12 valid bytes, then a bad sequence
  // of 1 byte) [Utf8]". No error_len means the text ends inside a multi-byte sequence.
  std::string operator()(const PackageError::Utf8& error) const {
    std::string text =
        "a text is not UTF-8 (" + std::to_string(error.valid_up_to) + " valid bytes, ";
    if (error.error_len)
      text += "then a bad sequence of " + std::to_string(*error.error_len) +
              (*error.error_len == 1 ? " byte" : " bytes");
    else
      text += "then the text ends inside a sequence";
    return text + ") [Utf8]";
  }
  std::string operator()(const PackageError::SchemaEnum& error) const {
    return "an enumeration holds " + std::to_string(error.value) +
           ", a value its schema does not define [SchemaEnum]";
  }
  std::string operator()(const PackageError::Io& error) const {
    // The system's text for the std::error_code the library kept.
    return error.code.message() + " [Io]";
  }
};

}  // namespace

std::string describe(const PackageError& error, FileKind kind, Direction direction) {
  const std::string noun = kind == FileKind::Package ? "package" : "profile file";
  // Tested before Words runs, because only the wire layer's errors get a prefix that depends on
  // direction.
  if (const auto* capnp = std::get_if<PackageError::Capnp>(&error.detail())) {
    return (direction == Direction::Reading ? "not a quarn " : "cannot encode the ") + noun + " (" +
           plain_words(capnp->kind) + ") " + library_words(*capnp);
  }
  return "invalid " + noun + ": " + std::visit(Words{}, error.detail());
}

// With no file kind, a Capnp error reads as its plain words followed by the bracketed library
// words.
std::string describe(const PackageError& error) { return std::visit(Words{}, error.detail()); }

}  // namespace quarn_pkg

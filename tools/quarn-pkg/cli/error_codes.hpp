// Stable names for the ways a package is refused, for scripts that must not match message
// texts: one kebab-case code per fixed message of the library's rules, per kind of wire
// layer failure and per other kind of error, and a few of the tool's own refusals. A code,
// once published, keeps its meaning; a new message gets a new code.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <quarn_package/error.hpp>

namespace quarn_pkg {

struct ErrorCode {
  std::string_view code;
  // What the code stands for: for a broken rule the library's message, each variable part
  // written as a {placeholder}; for other errors a description.
  std::string_view stands_for;
};

// Every code, in the order the README lists them: the rules' messages first, in the order
// the rules are checked, then the reader's, the wire layer's and the others.
std::span<const ErrorCode> error_codes();

// The code of `error`. An Invalid message that no rule of the table writes gets "invalid".
std::string_view error_code(const quarn_package::PackageError& error);

// The tool's own refusals of a file given as a package.
inline constexpr std::string_view kProfileFileCode = "profile-file";
inline constexpr std::string_view kCannotReadCode = "cannot-read";

// What `code` stands for (error_codes()); empty for a code not in the table.
std::string_view code_pattern(std::string_view code);

// True when `message` is an instance of `pattern`: its literal text with any text, the
// empty text too, in place of each {placeholder}.
bool matches_pattern(std::string_view pattern, std::string_view message);

// The text in place of each placeholder of `pattern`, in order, when `message` matches
// it; each literal piece between two placeholders is taken where it first occurs.
struct PatternField {
  std::string_view name;   // between the braces
  std::string_view value;  // a view into the message
};
std::optional<std::vector<PatternField>> pattern_fields(std::string_view pattern,
                                                        std::string_view message);

}  // namespace quarn_pkg

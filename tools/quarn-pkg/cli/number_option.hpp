// The one reading of every numeric option (tile ids, counts, clock rates).
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_pkg {

// `text` as an unsigned decimal number of type T: digits only (no sign, no base prefix,
// no exponent), no more than T holds.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A CLI11 transform that refuses what parse_decimal refuses, with the same words for
// every option, and hands CLI11 the number without leading zeros: left to itself, CLI11
// reads "010" as octal, "0x10" as hexadecimal and 2^64 as 2^64 - 1.
template <class T>
CLI::Validator decimal() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const std::optional<T> value = parse_decimal<T>(text);
        if (!value)
          return "expected a decimal number from 0 to " +
                 std::to_string(std::numeric_limits<T>::max()) + ", found " + text;
        text = std::to_string(*value);
        return {};
      },
      "", "decimal");
}

}  // namespace quarn_pkg

/*
 * Formats numbers, lists, counts and wrapped text for the views, and measures UTF-8 text in
 * terminal columns by decoding each code point and classing it as wide, combining or ordinary.
 * printable works byte by byte without decoding.
 */
#include "common/text_format.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace quarn_pkg {

std::string hex(std::uint64_t value) {
  // Sixteen hex digits hold any 64-bit value, so to_chars cannot run out of room; digits are
  // lowercase with no leading zeros.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return "0x" + std::string(digits, end);
}

std::string hex_byte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[byte >> 4], kDigits[byte & 0xf]};
}

std::string comma_list(const std::vector<std::uint32_t>& values) {
  if (values.empty()) return "-";
  std::string text;
  for (std::uint32_t value : values) {
    if (!text.empty()) text += ", ";
    text += std::to_string(value);
  }
  return text;
}

std::string bracketed(const std::vector<std::uint32_t>& values) {
  return values.empty() ? "[]" : "[" + comma_list(values) + "]";
}

std::string count(std::uint64_t n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

std::string wrapped(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t line = 0;  // characters on the current line
  while (!text.empty()) {
    if (text.front() == '\n') {
      out += '\n';
      line = 0;
      text.remove_prefix(1);
      continue;
    }
    // The length of the next word: up to the next blank or newline, or the rest of the text.
    const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
    // A word that would pass width with its separating blank starts a new line; a word at a line's
    // start is taken even when longer, e.g. width 10 with "aaaa bbbbbbb": 4+1+7 = 12 breaks.
    if (line > 0 && line + 1 + end > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += text.substr(0, end);
    line += end;
    text.remove_prefix(end);
    // Only one blank is dropped; further blanks become empty words, each still getting a
    // separating space.
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return out;
}

namespace {

// The code point of the UTF-8 sequence at the front of `text`, and its length; a byte that
// starts no valid sequence is taken alone, as U+FFFD.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  // The lead byte's high bits give the length: 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a continuation
  // byte or 0xf8 and above gives 0.
  const std::size_t length = lead < 0x80       ? 1
                             : lead >> 5 == 6  ? 2
                             : lead >> 4 == 14 ? 3
                             : lead >> 3 == 30 ? 4
                                               : 0;
  // A bad lead or a sequence cut short by the end counts as one byte of U+FFFD, so the caller
  // always advances.
  if (length == 0 || length > text.size()) return {U'\uFFFD', 1};
  char32_t point = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    // A byte that is not 10xxxxxx ends the sequence early; only the lead is consumed, and that
    // byte is read again as a new start.
    if ((byte(i) & 0xc0) != 0x80) return {U'\uFFFD', 1};
    point = point << 6 | (byte(i) & 0x3f);
  }
  return {point, length};
}

// Terminals give East Asian wide characters and most emoji two columns.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f) ||
         (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) ||
         (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
         (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f) ||
         (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x3fffd);
}

// Combining marks join the character before them.
bool is_combining(char32_t c) {
  return (c >= 0x300 && c <= 0x36f) || (c >= 0x1ab0 && c <= 0x1aff) ||
         (c >= 0x1dc0 && c <= 0x1dff) || (c >= 0x20d0 && c <= 0x20ff) ||
         (c >= 0xfe20 && c <= 0xfe2f);
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  while (!text.empty()) {
    const auto [point, length] = next_code_point(text);
    // For example U+4E00 counts 2, U+0301 counts 0 and "ab" counts 2.
    width += is_combining(point) ? 0 : is_wide(point) ? 2 : 1;
    text.remove_prefix(length);
  }
  return width;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become \xNN, e.g. a newline gives \x0a; bytes from 0x80 pass
    // unchanged, so UTF-8 names stay readable.
    if (byte < 0x20 || byte == 0x7f)
      out += "\\x" + hex_byte(byte);
    else
      out += c;
  }
  return out;
}

}  // namespace quarn_pkg

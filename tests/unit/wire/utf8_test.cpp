// The UTF-8 check of texts read from a message: the first fault with the number of valid
// bytes before it and the length of the bad sequence, absent when the text ends inside a
// sequence that could still be completed; the eight-bytes-at-a-time ASCII path at every
// length around a word.
#include "wire/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace quarn_package::detail {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Utf8Case {
  std::string_view name;
  std::string_view text;
  std::optional<PackageError> fault;  // none: valid
};

PackageError fault_at(std::size_t valid_up_to, std::optional<std::size_t> error_len) {
  return PackageError::utf8(valid_up_to, error_len);
}

TEST(Utf8, FirstFaultWithWhereAndHowLong) {
  const Utf8Case cases[] = {
      {"empty", "", std::nullopt},
      {"ASCII with controls", "a\tb\x7f", std::nullopt},
      {"two, three and four bytes", "\xC2\xB5 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
      {"the ends of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       std::nullopt},
      {"lone continuation byte", "ab\x80", fault_at(2, 1)},
      {"C0 and C1 are overlong leads", "\xC1\xBF", fault_at(0, 1)},
      {"overlong three bytes", "x\xE0\x9F\xBF", fault_at(1, 1)},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", fault_at(0, 1)},
      {"surrogate", "ok\xED\xA0\x80", fault_at(2, 1)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fault_at(0, 1)},
      {"F5 is no lead", "\xF5\x80\x80\x80", fault_at(0, 1)},
      {"bad third byte", "\xE2\x82x", fault_at(0, 2)},
      {"bad fourth byte", "\xF0\x9F\x98x", fault_at(0, 3)},
      {"ends after a lead", "abc\xE2", fault_at(3, std::nullopt)},
      {"ends inside four bytes", "\xF0\x9F\x98", fault_at(0, std::nullopt)},
      {"fault after valid multibyte", "\xC2\xB5\xFF", fault_at(2, 1)},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<void> expected =
        c.fault ? Result<void>(std::unexpected(*c.fault)) : Result<void>();
    EXPECT_EQ(check_utf8(bytes_of(c.text)), expected);
    EXPECT_EQ(find_utf8_fault(bytes_of(c.text)), expected);
    std::string out = "untouched";
    EXPECT_EQ(assign_utf8(bytes_of(c.text), out), expected);
    EXPECT_EQ(out, c.fault ? "untouched" : std::string(c.text));
  }
}

// A non-ASCII byte at each place of texts of lengths around a word, where the word-wise
// path reads an overlapping last word.
TEST(Utf8, AsciiPathSeesEveryByte) {
  for (std::size_t length = 1; length <= 24; ++length) {
    EXPECT_TRUE(all_ascii(bytes_of(std::string(length, 'a'))));
    for (std::size_t at = 0; at < length; ++at) {
      SCOPED_TRACE("length " + std::to_string(length) + ", byte " + std::to_string(at));
      std::string text(length, 'a');
      text[at] = '\xFF';
      EXPECT_FALSE(all_ascii(bytes_of(text)));
      EXPECT_EQ(check_utf8(bytes_of(text)), std::unexpected(PackageError::utf8(at, 1)));
    }
  }
}

}  // namespace
}  // namespace quarn_package::detail

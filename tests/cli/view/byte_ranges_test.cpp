// Where two byte vectors differ: exact counts whatever the chunk boundaries, and few ranges
// however scattered the differences.
#include "package/byte_ranges.hpp"

#include <gtest/gtest.h>

namespace quarn_pkg {

void PrintTo(const ByteRange& r, std::ostream* os) {
  *os << "{" << r.start << ", " << r.end << ", " << r.differing << "}";
}

namespace {

// 10000 bytes with `flipped` changed in the copy.
struct Case {
  std::string name;
  std::vector<std::size_t> flipped;
  std::size_t max_ranges;
  std::vector<ByteRange> ranges;
};

TEST(ByteRanges, CountsEveryDifferingByteInFewRanges) {
  std::vector<std::size_t> every_third;
  for (std::size_t i = 0; i < 10000; i += 3) every_third.push_back(i);
  std::vector<std::size_t> every_100th;
  for (std::size_t i = 50; i < 10000; i += 100) every_100th.push_back(i);
  const Case cases[] = {
      {"none", {}, 8, {}},
      {"first and last", {0, 9999}, 8, {{0, 1, 1}, {9999, 10000, 1}}},
      {"across a chunk boundary", {4095, 4096}, 8, {{4095, 4097, 2}}},
      {"16 equal bytes between join", {10, 27}, 8, {{10, 28, 2}}},
      {"17 do not", {10, 28}, 8, {{10, 11, 1}, {28, 29, 1}}},
      {"every third byte", every_third, 8, {{0, 10000, 3334}}},
      {"100 runs joined to fit", every_100th, 8, {{50, 9951, 100}}},
      {"two groups", {100, 101, 9000}, 1, {{100, 9001, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> a(10000, 7), b = a;
    for (std::size_t i : c.flipped) b[i] = 8;
    EXPECT_EQ(differing_ranges(a, b, c.max_ranges), c.ranges);
    EXPECT_EQ(first_difference(a, b),
              c.flipped.empty() ? std::nullopt : std::optional(c.flipped.front()));
  }
}

// Bytes differing all through a large stretch, each far from the next: the ranges are
// joined while scanning, and the result is the same as joining at the end.
TEST(ByteRanges, ScatteredDifferencesInALargeStretchEndInFewRanges) {
  std::vector<std::uint8_t> a(1 << 22, 0), b = a;
  std::size_t count = 0;
  for (std::size_t i = 7; i < b.size(); i += 40, ++count) b[i] = 1;
  const std::size_t last = 7 + 40 * (count - 1);
  EXPECT_EQ(differing_ranges(a, b, 8), (std::vector<ByteRange>{{7, last + 1, count}}));
  // Two clusters far apart stay two ranges.
  std::fill(b.begin() + (1 << 21), b.end(), 0);
  b[b.size() - 1] = 1;
  const auto ranges = differing_ranges(a, b, 8);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1], (ByteRange{b.size() - 1, b.size(), 1}));
  EXPECT_EQ(ranges[0].differing + 1, static_cast<std::size_t>(std::count(b.begin(), b.end(), 1)));
}

TEST(ByteRanges, ComparesTheCommonLengthAndFindsWhereAPrefixEnds) {
  const std::vector<std::uint8_t> a(5000, 1);
  const std::vector<std::uint8_t> b(4097, 1);
  EXPECT_TRUE(differing_ranges(a, b, 8).empty());
  EXPECT_EQ(first_difference(a, b), 4097u);
  EXPECT_EQ(first_difference(b, a), 4097u);
  EXPECT_EQ(first_difference({}, {}), std::nullopt);
  EXPECT_EQ(first_difference({}, a), 0u);
}

}  // namespace
}  // namespace quarn_pkg

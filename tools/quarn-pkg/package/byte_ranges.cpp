#include "package/byte_ranges.hpp"

#include <algorithm>
#include <cstring>

namespace quarn_pkg {
namespace {

// Differing bytes this close are one range from the start.
constexpr std::size_t kFirstGap = 16;
// Equal chunks are skipped by memcmp; only a differing chunk is compared byte by byte.
constexpr std::size_t kChunk = 4096;

// Adds a differing run [start, end) to `ranges`, joining it to the last range when the
// equal bytes between them are at most `gap`.
void add_run(std::vector<ByteRange>& ranges, std::size_t start, std::size_t end,
             std::size_t differing, std::size_t gap) {
  if (!ranges.empty() && start - ranges.back().end <= gap) {
    ranges.back().end = end;
    ranges.back().differing += differing;
  } else {
    ranges.push_back({start, end, differing});
  }
}

// The differing bytes of one chunk, from `offset` on, added to `ranges`.
void scan_chunk(const std::uint8_t* a, const std::uint8_t* b, std::size_t offset, std::size_t n,
                std::vector<ByteRange>& ranges) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) add_run(ranges, offset + i, offset + i + 1, 1, kFirstGap);
  }
}

std::vector<ByteRange> joined(const std::vector<ByteRange>& ranges, std::size_t gap) {
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) add_run(out, r.start, r.end, r.differing, gap);
  return out;
}

}  // namespace

std::vector<ByteRange> differing_ranges(std::span<const std::uint8_t> a,
                                        std::span<const std::uint8_t> b, std::size_t max_ranges) {
  const std::size_t common = std::min(a.size(), b.size());
  std::vector<ByteRange> ranges;
  for (std::size_t offset = 0; offset < common; offset += kChunk) {
    const std::size_t n = std::min(kChunk, common - offset);
    if (std::memcmp(a.data() + offset, b.data() + offset, n) != 0)
      scan_chunk(a.data() + offset, b.data() + offset, offset, n, ranges);
  }
  // Once the gap is as long as the stretch, everything is one range: the loop ends.
  for (std::size_t gap = 2 * kFirstGap; ranges.size() > std::max<std::size_t>(max_ranges, 1);
       gap *= 2)
    ranges = joined(ranges, gap);
  return ranges;
}

std::optional<std::size_t> first_difference(std::span<const std::uint8_t> a,
                                            std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t offset = 0; offset < common; offset += kChunk) {
    const std::size_t n = std::min(kChunk, common - offset);
    if (std::memcmp(a.data() + offset, b.data() + offset, n) == 0) continue;
    for (std::size_t i = offset;; ++i)
      if (a[i] != b[i]) return i;
  }
  if (a.size() != b.size()) return common;
  return std::nullopt;
}

}  // namespace quarn_pkg

#include "package/byte_ranges.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quarn_pkg {
namespace {

// Differing bytes this close are one range from the start.
constexpr std::size_t kFirstGap = 16;
// Equal chunks are skipped by memcmp; only a differing chunk is compared byte by byte.
constexpr std::size_t kChunk = 4096;
// Ranges kept while scanning; beyond this the gap grows at once, so that bytes differing
// far apart all through a large segment cannot fill memory with ranges.
constexpr std::size_t kMaxPending = 4096;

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
                std::size_t gap, std::vector<ByteRange>& ranges) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) add_run(ranges, offset + i, offset + i + 1, 1, gap);
  }
}

// Doubles `gap` until at most `limit` ranges are left. A range ends where more than `gap`
// equal bytes follow, so joining with a larger gap later gives what it would have given
// from the start.
void join(std::vector<ByteRange>& ranges, std::size_t& gap, std::size_t limit) {
  while (ranges.size() > limit) {
    gap *= 2;
    std::vector<ByteRange> out;
    for (const ByteRange& r : ranges) add_run(out, r.start, r.end, r.differing, gap);
    ranges = std::move(out);
  }
}

}  // namespace

std::vector<ByteRange> differing_ranges(std::span<const std::uint8_t> a,
                                        std::span<const std::uint8_t> b, std::size_t max_ranges) {
  const std::size_t common = std::min(a.size(), b.size());
  std::vector<ByteRange> ranges;
  std::size_t gap = kFirstGap;
  for (std::size_t offset = 0; offset < common; offset += kChunk) {
    const std::size_t n = std::min(kChunk, common - offset);
    if (std::memcmp(a.data() + offset, b.data() + offset, n) == 0) continue;
    scan_chunk(a.data() + offset, b.data() + offset, offset, n, gap, ranges);
    join(ranges, gap, kMaxPending);
  }
  // Once the gap is as long as the stretch, everything is one range: the loop ends.
  join(ranges, gap, std::max<std::size_t>(max_ranges, 1));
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

// Where two byte vectors differ, as a few ranges rather than one line per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarn_pkg {

// Bytes [start, end) of the compared stretch, of which `differing` differ; the bytes
// between differing runs of one range are equal.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t differing = 0;
  bool operator==(const ByteRange&) const = default;
};

// The ranges where `a` and `b` differ over their common length, in order. Runs closer
// than a few bytes are one range, and the gap that joins runs grows until there are at
// most `max_ranges`, so that a change of a whole stretch is one line however scattered
// its bytes; every range keeps the exact count of its differing bytes. Equal chunks are
// passed over by memcmp.
std::vector<ByteRange> differing_ranges(std::span<const std::uint8_t> a,
                                        std::span<const std::uint8_t> b, std::size_t max_ranges);

// The offset of the first byte in which `a` and `b` differ, the shorter one's length when
// it is a prefix of the other; none when they are equal. Found by memcmp of chunks.
std::optional<std::size_t> first_difference(std::span<const std::uint8_t> a,
                                            std::span<const std::uint8_t> b);

}  // namespace quarn_pkg

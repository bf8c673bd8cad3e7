// The standard unpacked stream framing: a segment table (the number of segments minus one,
// then each segment's size in words, every value 32-bit little-endian, padded with zeros
// to a whole word) in front of the segments. The reader of spans, the reader of streams and
// the builder all go through these, so the table is read, checked and written in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quarn_package/error.hpp"
#include "wire/layout.hpp"

namespace quarn_package::detail::wire {

// Bytes of the segment table of a message of `segment_count` segments.
constexpr std::size_t table_bytes(std::uint64_t segment_count) {
  return static_cast<std::size_t>((segment_count / 2 + 1) * kBytesPerWord);
}

// The number of segments the table declares, from its first four bytes; a SegmentTable
// error for more than kMaxSegments. Callers check it before allocating anything.
[[nodiscard]] Result<std::uint32_t> segment_count(std::span<const std::uint8_t, 4> first);

// The size in words of segment `i`, from a table that holds at least i + 1 sizes.
inline std::uint32_t segment_words(const std::uint8_t* table, std::uint32_t i) {
  return load_le<std::uint32_t>(table + 4 + std::size_t{4} * i);
}

// Writes the table for segments of the given sizes: table_bytes(size) bytes at `out`.
void write_table(std::uint8_t* out, std::span<const std::uint32_t> segment_words);

}  // namespace quarn_package::detail::wire

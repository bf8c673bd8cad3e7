/*
 * Reads and writes the segment table: the count from its first four bytes, refused above
 * kMaxSegments, and the whole table from a list of segment sizes.
 */
#include "wire/framing.hpp"

#include <string>

#include "model/errors.hpp"

namespace quarn_package::detail::wire {

Result<std::uint32_t> segment_count(std::span<const std::uint8_t, 4> first) {
  // Adding one in 64 bits keeps a stored maximum from wrapping to zero.
  const std::uint64_t count = std::uint64_t{load_le<std::uint32_t>(first.data())} + 1;
  if (count > kMaxSegments) {
    return capnp_error(CapnpErrorKind::SegmentTable,
                       "segment table declares " + std::to_string(count) + " segments, more than " +
                           std::to_string(kMaxSegments));
  }
  return static_cast<std::uint32_t>(count);
}

void write_table(std::uint8_t* out, std::span<const std::uint32_t> segment_words) {
  store_le<std::uint32_t>(out, static_cast<std::uint32_t>(segment_words.size() - 1));
  for (std::size_t i = 0; i < segment_words.size(); ++i) {
    store_le<std::uint32_t>(out + 4 + 4 * i, segment_words[i]);
  }
  // Two segments fill 12 bytes; this zero pads them to 16.
  if (segment_words.size() % 2 == 0) store_le<std::uint32_t>(out + 4 + 4 * segment_words.size(), 0);
}

}  // namespace quarn_package::detail::wire

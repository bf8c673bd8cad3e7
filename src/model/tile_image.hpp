// The memory image a loader copies into one tile, written once for records and views:
// the base, the size, the trace event, and the two ways of filling an image (a zeroed
// vector with every segment's data copied in list order, or caller memory in which only
// what no data covers is zeroed).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "model/checked.hpp"
#include "model/errors.hpp"
#include "model/format.hpp"
#include "model/log_emit.hpp"
#include "model/try.hpp"
#include "quarn_package/error.hpp"

namespace quarn_package::detail::tile_image {

inline std::unexpected<PackageError> unknown_tile(std::uint32_t physical_tile) {
  return invalid(format_message("unknown tile ", physical_tile));
}

// Where byte 0 of the image belongs and how many bytes the image has.
struct Extent {
  std::uint32_t load_base;
  std::uint64_t size;
};

// Every segment counts for the base, also one that occupies nothing. The size is
// checked as the copy needs it: validated segments always pass, and the checks keep a
// hand-built application from making the copy write past the end of the image.
template <class Segments>
[[nodiscard]] Result<Extent> extent(std::uint32_t physical_tile, const Segments& segments) {
  if (segments.empty()) return invalid("tile has no loadable segments");
  std::uint32_t base = segments[0].address();
  for (const auto& segment : segments) base = std::min(base, segment.address());
  std::uint32_t size = 0;
  for (const auto& segment : segments) {
    const std::uint32_t address = segment.address();
    const std::uint32_t memory_size = segment.memory_size();
    if (segment.data().size() > memory_size) {
      return invalid(format_message("segment on tile ", physical_tile, " at 0x", Hex{address},
                                    " holds more data than its memory size"));
    }
    // With address + memory_size inside 32 bits, so is the end relative to the base.
    if (!checked_add(address, memory_size)) {
      return invalid(format_message("segment on tile ", physical_tile, " at 0x", Hex{address},
                                    " ends beyond the 32-bit address space"));
    }
    size = std::max(size, address - base + memory_size);
  }
  return Extent{base, size};
}

inline void trace_reconstruction(std::uint32_t physical_tile, const Extent& extent) {
  if (!log_enabled(log::Level::Trace)) return;
  const HexText base_text(extent.load_base);
  log_emit(log::Level::Trace, "reconstructing tile image",
           {{"physical_tile", std::uint64_t{physical_tile}},
            {"load_base", base_text.view()},
            {"image_bytes", extent.size}});
}

// The image as a zero-filled vector with every segment's data copied in, in list order,
// so a later segment overwrites an earlier one where they overlap.
template <class Segments>
[[nodiscard]] Result<std::vector<std::uint8_t>> build(std::uint32_t physical_tile,
                                                      const Segments& segments) {
  QP_ASSIGN_OR_RETURN(const Extent e, extent(physical_tile, segments));
  std::vector<std::uint8_t> image(e.size);
  trace_reconstruction(physical_tile, e);
  for (const auto& segment : segments) {
    const std::span<const std::uint8_t> data = segment.data();
    if (data.empty()) continue;  // memcpy wants valid pointers even for 0 bytes
    std::memcpy(image.data() + (segment.address() - e.load_base), data.data(), data.size());
  }
  return image;
}

// The image written into `destination` of exactly its size: in address order, the gap
// before each segment and the bytes past its data are zeroed and its data copied, each
// byte of the image written once when no two segments overlap (as in every validated
// application). Segments out of address order are visited through a sorted index.
template <class Segments>
[[nodiscard]] Result<void> fill(std::uint32_t physical_tile, const Segments& segments,
                                std::span<std::uint8_t> destination) {
  QP_ASSIGN_OR_RETURN(const Extent e, extent(physical_tile, segments));
  if (destination.size() != e.size) {
    return invalid(format_message("tile ", physical_tile, " has an image of ", e.size,
                                  " bytes, not the ", destination.size(), " of the destination"));
  }
  trace_reconstruction(physical_tile, e);
  std::vector<std::uint32_t> order;
  const std::uint32_t count = segments.size();
  bool sorted = true;
  for (std::uint32_t k = 1; k < count && sorted; ++k) {
    sorted = segments[k - 1].address() <= segments[k].address();
  }
  if (!sorted) {
    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&segments](std::uint32_t a, std::uint32_t b) {
      const std::uint32_t first = segments[a].address(), second = segments[b].address();
      return first != second ? first < second : a < b;
    });
  }
  std::uint8_t* const image = destination.data();
  std::uint64_t written = 0;  // everything before this index is written
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto segment = segments[sorted ? k : order[k]];
    const std::uint64_t start = segment.address() - e.load_base;
    const std::span<const std::uint8_t> data = segment.data();
    const std::uint64_t end = start + segment.memory_size();
    if (start > written) std::memset(image + written, 0, start - written);
    if (!data.empty()) std::memcpy(image + start, data.data(), data.size());
    if (end > start + data.size())
      std::memset(image + start + data.size(), 0, end - start - data.size());
    written = std::max(written, end);
  }
  if (e.size > written) std::memset(image + written, 0, e.size - written);
  return {};
}

}  // namespace quarn_package::detail::tile_image

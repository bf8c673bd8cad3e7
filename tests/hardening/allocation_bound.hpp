// The memory bounds the readers and views keep: an operation on an input of N bytes
// allocates, in total over the whole call (what it frees counts too), at most factor * N
// + kAllocationSlack bytes. The slack covers what any call allocates whatever its size
// (an error text, the segment list, a view's shared state). The factors are the ones
// ReaderOptions states in quarn_package/reader_options.hpp. Shared by the counting-allocator
// test and the fuzz targets, which check every input.
#pragma once

#include <cstddef>

namespace quarn_package::testing {

inline constexpr std::size_t kAllocationSlack = 64 * 1024;

struct AllocationBound {
  std::size_t factor;
  constexpr std::size_t of(std::size_t input_bytes) const {
    return factor * input_bytes + kAllocationSlack;
  }
};

inline constexpr AllocationBound kApplicationRead{4};
inline constexpr AllocationBound kApplicationStreamRead{6};
inline constexpr AllocationBound kReportRead{10};
inline constexpr AllocationBound kReportStreamRead{12};
inline constexpr AllocationBound kPackageOpen{2};
inline constexpr AllocationBound kProfileOpen{0};

}  // namespace quarn_package::testing

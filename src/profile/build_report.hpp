// Building a profile report from the runtime output buffer of a profiled run, written
// once for records and package views: an application here has outputs() and
// profile_tiles() as PackageView has them (model/record_access.hpp for records).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "model/checked.hpp"
#include "model/errors.hpp"
#include "model/try.hpp"
#include "quarn_package/application.hpp"
#include "quarn_package/profile.hpp"
#include "wire/layout.hpp"

namespace quarn_package::detail::profile_report {

// Host-side byte extent of a binding's slices: the largest file_offset + size, each sum
// saturating at 2^64 - 1; 0 without slices.
template <class Slices>
std::uint64_t binding_size(const Slices& slices) {
  std::uint64_t size = 0;
  for (const auto& slice : slices) {
    size = std::max(size, saturating_add(slice.file_offset(), slice.size()));
  }
  return size;
}

// The first output named "profile.cycles" and the sum of the sizes of the outputs before
// it: outputs lie back to back in the buffer.
template <class Outputs>
struct CycleBinding {
  decltype(std::declval<Outputs>()[0]) binding;
  std::uint64_t base;  // byte at which it begins in the runtime output
};

template <class Outputs>
[[nodiscard]] Result<CycleBinding<Outputs>> find_cycle_binding(const Outputs& outputs) {
  std::uint64_t base = 0;
  for (const auto& output : outputs) {
    if (output.name() == kProfileCyclesBinding) return CycleBinding<Outputs>{output, base};
    const auto next = checked_add(base, binding_size(output.slices()));
    if (!next) return invalid("output binding size overflow");
    base = *next;
  }
  return invalid("application has no cycle profile binding");
}

// Where one plan's counters lie in the buffer, after every check of their extent.
template <class Slice>
[[nodiscard]] Result<std::span<const std::uint8_t>> plan_counters(
    std::uint32_t physical_tile, std::uint64_t steps, const Slice& slice, std::uint64_t base,
    std::span<const std::uint8_t> output) {
  const auto count = checked_add<std::uint64_t>(steps, 1);
  if (!count) return invalid("profile sample count overflow");
  const auto expected = checked_mul<std::uint64_t>(*count, 4);
  if (!expected) return invalid("profile sample size overflow");
  const std::uint64_t size = slice.size();
  if (size != *expected) {
    return invalid("cycle profile slice for tile " + std::to_string(physical_tile) + " has size " +
                   std::to_string(size) + ", expected " + std::to_string(*expected));
  }
  const auto start = checked_add(base, slice.file_offset());
  if (!start || *start > std::numeric_limits<std::size_t>::max()) {
    return invalid("profile output offset overflow");
  }
  if (size > std::numeric_limits<std::size_t>::max()) {
    return invalid("profile output size exceeds usize");
  }
  const auto end = checked_add<std::size_t>(*start, size);
  if (!end) return invalid("profile output range overflow");
  if (*end > output.size()) return invalid("profile binding exceeds runtime output");
  return output.subspan(*start, size);
}

template <class App>
[[nodiscard]] Result<ProfileReport> build(const App& app, std::span<const std::uint8_t> output,
                                          std::uint64_t clock_hz) {
  const auto outputs = app.outputs();
  QP_ASSIGN_OR_RETURN(const auto cycles, find_cycle_binding(outputs));
  // A later slice for the same tile replaces an earlier one.
  const auto slices = cycles.binding.slices();
  std::unordered_map<std::uint32_t, decltype(slices[0])> slice_of_tile;
  slice_of_tile.reserve(slices.size());
  for (const auto& slice : slices) slice_of_tile.insert_or_assign(slice.tile(), slice);

  const auto plans = app.profile_tiles();
  ProfileReport report{.clock_hz = clock_hz};
  report.tiles.reserve(plans.size());
  for (const auto& plan : plans) {
    const std::uint32_t id = plan.physical_tile();
    const auto found = slice_of_tile.find(id);
    if (found == slice_of_tile.end()) {
      return invalid("cycle profile has no slice for tile " + std::to_string(id));
    }
    const auto steps = plan.steps();
    QP_ASSIGN_OR_RETURN(const auto counters,
                        plan_counters(id, steps.size(), found->second, cycles.base, output));
    TileProfile tile{.physical_tile = id};
    tile.samples.reserve(steps.size());
    // Counters are little-endian and need not be aligned in the buffer.
    std::uint32_t start = wire::load_le<std::uint32_t>(counters.data());
    for (std::uint32_t k = 0; k < steps.size(); ++k) {
      const auto end = wire::load_le<std::uint32_t>(counters.data() + 4 * (std::size_t{k} + 1));
      tile.samples.push_back({steps[k].to_record(), start, end});
      start = end;
    }
    report.tiles.push_back(std::move(tile));
  }
  return report;
}

}  // namespace quarn_package::detail::profile_report

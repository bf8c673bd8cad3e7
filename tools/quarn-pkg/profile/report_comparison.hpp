// Two profiled runs of one plan side by side: `quarn-pkg report NEW --baseline OLD`. Tiles
// are matched by physical_tile and steps by their position in the tile, so a step's
// cycles before and after are those of one planned step in both runs. Cycles are
// counted as `report` counts them (profile/profile_view.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "profile/profile_view.hpp"

namespace quarn_pkg {

// Cycles of a step, a tile or a whole run, before (the baseline) and after.
struct CycleChange {
  std::uint64_t before = 0;
  std::uint64_t after = 0;

  bool changed() const { return before != after; }
  // |after - before|
  std::uint64_t magnitude() const { return after > before ? after - before : before - after; }
  // after - before, saturating at the ends of int64.
  std::int64_t signed_change() const;
  // The change as a fraction of `before`; none when `before` is 0.
  std::optional<double> fraction() const;
};

struct StepComparison {
  const StepView* before = nullptr;
  const StepView* after = nullptr;
  CycleChange cycles() const { return {before->cycles, after->cycles}; }
};

// A tile of either run. `before` is none for a tile only the new run profiled (added),
// `after` for one only the baseline did (removed); `steps` pairs the steps of a tile in
// both.
struct TileComparison {
  std::uint32_t physical_tile = 0;
  const TileView* before = nullptr;
  const TileView* after = nullptr;
  std::vector<StepComparison> steps;
  std::uint64_t before_cycles() const { return before ? before->total_cycles : 0; }
  std::uint64_t after_cycles() const { return after ? after->total_cycles : 0; }
};

struct ReportComparison {
  const ProfileView* before = nullptr;
  const ProfileView* after = nullptr;
  // The new run's tiles in its order, then those only in the baseline, in its order.
  std::vector<TileComparison> tiles;
  CycleChange total;  // over `tiles`: every tile of each run
  std::size_t compared_steps = 0;
};

// What the comparison is about, for its refusals: the file names of both runs, and the one
// tile to compare if only one.
struct ComparisonRequest {
  std::string after_name;
  std::string before_name;
  std::optional<std::uint32_t> tile;
};

// Pairs the tiles and steps of `after` with those of `before`, which must outlive the
// result. Refused with one line (naming the files) when a tile appears twice in one run,
// when a tile of both runs has steps that differ in number or in identity (position,
// local_index, kind, operation, kernel), or when the requested tile is in neither.
std::expected<ReportComparison, std::string> compare_reports(const ProfileView& after,
                                                             const ProfileView& before,
                                                             const ComparisonRequest& request);

struct RankedChange {
  const TileComparison* tile = nullptr;
  const StepComparison* step = nullptr;
};

// The `k` steps whose cycles changed most either way, largest change first; among equal
// changes the one earlier in the comparison first. Unchanged steps are never listed.
std::vector<RankedChange> top_changes(const ReportComparison& comparison, std::size_t k);

}  // namespace quarn_pkg

/*
 * Matches two profile views of one plan and records, per tile, the views before and after and, for
 * tiles in both runs, each step's pair. compare_reports indexes both runs' tiles by physical_tile,
 * pairs the new run's tiles with the baseline's, and checks through pair_steps that paired tiles
 * list the same steps in the same order. It then appends the baseline-only tiles and sums both
 * runs' totals. Any mismatch ends the comparison with one refusal string instead of a partial
 * result. The result holds pointers into both views, and top_changes ranks its steps by the size
 * of each change.
 */
#include "profile/report_comparison.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "common/enum_names.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

using TileIndex = std::unordered_map<std::uint32_t, const TileView*>;

// Wraps a message as the error of any std::expected returned here, since
// std::unexpected<std::string> converts to each of them.
std::unexpected<std::string> refusal(std::string message) {
  return std::unexpected(std::move(message));
}

// The tiles of one run by physical_tile (only `tile` when one is asked for).
std::expected<TileIndex, std::string> index_tiles(const ProfileView& view, const std::string& name,
                                                  std::optional<std::uint32_t> tile) {
  TileIndex index;
  for (const TileView& t : view.tiles) {
    // With a tile asked for, the other tiles are neither indexed nor checked, so a duplicate of
    // some other tile does not refuse that comparison.
    if (tile && t.physical_tile != *tile) continue;
    // emplace fails on a physical_tile already present; matching by it would then be ambiguous, so
    // the whole run is refused.
    if (!index.emplace(t.physical_tile, &t).second)
      return refusal(name + " holds tile " + std::to_string(t.physical_tile) +
                     " twice; tiles are matched by physical_tile");
  }
  return index;
}

// The step identity used for pairing; counter readings and cycles are left out, since they are
// what gets compared.
bool same_step(const qp::ProfileStep& a, const qp::ProfileStep& b) {
  return a.local_index == b.local_index && a.kind == b.kind && a.operation == b.operation &&
         a.kernel == b.kernel;
}

// What identifies a step, for a refusal: `Compute "dense" kernel "matmul_f32"`, with its
// local_index when that is not its position.
std::string step_text(const qp::ProfileStep& step, std::size_t position) {
  std::string text = enum_name(step.kind) + " \"" + step.operation + "\"";
  if (!step.kernel.empty()) text += " kernel \"" + step.kernel + "\"";
  // local_index is named only when it differs from the step's position, e.g. step 3 with
  // local_index 5 adds " local_index 5".
  if (step.local_index != position) text += " local_index " + std::to_string(step.local_index);
  return text;
}

std::expected<std::vector<StepComparison>, std::string> pair_steps(
    const TileView& after, const TileView& before, const ComparisonRequest& request) {
  const std::string differ = request.after_name + " and " + request.before_name +
                             " profile different plans: tile " +
                             std::to_string(after.physical_tile);
  // Steps are paired by position, so differing counts mean different plans and are refused before
  // any single step is looked at.
  if (after.steps.size() != before.steps.size())
    return refusal(differ + " has " + count(after.steps.size(), "step", "steps") + " in " +
                   request.after_name + ", " + std::to_string(before.steps.size()) + " in " +
                   request.before_name);
  std::vector<StepComparison> steps;
  steps.reserve(after.steps.size());
  for (std::size_t i = 0; i < after.steps.size(); ++i) {
    const qp::ProfileStep& a = after.steps[i].sample->step;
    const qp::ProfileStep& b = before.steps[i].sample->step;
    // The first step that differs refuses the tile, naming its position and the identity it has in
    // each run.
    if (!same_step(a, b))
      return refusal(differ + " step " + std::to_string(i) + " is " + step_text(a, i) + " in " +
                     request.after_name + ", " + step_text(b, i) + " in " + request.before_name);
    // Pointers into both tiles' step vectors, valid only while the views passed to compare_reports
    // live unchanged.
    steps.push_back({.before = &before.steps[i], .after = &after.steps[i]});
  }
  return steps;
}

}  // namespace

// Caps the magnitude at the int64 maximum before the cast so the cast cannot overflow, then signs
// it: before 10, after 3 gives -7.
std::int64_t CycleChange::signed_change() const {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  const auto size = static_cast<std::int64_t>(std::min(magnitude(), kMax));
  return after >= before ? size : -size;
}

// Relative to the baseline: before 200 and after 250 give 0.25, after 150 gives -0.25. Taking
// magnitude() first keeps the unsigned subtraction from wrapping.
std::optional<double> CycleChange::fraction() const {
  if (before == 0) return std::nullopt;
  const double change = static_cast<double>(magnitude()) / static_cast<double>(before);
  return after >= before ? change : -change;
}

std::expected<ReportComparison, std::string> compare_reports(const ProfileView& after,
                                                             const ProfileView& before,
                                                             const ComparisonRequest& request) {
  auto after_tiles = index_tiles(after, request.after_name, request.tile);
  if (!after_tiles) return std::unexpected(after_tiles.error());
  auto before_tiles = index_tiles(before, request.before_name, request.tile);
  if (!before_tiles) return std::unexpected(before_tiles.error());
  // Refused only when the requested tile is in neither run; a tile in just one run is listed as
  // added or removed instead.
  if (request.tile && after_tiles->empty() && before_tiles->empty())
    return refusal(request.after_name + " and " + request.before_name + ": no tile " +
                   std::to_string(*request.tile) + " in either report");

  ReportComparison comparison{.before = &before, .after = &after};
  // The new run's tiles keep its order, each paired with the baseline tile of the same
  // physical_tile when there is one; an unmatched tile is left with no before and no steps.
  for (const TileView& tile : after.tiles) {
    if (request.tile && tile.physical_tile != *request.tile) continue;
    TileComparison entry{.physical_tile = tile.physical_tile, .after = &tile};
    if (const auto found = before_tiles->find(tile.physical_tile); found != before_tiles->end()) {
      entry.before = found->second;
      // A single tile with mismatched steps refuses the whole comparison.
      auto steps = pair_steps(tile, *entry.before, request);
      if (!steps) return std::unexpected(steps.error());
      entry.steps = std::move(*steps);
      comparison.compared_steps += entry.steps.size();
    }
    comparison.tiles.push_back(std::move(entry));
  }
  // Baseline tiles that the new run lacks are appended as removed, after all of the new run's
  // tiles.
  for (const TileView& tile : before.tiles)
    if ((!request.tile || tile.physical_tile == *request.tile) &&
        !after_tiles->contains(tile.physical_tile))
      comparison.tiles.push_back({.physical_tile = tile.physical_tile, .before = &tile});
  // Totals count added and removed tiles as 0 on their missing side: a tile going from 100 to 120,
  // plus one with 50 only in the baseline, gives 150 before and 120 after.
  for (const TileComparison& tile : comparison.tiles) {
    comparison.total.before += tile.before_cycles();
    comparison.total.after += tile.after_cycles();
  }
  return comparison;
}

// Only paired steps can be candidates, because added and removed tiles carry no steps; unchanged
// steps are skipped.
std::vector<RankedChange> top_changes(const ReportComparison& comparison, std::size_t k) {
  std::vector<RankedChange> changes;
  for (const TileComparison& tile : comparison.tiles)
    for (const StepComparison& step : tile.steps)
      if (step.cycles().changed()) changes.push_back({&tile, &step});
  // Pointers into the vectors grow with the comparison's order, so they break ties.
  const auto larger = [](const RankedChange& a, const RankedChange& b) {
    // Ranked by size in either direction, so a drop of 80 comes before a rise of 50.
    const std::uint64_t ma = a.step->cycles().magnitude(), mb = b.step->cycles().magnitude();
    if (ma != mb) return ma > mb;
    return a.tile != b.tile ? a.tile < b.tile : a.step < b.step;
  };
  // A k larger than the number of changed steps keeps them all; a k of 0 keeps none.
  const std::size_t kept = std::min(k, changes.size());
  std::partial_sort(changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(kept),
                    changes.end(), larger);
  changes.resize(kept);
  return changes;
}

}  // namespace quarn_pkg

// The JSON view of `quarn-pkg report`.
#include "common/enum_names.hpp"
#include "profile/report_views.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

// A missing value becomes JSON null rather than being dropped, so the key stays present in every
// object.
Json optional_number(std::optional<double> value) { return value ? Json(*value) : Json(nullptr); }

// One step's object holds the raw start and end counter readings next to the cycles from the
// wrapping subtraction. For example, start 4294967290 and end 10 give cycles 16.
Json step_json(const StepView& step, std::uint64_t clock_hz) {
  const qp::CycleSample& s = *step.sample;
  return {{"index", s.step.local_index},
          {"kind", enum_name(s.step.kind)},
          {"operation", s.step.operation},
          {"kernel", s.step.kernel},
          {"start", s.start_cycle},
          {"end", s.end_cycle},
          {"cycles", step.cycles},
          {"microseconds", optional_number(microseconds(step.cycles, clock_hz))}};
}

// One entry per step kind, in kStepKinds order, even at 0 cycles. A share is null when the tile
// has no cycles.
Json summary_json(const TileView& tile, std::uint64_t clock_hz) {
  Json kinds = Json::array();
  for (std::size_t k = 0; k < kStepKindCount; ++k)
    kinds.push_back({{"kind", enum_name(kStepKinds[k])},
                     {"cycles", tile.cycles_by_kind[k]},
                     {"share", optional_number(share(tile.cycles_by_kind[k], tile.total_cycles))}});
  return {{"step_count", tile.steps.size()},
          {"total_cycles", tile.total_cycles},
          {"total_microseconds", optional_number(microseconds(tile.total_cycles, clock_hz))},
          {"kinds", std::move(kinds)}};
}

}  // namespace

// Every microseconds value uses the one clock of part.view. The ranking runs top_steps over the
// same part.tiles that fill "tiles".
Json report_json(const ReportPart& part) {
  const std::uint64_t clock_hz = part.view->clock_hz;
  Json tiles = Json::array();
  for (const TileView& tile : part.tiles) {
    Json steps = Json::array();
    for (const StepView& step : tile.steps) steps.push_back(step_json(step, clock_hz));
    tiles.push_back({{"physical_tile", tile.physical_tile},
                     {"steps", std::move(steps)},
                     {"summary", summary_json(tile, clock_hz)}});
  }
  Json top = Json::array();
  for (const RankedStep& ranked : top_steps(part.tiles, part.top)) {
    Json entry{{"physical_tile", ranked.tile->physical_tile}};
    const Json step = step_json(*ranked.step, clock_hz);
    // Each top entry carries physical_tile plus every key of the step's own object, so it reads as
    // the step together with its tile.
    for (const auto& [key, value] : step.items()) entry[key] = value;
    top.push_back(std::move(entry));
  }
  return {{"format", "quarn-pkg/report/1"},
          {"clock_hz", clock_hz},
          {"tiles", std::move(tiles)},
          {"top", std::move(top)}};
}

}  // namespace quarn_pkg

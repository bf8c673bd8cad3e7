// The JSON view of `quarn-pkg report --baseline`.
#include "common/enum_names.hpp"
#include "profile/comparison_views.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

Json percent(const CycleChange& change) {
  const std::optional<double> fraction = change.fraction();
  // The fraction is scaled to percent; when fraction() gives none, the field is JSON null.
  return fraction ? Json(*fraction * 100) : Json(nullptr);
}

// "before", "after", "change", "change_percent"; the side a tile lacks is null, and so is
// the change then.
void add_cycles(Json& object, std::optional<std::uint64_t> before,
                std::optional<std::uint64_t> after) {
  object["before"] = before ? Json(*before) : Json(nullptr);
  object["after"] = after ? Json(*after) : Json(nullptr);
  // A change is computed only when both sides have cycles; a tile that was added or removed gets
  // null change fields.
  if (before && after) {
    const CycleChange change{*before, *after};
    object["change"] = change.signed_change();
    object["change_percent"] = percent(change);
  } else {
    object["change"] = nullptr;
    object["change_percent"] = nullptr;
  }
}

Json step_json(const StepComparison& step) {
  // The step's identity (index, kind, operation, kernel) is taken from the after side.
  const qp::ProfileStep& s = step.after->sample->step;
  Json object{{"index", s.local_index},
              {"kind", enum_name(s.kind)},
              {"operation", s.operation},
              {"kernel", s.kernel}};
  add_cycles(object, step.before->cycles, step.after->cycles);
  return object;
}

Json tile_json(const TileComparison& tile) {
  Json object{{"physical_tile", tile.physical_tile},
              {"status", !tile.before  ? "added"
                         : !tile.after ? "removed"
                                       : "compared"}};
  // before_cycles() and after_cycles() are called only when that side exists; a missing side
  // becomes null.
  add_cycles(object, tile.before ? std::optional(tile.before_cycles()) : std::nullopt,
             tile.after ? std::optional(tile.after_cycles()) : std::nullopt);
  Json steps = Json::array();
  for (const StepComparison& step : tile.steps) steps.push_back(step_json(step));
  object["steps"] = std::move(steps);
  return object;
}

}  // namespace

Json comparison_json(const ComparisonRequest& request, const ReportComparison& comparison,
                     std::size_t top) {
  Json tiles = Json::array();
  for (const TileComparison& tile : comparison.tiles) tiles.push_back(tile_json(tile));
  Json total = Json::object();
  add_cycles(total, comparison.total.before, comparison.total.after);
  Json ranked = Json::array();
  // Each ranked entry is physical_tile followed by the step's fields merged in, so a consumer
  // reads one flat object per entry.
  for (const RankedChange& entry : top_changes(comparison, top)) {
    Json object{{"physical_tile", entry.tile->physical_tile}};
    const Json step = step_json(*entry.step);
    for (const auto& [key, value] : step.items()) object[key] = value;
    ranked.push_back(std::move(object));
  }
  // Both clock rates are included, because the report and the baseline may have been taken at
  // different rates.
  return {{"format", "quarn-pkg/report-comparison/1"},
          {"report", request.after_name},
          {"baseline", request.before_name},
          {"clock_hz", comparison.after->clock_hz},
          {"baseline_clock_hz", comparison.before->clock_hz},
          {"tiles", std::move(tiles)},
          {"total", std::move(total)},
          {"top", std::move(ranked)}};
}

}  // namespace quarn_pkg

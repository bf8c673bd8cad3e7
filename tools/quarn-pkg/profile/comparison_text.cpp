// The text tables of `quarn-pkg report --baseline`.
#include "common/enum_names.hpp"
#include "common/text_format.hpp"
#include "common/text_table.hpp"
#include "profile/comparison_views.hpp"
#include "profile/number_text.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

using Align = Table::Align;
constexpr Align L = Align::Left;

// Builds the first line. A tile with no baseline view counts as added, one with no new view as
// removed, and only tiles in both runs count as compared. The added and removed parts appear only
// when nonzero, e.g. "run2 against baseline run1: 3 tiles, 40 steps compared, 1 tile added".
std::string header(const ComparisonRequest& request, const ReportComparison& comparison) {
  std::size_t compared = 0, added = 0, removed = 0;
  for (const TileComparison& tile : comparison.tiles) {
    if (!tile.before)
      ++added;
    else if (!tile.after)
      ++removed;
    else
      ++compared;
  }
  std::string text = request.after_name + " against baseline " + request.before_name + ": " +
                     count(compared, "tile", "tiles") + ", " +
                     count(comparison.compared_steps, "step", "steps") + " compared";
  if (added > 0) text += ", " + count(added, "tile", "tiles") + " added";
  if (removed > 0) text += ", " + count(removed, "tile", "tiles") + " removed";
  return text;
}

void print_tiles(std::ostream& os, const ReportComparison& comparison) {
  // The last, unnamed column carries the added or removed mark; rows of tiles in both runs leave
  // it out.
  Table table({{"tile"}, {"before"}, {"after"}, {"change"}, {"change %"}, {"", L}});
  for (const TileComparison& tile : comparison.tiles) {
    const std::string id = std::to_string(tile.physical_tile);
    // A tile in one run only has no change or percentage to show, so those cells are "-".
    if (!tile.before)
      table.add_row({id, "-", std::to_string(tile.after_cycles()), "-", "-", "added"});
    else if (!tile.after)
      table.add_row({id, std::to_string(tile.before_cycles()), "-", "-", "-", "removed"});
    else {
      // Both runs' total_cycles for the tile: 1000 before and 1200 after give "+200" and "+20.0%".
      const CycleChange change{tile.before_cycles(), tile.after_cycles()};
      table.add_row({id, std::to_string(change.before), std::to_string(change.after),
                     change_text(change), change_percent_text(change)});
    }
  }
  // The closing row covers every tile of both runs, added and removed ones included, so it can
  // differ from the sum of the compared rows.
  const CycleChange& total = comparison.total;
  table.add_row({"all", std::to_string(total.before), std::to_string(total.after),
                 change_text(total), change_percent_text(total)});
  table.print(os, "  ", table.size());
}

// The heading counts every changed step of the compared tiles, not only the `top` shown, e.g. "Top
// 5 steps by change (12 of 40 steps changed)".
void print_top(std::ostream& os, const ReportComparison& comparison, std::size_t top) {
  std::size_t changed = 0;
  for (const TileComparison& tile : comparison.tiles)
    for (const StepComparison& step : tile.steps) changed += step.cycles().changed();
  const std::vector<RankedChange> ranked = top_changes(comparison, top);
  os << "\nTop " << count(ranked.size(), "step", "steps") << " by change (" << changed << " of "
     << count(comparison.compared_steps, "step", "steps") << " changed)\n";
  // With no changed step, only the heading is printed.
  if (ranked.empty()) return;
  Table table({{"tile"},
               {"index"},
               {"kind", L},
               {"operation", L},
               {"kernel", L},
               {"before"},
               {"after"},
               {"change"},
               {"change %"}});
  for (const RankedChange& entry : ranked) {
    // Paired steps share local_index, kind, operation and kernel (compare_reports refuses
    // otherwise), so the new run's step names both.
    const qp::ProfileStep& step = entry.step->after->sample->step;
    const CycleChange change = entry.step->cycles();
    table.add_row({std::to_string(entry.tile->physical_tile), std::to_string(step.local_index),
                   enum_name(step.kind), step.operation, step.kernel, std::to_string(change.before),
                   std::to_string(change.after), change_text(change), change_percent_text(change)});
  }
  table.print(os, "  ", table.size());
}

}  // namespace

// The sign comes from the direction and the digits from magnitude(), so even a change beyond the
// int64 range prints exactly: 100 before and 40 after give "-60".
std::string change_text(const CycleChange& change) {
  if (!change.changed()) return "0";
  return (change.after > change.before ? "+" : "-") + std::to_string(change.magnitude());
}

// A zero fraction gets no "+", so an unchanged step with cycles before prints "0.0%". A negative
// fraction brings its own "-" through percent_text. With 0 cycles before there is no fraction, and
// the cell is "-".
std::string change_percent_text(const CycleChange& change) {
  const std::optional<double> fraction = change.fraction();
  if (!fraction) return "-";
  return (*fraction > 0 ? "+" : "") + percent_text(fraction);
}

void print_comparison(std::ostream& os, const ComparisonRequest& request,
                      const ReportComparison& comparison, std::size_t top) {
  os << header(request, comparison) << '\n';
  const std::uint64_t after_hz = comparison.after->clock_hz;
  const std::uint64_t before_hz = comparison.before->clock_hz;
  // Counts taken at different clocks are still compared cycle for cycle, not converted to time,
  // and this line says so.
  if (after_hz != before_hz)
    os << "clock " << after_hz << " Hz, baseline " << before_hz
       << " Hz: cycles are compared as counted\n";
  os << '\n';
  print_tiles(os, comparison);
  // A top of 0 leaves out both the ranked table and its heading.
  if (top > 0) print_top(os, comparison, top);
}

}  // namespace quarn_pkg

/*
 * Runs `report` without a baseline: loads a profile file, builds its view, narrows it to one tile
 * when one is asked for, and prints tables or a JSON document on stdout. A baseline hands the
 * whole request to run_report_comparison instead.
 */
#include <algorithm>
#include <iostream>

#include "cli/package_files.hpp"
#include "commands/profile_commands.hpp"
#include "common/json.hpp"
#include "profile/profile_view.hpp"
#include "profile/report_views.hpp"

namespace quarn_pkg {

int run_report(const ReportOptions& options) {
  if (options.baseline) return run_report_comparison(options);
  auto loaded = load_report(options.report);
  if (!loaded) return report(loaded.error());
  const ProfileView view = make_profile_view(loaded->report);
  std::span<const TileView> tiles = view.tiles;
  if (options.tile) {
    // Tiles are matched by their physical_tile number, not by their place in the list.
    const auto found = std::ranges::find(view.tiles, *options.tile, &TileView::physical_tile);
    if (found == view.tiles.end())
      return report(Failure{kExitRefused, loaded->input.name() + ": no tile " +
                                              std::to_string(*options.tile) + " in the report"});
    // A one-element span into view.tiles, so view must outlive part.
    tiles = std::span(&*found, 1);
  }
  const ReportPart part{.view = &view, .tiles = tiles, .top = options.top};
  if (options.json)
    std::cout << json_text(report_json(part)) << '\n';
  else
    print_report(std::cout, loaded->input.name(), part);
  return kExitOk;
}

}  // namespace quarn_pkg

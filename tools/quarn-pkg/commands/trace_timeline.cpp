// `trace` and `timeline`: a profile file drawn for people, as a file each.
#include "cli/output.hpp"
#include "cli/package_files.hpp"
#include "cli/status_lines.hpp"
#include "commands/profile_commands.hpp"
#include "common/text_format.hpp"
#include "profile/profile_view.hpp"
#include "profile/timeline_svg.hpp"
#include "profile/trace_json.hpp"

namespace quarn_pkg {
namespace {

// Shared by both commands: load the profile file, build its view, render it into one string, write
// that to `output`, then print a status line naming `what` with the tile and step counts of the
// view.
int write_view(const path& report_file, const path& output, const char* what,
               std::string (*render)(const ProfileView&, const std::string& name)) {
  auto loaded = load_report(report_file);
  if (!loaded) return report(loaded.error());
  const ProfileView view = make_profile_view(loaded->report);
  const std::string text = render(view, loaded->input.name());
  if (auto written = write_output(output, text, {&loaded->input}); !written)
    return report(written.error());
  print_status(output_name(output) + ": " + what + ", " +
               count(view.tiles.size(), "tile", "tiles") + ", " +
               count(view.step_count, "step", "steps"));
  return kExitOk;
}

}  // namespace

int run_trace(const path& report_file, const path& output) {
  // chrome_trace takes only the view, so the name is dropped.
  return write_view(report_file, output, "trace",
                    [](const ProfileView& view, const std::string&) { return chrome_trace(view); });
}

int run_timeline(const path& report_file, const path& output) {
  return write_view(report_file, output, "timeline",
                    [](const ProfileView& view, const std::string& name) {
                      // The timeline gets only the last component of the input's name, e.g.
                      // "runs/a.prof" gives "a.prof".
                      return timeline_svg(view, path(name).filename().string());
                    });
}

}  // namespace quarn_pkg

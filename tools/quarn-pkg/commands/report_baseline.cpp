// `quarn-pkg report NEW --baseline OLD`: where two profiled runs of one plan differ.
#include <iostream>

#include "cli/package_files.hpp"
#include "commands/profile_commands.hpp"
#include "common/json.hpp"
#include "common/text_format.hpp"
#include "profile/comparison_views.hpp"
#include "profile/profile_view.hpp"
#include "profile/report_comparison.hpp"

namespace quarn_pkg {

// The new run is loaded first and the baseline second, so a load failure is reported for the first
// of them that fails in that order.
int run_report_comparison(const ReportOptions& options) {
  auto after = load_report(options.report);
  if (!after) return report(after.error());
  auto before = load_report(*options.baseline);
  if (!before) return report(before.error());
  const ProfileView after_view = make_profile_view(after->report);
  const ProfileView before_view = make_profile_view(before->report);
  ComparisonRequest request{
      .after_name = after->input.name(), .before_name = before->input.name(), .tile = options.tile};
  auto comparison = compare_reports(after_view, before_view, request);
  // A failed comparison comes back as a message alone, so it is reported as a refusal with
  // kExitRefused.
  if (!comparison) return report(Failure{kExitRefused, comparison.error()});
  if (options.json) {
    std::cout << json_text(comparison_json(request, *comparison, options.top)) << '\n';
  } else {
    // The JSON document was already built from the names as read; only the text form escapes
    // control characters, so a file name cannot break its lines.
    request.after_name = printable(request.after_name);
    request.before_name = printable(request.before_name);
    print_comparison(std::cout, request, *comparison, options.top);
  }
  return kExitOk;
}

}  // namespace quarn_pkg

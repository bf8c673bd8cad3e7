// `quarn-pkg lint`: warnings about packages that are valid but almost surely not what
// their compiler meant.
#include <algorithm>
#include <iostream>

#include "cli/package_files.hpp"
#include "cli/status_lines.hpp"
#include "commands/package_commands.hpp"
#include "common/json.hpp"
#include "common/text_format.hpp"
#include "package/lint.hpp"

namespace quarn_pkg {
namespace {

struct FileResult {
  std::string name;
  std::vector<LintWarning> warnings;  // those not allowed
  std::size_t allowed = 0;
};

Outcome<FileResult> lint_file(const path& file, const std::vector<std::string>& allow) {
  auto loaded = load_package(file);
  // Lint has no warnings for a file it cannot check: that is trouble, whatever the cause.
  if (!loaded)
    return std::unexpected(Failure{kExitTrouble, loaded.error().message, loaded.error().code});
  FileResult result{.name = loaded->input.name()};
  for (LintWarning& warning : lint(loaded->view)) {
    if (std::ranges::find(allow, warning.code) != allow.end())
      ++result.allowed;
    else
      result.warnings.push_back(std::move(warning));
  }
  return result;
}

void print_warnings(const FileResult& result) {
  for (const LintWarning& w : result.warnings)
    std::cout << printable(result.name + ": warning[" + std::string(w.code) + "] " + place_text(w) +
                           ": " + w.reason)
              << '\n';
}

std::string summary(const FileResult& result) {
  std::string line =
      result.name + ": " +
      (result.warnings.empty() ? std::string("no warnings")
                               : count(result.warnings.size(), "warning", "warnings"));
  if (result.allowed > 0) line += ", " + std::to_string(result.allowed) + " allowed";
  return line;
}

Json warnings_json(const FileResult& result) {
  Json warnings = Json::array();
  for (const LintWarning& w : result.warnings)
    warnings.push_back({{"code", w.code},
                        {"place", w.place},
                        {"key", w.key.empty() ? Json(nullptr) : Json(w.key)},
                        {"reason", w.reason}});
  return {{"file", result.name}, {"warnings", std::move(warnings)}};
}

}  // namespace

// Every file gets its answer, in order: its warnings on stdout, or its trouble on
// stderr. The status sums them up: 2 for any trouble, else 1 for any warning.
int run_lint(const LintOptions& options) {
  if (auto distinct = check_standard_output_is_none_of(options.packages); !distinct)
    return report(distinct.error());
  int status = kExitOk;
  Json files = Json::array();
  for (const path& file : options.packages) {
    auto result = lint_file(file, options.allow);
    if (!result) {
      std::cout.flush();  // keeps both streams in file order on one terminal
      status = std::max(status, report(result.error()));
      files.push_back({{"file", input_name(file)},
                       {"error", result.error().message},
                       {"code", result.error().code}});
      continue;
    }
    if (!result->warnings.empty()) status = std::max<int>(status, kExitRefused);
    if (options.json)
      files.push_back(warnings_json(*result));
    else
      print_warnings(*result);
    std::cout.flush();
    print_status(summary(*result));
  }
  if (options.json)
    std::cout << json_text({{"format", "quarn-pkg/lint/1"},
                            {"allowed", options.allow},
                            {"files", std::move(files)}})
              << '\n';
  return status;
}

}  // namespace quarn_pkg

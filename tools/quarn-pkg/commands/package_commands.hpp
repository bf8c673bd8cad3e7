// The package commands of quarn-pkg and its demo. Each takes its parsed options, prints its
// results on stdout, its status lines and its one failure line on stderr, and returns the
// process exit status. A path "-" stands for standard input or output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn_pkg {

using std::filesystem::path;

struct InspectOptions {
  path package;
  bool json = false;
  bool full = false;
  bool segments = false;  // also implied by full
  bool no_data = false;
};
int run_inspect(const InspectOptions& options);

struct ValidateOptions {
  std::vector<path> packages;
  bool json = false;
};
int run_validate(const ValidateOptions& options);

struct ImageOptions {
  path package;
  std::optional<std::uint32_t> tile;  // none: every tile (--all)
  path output;                        // a file for one tile, a folder for --all
};
int run_image(const ImageOptions& options);

// Writes the JSON form to `output` ("-": stdout).
int run_to_json(const path& package, const path& output);
int run_from_json(const path& json_file, const path& output);

struct DiffOptions {
  path a, b;
  bool json = false;
};
int run_diff(const DiffOptions& options);

struct LintOptions {
  std::vector<path> packages;
  std::vector<std::string> allow;  // codes not to report, each a code of lint_codes()
  bool json = false;
};
int run_lint(const LintOptions& options);

// `dir` none: a fresh folder under the system's temporary folder. `program` is how the
// tool was started, for the commands the demo suggests next.
int run_demo(const std::optional<path>& dir, const std::string& program);

}  // namespace quarn_pkg

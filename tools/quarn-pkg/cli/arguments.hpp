// The command line of quarn-pkg: every command's arguments and help.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <vector>

#include "commands/package_commands.hpp"
#include "commands/profile_commands.hpp"

namespace quarn_pkg {

struct Options {
  int verbosity = 0;
  bool quiet = false;
  InspectOptions inspect;
  ValidateOptions validate;
  ImageOptions image;
  bool image_all = false;
  std::uint32_t image_tile = 0;
  path package;  // to-json
  path to_json_output = "-";
  path json_file;  // from-json
  path from_json_output;
  DiffOptions diff;
  LintOptions lint;
  std::optional<path> demo_dir;
  ProfileOptions profile;
  ReportOptions report;
  std::uint32_t report_tile = 0;
  path view_report, view_output;  // trace, timeline
};

// The width to which help texts are wrapped.
inline constexpr std::size_t kHelpWidth = 90;

// Adds every command to `app`, with `options` to receive their arguments.
void add_commands(CLI::App& app, Options& options);

}  // namespace quarn_pkg

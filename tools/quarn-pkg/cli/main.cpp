// quarn-pkg: the command line over quarn_package. This file only runs the parser and hands
// the arguments to the commands; cli/arguments.cpp declares them, each command lives in its
// own file under commands/.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "cli/arguments.hpp"
#include "cli/log_sink.hpp"
#include "cli/outcome.hpp"
#include "cli/status_lines.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {
namespace {

int dispatch(const CLI::App& app, const Options& o, const std::string& program) {
  const std::string name = app.get_subcommands().front()->get_name();
  if (name == "inspect") return run_inspect(o.inspect);
  if (name == "validate") return run_validate(o.validate);
  if (name == "image") return run_image(o.image);
  if (name == "to-json") return run_to_json(o.package, o.to_json_output);
  if (name == "from-json") return run_from_json(o.json_file, o.from_json_output);
  if (name == "diff") return run_diff(o.diff);
  if (name == "lint") return run_lint(o.lint);
  if (name == "profile") return run_profile(o.profile);
  if (name == "report") return run_report(o.report);
  if (name == "trace") return run_trace(o.view_report, o.view_output);
  if (name == "timeline") return run_timeline(o.view_report, o.view_output);
  return run_demo(o.demo_dir, program);
}

// CLI11's message, made into one line that says where to look for help.
std::string usage_error(const CLI::App& app, const CLI::ParseError& error) {
  const auto commands = app.get_subcommands();
  if (commands.empty()) {
    const std::vector<std::string> rest = app.remaining();
    if (!rest.empty()) return "unknown command " + rest.front() + " (see quarn-pkg --help)";
    return "no command given (see quarn-pkg --help)";
  }
  return std::string(error.what()) + " (see quarn-pkg " + commands.front()->get_name() + " --help)";
}

int run(int argc, char** argv) {
  CLI::App app(
      "quarn-pkg: inspect, check, convert and compare Quarn application packages, "
      "and see where the cycles of a profiled run went",
      "quarn-pkg");
  app.set_version_flag("--version", "quarn-pkg " QUARN_PKG_VERSION);
  app.footer(wrapped(
      "Exit status: 0 on success, 1 when an input is refused (for diff: the packages differ), "
      "2 for trouble (bad arguments, a file that cannot be read or written). Each command's "
      "--help says more.",
      kHelpWidth));
  Options options;
  app.add_flag("-v,--verbose", options.verbosity,
               "print the library's events on stderr (-vv: also trace events)");
  app.add_flag("-q,--quiet", options.quiet, "print no status lines, only data and errors");
  app.require_subcommand(1);
  add_commands(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return report(Failure{kExitTrouble, usage_error(app, e)});
  }
  install_log_sink(options.verbosity);
  set_quiet(options.quiet);
  const int status = dispatch(app, options, argc > 0 ? argv[0] : "quarn-pkg");
  // A command that failed has said so already, also when stdout was its trouble.
  if (!std::cout.flush() && status == kExitOk)
    return report(Failure{kExitTrouble, "cannot write to standard output"});
  return status;
}

}  // namespace
}  // namespace quarn_pkg

int main(int argc, char** argv) {
  // Nothing below throws on bad input; this is the last guard against the unforeseen
  // (such as running out of memory), so the user still gets one line and status 2.
  try {
    return quarn_pkg::run(argc, argv);
  } catch (const std::exception& e) {
    return quarn_pkg::report(quarn_pkg::Failure{quarn_pkg::kExitTrouble, e.what()});
  } catch (...) {
    return quarn_pkg::report(quarn_pkg::Failure{quarn_pkg::kExitTrouble, "unexpected failure"});
  }
}

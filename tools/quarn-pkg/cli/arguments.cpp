/*
 * Registers the quarn-pkg subcommands on a CLI11 app, binding each positional argument, option and
 * flag to a field of one shared Options. Each helper builds its subcommands through command(),
 * which adds -v and -q and a help footer that states what the inputs must be and what each exit
 * status means. Some values are first parsed into staging fields such as image_tile and
 * report_tile, and a subcommand callback copies them into their command's settings only when the
 * option was given, or refuses combinations CLI11's excludes and needs cannot express. The
 * callbacks capture Options by reference, so it has to outlive parsing; add_commands is the one
 * entry point and calls every helper.
 */
#include "cli/arguments.hpp"

#include <map>

#include "cli/number_option.hpp"
#include "common/text_format.hpp"
#include "package/lint.hpp"

namespace quarn_pkg {
namespace {

// -v and -q on every command, so they can go anywhere on the line; the help ends with
// `footer`: what the inputs must be, and what each exit status means.
CLI::App* command(CLI::App& app, Options& options, const std::string& name,
                  const std::string& description, const std::string& footer) {
  // All subcommands bind -v and -q to the same two Options fields, so the chosen subcommand sets
  // them whichever one it is.
  CLI::App* sub = app.add_subcommand(name, description);
  sub->add_flag("-v,--verbose", options.verbosity,
                "print the library's events on stderr (-vv: also trace events)");
  sub->add_flag("-q,--quiet", options.quiet, "print no status lines, only data and errors");
  sub->footer(wrapped(footer, kHelpWidth));
  return sub;
}

// Starts with a space because it is appended right after a sentence's full stop in the footers;
// the same holds for kNotAPackage.
const std::string kNotAProfile =
    " A profile file is refused: neither kind of file has a magic number, so the tool checks "
    "which kind the bytes read as.";
const std::string kNotAPackage =
    " An application package is refused: neither kind of file has a magic number, and a "
    "package would read as a profile file of empty tiles, so the tool checks which kind the "
    "bytes read as.";

void add_inspect_and_validate(CLI::App& app, Options& o) {
  CLI::App* inspect =
      command(app, o, "inspect", "show what a package holds",
              "PACKAGE may be - for standard input." + kNotAProfile +
                  "\n\nExit status: 0 when the package is shown; 1 when it is refused (invalid, "
                  "or a profile file); 2 for bad arguments or a file that cannot be read.");
  inspect->add_option("PACKAGE", o.inspect.package, "package file")->required();
  // Kept as a handle so that --segments excludes it and --no-data needs it: --segments together
  // with --json, or --no-data without --json, fails to parse.
  CLI::Option* json =
      inspect->add_flag("--json", o.inspect.json, "print one JSON document with every field");
  inspect->add_flag("--full", o.inspect.full, "show long tables whole, and every tile's segments");
  inspect
      ->add_flag("--segments", o.inspect.segments,
                 "show each tile's segments: address, end, memory size, stored bytes, flags")
      ->excludes(json);
  inspect->add_flag("--no-data", o.inspect.no_data, "with --json: leave out the segment bytes")
      ->needs(json);

  CLI::App* validate = command(
      app, o, "validate", "check packages; one line per file",
      "Prints \"FILE: ok\" or why FILE is refused on stdout, one line per file; a file that "
      "cannot be read is reported on stderr. PACKAGE may be - for standard input; a profile "
      "file is refused like an invalid package.\n\nWith --json, one document on stdout "
      "gives for every file whether it is valid and, if not, the stable code of the reason "
      "(listed in the README), which scripts should match rather than the message; a file "
      "that cannot be read is in it too, and also reported on stderr.\n\nExit status: 0 "
      "when every file is valid, 1 when any is refused, 2 when any cannot be read (2 wins "
      "over 1).");
  // Bound to a list, so any number of files, but at least one, is taken.
  validate->add_option("PACKAGE", o.validate.packages, "package files")->required();
  validate->add_flag("--json", o.validate.json, "print one JSON document");
}

void add_image(CLI::App& app, Options& o) {
  CLI::App* image = command(
      app, o, "image", "write the memory image of one tile or of all",
      "PACKAGE may be - for standard input, and with --tile so may -o for standard output. "
      "With --all, -o names a folder: it is created if missing, but its parent must exist. No "
      "output may be the package itself." +
          kNotAProfile +
          "\n\nExit status: 0 when every image is written; 1 when the package or a tile is "
          "refused (invalid, a tile without an image, or a profile file); 2 for bad "
          "arguments, or a file that cannot be read or written.");
  image->add_option("PACKAGE", o.image.package, "package file")->required();
  // Parsed into the staging field o.image_tile; the callback below copies it to o.image.tile only
  // when --tile was given.
  CLI::Option* tile = image->add_option("--tile", o.image_tile, "the physical tile")
                          ->transform(decimal<std::uint32_t>());
  CLI::Option* all = image->add_flag("--all", o.image_all, "every tile: -o names a folder");
  // Giving both is refused here, giving neither is refused in the callback.
  tile->excludes(all);
  image->add_option("-o,--output", o.image.output, "output file (folder with --all)")->required();
  // Runs after this subcommand is parsed and reads the counts of the two options to tell which
  // were given; the errors it throws are reported like any other error in the arguments.
  image->callback([&o, tile, all] {
    if (tile->count() == 0 && all->count() == 0) throw CLI::RequiredError("--tile or --all");
    if (tile->count() > 0) o.image.tile = o.image_tile;
    // --all writes one file per tile into a folder, so "-" as its output is refused.
    if (all->count() > 0 && o.image.output == "-")
      throw CLI::ValidationError(
          "--output", "--all writes one file per tile into a folder, not to standard output");
  });
}

void add_json(CLI::App& app, Options& o) {
  CLI::App* to_json = command(
      app, o, "to-json", "print the full JSON form of a package",
      "Without -o, or with -o -, the JSON goes to stdout. PACKAGE may be - for standard input." +
          kNotAProfile +
          "\n\nExit status: 0 when the JSON is written; 1 when the package is refused "
          "(invalid, or a profile file); 2 for bad arguments, or a file that cannot be read or "
          "written.");
  // Uses the top-level o.package rather than a field of a per-command struct.
  to_json->add_option("PACKAGE", o.package, "package file")->required();
  // Optional; the footer promises stdout when it is left out.
  to_json->add_option("-o,--output", o.to_json_output, "write to this file instead of stdout");

  CLI::App* from_json = command(
      app, o, "from-json", "write a package from its JSON form",
      "FILE and -o may be - for standard input and output. Every field must be present once, "
      "with its type and range; unknown and duplicate keys are refused, named by their "
      "path. A \"format\" member, as to-json writes, must be \"quarn-pkg/package/1\"; a "
      "document without one is read as that format. An application that breaks a rule of the "
      "format is refused with the path of the element the rule refused, where it concerns "
      "one.\n\nExit status: 0 when the package is written; 1 when the document is refused "
      "(not JSON, a wrong field, or an invalid application); 2 for bad arguments, or a file "
      "that cannot be read or written.");
  from_json->add_option("FILE", o.json_file, "JSON file")->required();
  from_json->add_option("-o,--output", o.from_json_output, "package file to write")->required();
}

void add_diff_and_demo(CLI::App& app, Options& o) {
  CLI::App* diff = command(
      app, o, "diff", "list the fields in which two packages differ",
      "One line per difference, \"PATH: WHAT\", PATH as in the JSON form of to-json. Tiles "
      "and profile plans are matched by physical_tile, segments by address, bindings, entry "
      "points and host calls by name, so an element of one package only is one line, "
      "\"tiles[physical_tile=7]: only in B\", and the same elements in another order are "
      "one line for the list; a list in which a key repeats, and every other list, is "
      "compared by position. Addresses are in hex. Segment data differences are tile "
      "address ranges, start up to but not including end, with the count of differing "
      "bytes; nearby differences are joined into one range, and ranges are joined until at most "
      "8 remain. Packages with equal fields are still compared byte for byte.\n\nA or B may "
      "be - for standard input. A profile file is not a package, and so is trouble.\n\nExit "
      "status: 0 when the packages are identical, 1 when they differ, 2 for trouble: bad "
      "arguments, or a file that cannot be read or is not a valid package.");
  // Both packages are required positionals, taken in the order A, B.
  diff->add_option("A", o.diff.a, "first package")->required();
  diff->add_option("B", o.diff.b, "second package")->required();
  diff->add_flag("--json", o.diff.json,
                 "print one JSON document: {\"format\": \"quarn-pkg/diff/1\", \"a\", \"b\", "
                 "\"equal\", \"differences\"}");

  CLI::App* demo = command(
      app, o, "demo", "a tour of the library on built-in example data",
      "DIR is created if missing; its parent must exist.\n\nExit status: 0 when the tour ran; "
      "2 for bad arguments or a file that cannot be written (1 only if the library refused "
      "its own example, which would be a bug).");
  // Optional; the help says a fresh temporary folder is used without it.
  demo->add_option("DIR", o.demo_dir, "where to put the files (default: a fresh temp folder)");
}

// "bool, u8, i8: 1 byte; u16, ...: 2 bytes; ..."
std::string element_types_text() {
  // A std::map keeps the sizes in ascending order, and within one size the names keep their order
  // in element_types(): with u16 before i16, the 2-byte entry reads "u16, i16".
  std::map<std::uint32_t, std::string> by_size;
  for (const ElementType& type : element_types()) {
    std::string& names = by_size[type.bytes];
    names += (names.empty() ? "" : ", ") + std::string(type.dtype);
  }
  std::string text;
  // Groups are joined by "; ", each ending in its size, which gives the shape shown in the comment
  // above.
  for (const auto& [bytes, names] : by_size)
    text += (text.empty() ? "" : "; ") + names + ": " + count(bytes, "byte", "bytes");
  return text;
}

void add_lint(CLI::App& app, Options& o) {
  std::string codes;
  // Each code begins with a newline and ends with one, so consecutive codes are separated by a
  // blank line, and a blank line follows "The codes:" too.
  for (const LintCode& code : lint_codes())
    codes += "\n" + std::string(code.name) + ": " + std::string(code.meaning) + ".\n";
  CLI::App* lint = command(
      app, o, "lint", "warn of what a valid package allows but a compiler hardly means",
      "Prints one line per warning on stdout, \"FILE: warning[CODE] PLACE (KEY): REASON\": "
      "PLACE is the element's path in the JSON form of to-json, KEY its name or its tile, "
      "call or page id. A status line per file goes to stderr. PACKAGE may be - for standard "
      "input. A file that cannot be read or is not a valid package (a profile file, too) is "
      "trouble, told on stderr; the other files are still linted.\n\nThe codes:\n" +
          codes + "\nKnown element types (dtype, matched exactly): " + element_types_text() +
          ".\n\nExit status: 0 when no file has a warning, 1 when any has one (not "
          "--allow'ed), 2 for bad arguments or any file that cannot be read or is not a valid "
          "package (2 wins over 1).");
  lint->add_option("PACKAGE", o.lint.packages, "package files")->required();
  lint->add_flag("--json", o.lint.json, "print one JSON document");
  // allow_extra_args(false) lets each --allow take a single code so the words after it stay
  // PACKAGE files; TakeAll keeps every repetition of the option.
  lint->add_option("--allow", o.lint.allow, "do not report this code (repeatable)")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // An empty string accepts the code; any other string is the message of the refusal.
            return is_lint_code(text) ? "" : "unknown lint code " + text;
          },
          "", "lint code"))
      ->type_name("CODE");
  // After parsing, the allowed codes are sorted and each kept once, so --allow X given twice is
  // stored a single time.
  lint->callback([&o] {
    std::ranges::sort(o.lint.allow);
    const auto repeated = std::ranges::unique(o.lint.allow);
    o.lint.allow.erase(repeated.begin(), repeated.end());
  });
}

void add_profile(CLI::App& app, Options& o) {
  CLI::App* profile = command(
      app, o, "profile", "make a profile file from the output of a profiled run",
      "RUNTIME_OUTPUT holds the bytes of all output bindings of a run, one after another in "
      "the order of the package's outputs, each binding_size bytes long; its length must be "
      "their sum (--allow-longer also takes a longer file). PACKAGE, RUNTIME_OUTPUT and -o may "
      "be - for standard input and output; -o may not be one of the inputs. A profile file "
      "given as PACKAGE is refused: neither kind of file has a magic number, so the tool "
      "checks which kind the bytes read as."
      "\n\nExit status: 0 when the profile file is written; 1 when the package or the "
      "runtime output is refused (invalid, a profile file, or a runtime output of the "
      "wrong length); 2 for bad arguments, or a file that cannot be read or written.");
  profile->add_option("PACKAGE", o.profile.package, "package that was run")->required();
  profile
      ->add_option("RUNTIME_OUTPUT", o.profile.runtime_output,
                   "the runtime output buffer of the run")
      ->required();
  // Required even though 0 is accepted, so the user has to state the clock or say it is unknown.
  profile->add_option("--clock-hz", o.profile.clock_hz, "the device clock (0: unknown)")
      ->required()
      ->transform(decimal<std::uint64_t>());
  profile->add_flag("--allow-longer", o.profile.allow_longer,
                    "take a runtime output longer than the output bindings");
  profile->add_option("-o,--output", o.profile.output, "profile file to write")->required();
}

void add_profile_views(CLI::App& app, Options& o) {
  CLI::App* report = command(
      app, o, "report", "per tile, where the cycles of a profile file went",
      "REPORT may be - for standard input." + kNotAPackage +
          "\n\nWith --baseline OLD, REPORT is compared with OLD, an earlier run of the same "
          "plan: per tile and over all tiles the cycles before, after and the change, then the "
          "--top steps that changed most either way. Tiles are matched by physical tile and "
          "steps by their index; a tile of both files must have the same steps in both (the "
          "same local_index, kind, operation and kernel at every index), else the files are "
          "refused. A tile of one file only is shown as added or removed."
          "\n\nExit status: 0 when the report is shown; 1 when a profile file is refused "
          "(invalid, or an application package), has no such --tile, or profiles another "
          "plan than the baseline; 2 for bad arguments or a file that cannot be read.");
  report->add_option("REPORT", o.report.report, "profile file")->required();
  // OLD is the placeholder shown in the help, matching the footer's wording.
  report->add_option("--baseline", o.report.baseline, "an earlier run to compare with")
      ->type_name("OLD");
  CLI::Option* tile = report->add_option("--tile", o.report_tile, "only this physical tile")
                          ->transform(decimal<std::uint32_t>());
  // Shows the initial value of o.report.top in the help as the default.
  report->add_option("--top", o.report.top, "how many of the most expensive steps to list")
      ->capture_default_str()
      ->transform(decimal<std::size_t>());
  report->add_flag("--json", o.report.json, "print one JSON document");
  // As with image: o.report.tile is set only when --tile was given.
  report->callback([&o, tile] {
    if (tile->count() > 0) o.report.tile = o.report_tile;
  });

  // One footer for trace and timeline, which accept the same inputs and share the same exit
  // statuses.
  const std::string view_footer =
      "REPORT and -o may be - for standard input and output." + kNotAPackage +
      "\n\nExit status: 0 when the file is written; 1 when the profile file is refused "
      "(invalid, or an application package); 2 for bad arguments, or a file that cannot be "
      "read or written.";
  CLI::App* trace = command(
      app, o, "trace", "write a trace that Perfetto UI and chrome://tracing open", view_footer);
  CLI::App* timeline =
      command(app, o, "timeline", "draw a profile file as an SVG timeline", view_footer);
  // Both views bind the same two fields, so these fields alone do not tell which view was asked
  // for.
  for (CLI::App* view : {trace, timeline}) {
    view->add_option("REPORT", o.view_report, "profile file")->required();
    view->add_option("-o,--output", o.view_output, "file to write")->required();
  }
}

}  // namespace

// Every helper adds its subcommands to the same app and binds them to the same Options.
void add_commands(CLI::App& app, Options& options) {
  add_inspect_and_validate(app, options);
  add_image(app, options);
  add_json(app, options);
  add_diff_and_demo(app, options);
  add_lint(app, options);
  add_profile(app, options);
  add_profile_views(app, options);
}

}  // namespace quarn_pkg

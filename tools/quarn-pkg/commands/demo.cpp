// `quarn-pkg demo`: the library's whole round trip on built-in example data, told step by
// step for someone who has never seen a package.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/error_messages.hpp"
#include "cli/output.hpp"
#include "cli/package_files.hpp"
#include "commands/demo_example.hpp"
#include "commands/package_commands.hpp"
#include "common/text_format.hpp"
#include "common/text_table.hpp"
#include "package/inspect.hpp"
#include "profile/profile_view.hpp"
#include "profile/report_views.hpp"
#include "profile/timeline_svg.hpp"
#include "profile/trace_json.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

// What the steps share: where files go, what was written, and the data they pass on.
struct Demo {
  // The folder every file of the demo goes into, set once by demo_steps: either the folder asked
  // for or a fresh temporary one.
  path dir;
  std::vector<std::pair<std::string, path>> files;  // what each file is, and where
  qp::Application app;
  // Empty until profile_round_trip fills it; draw_profile and the earlier run are built from it,
  // so that step must come first.
  qp::ProfileReport report;
  // Counts headings; heading pre-increments it, so the first heading is numbered 1 and the numbers
  // run on across all step functions.
  int step = 0;

  // Prints a blank line before each numbered heading; the third call, for example, prints "\n3.
  // text".
  void heading(const std::string& text) { std::cout << '\n' << ++step << ". " << text << '\n'; }
  // Writes the bytes to dir/name and records (what, file) only once the write has succeeded, so an
  // entry is added only for a file that was written and the last entry is the file just written. A
  // failure is returned as it came.
  Outcome<void> write(const std::string& what, const std::string& name,
                      std::span<const std::uint8_t> bytes) {
    const path file = dir / name;
    if (auto written = write_file_atomically(file, bytes); !written) return written;
    files.emplace_back(what, file);
    return {};
  }
  // Views the text's chars as bytes without copying them and hands them to the byte overload.
  Outcome<void> write(const std::string& what, const std::string& name, std::string_view text) {
    return write(what, name,
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
};

// mkdtemp replaces the six X's of the pattern in place, which is why the pattern is a writable
// std::string and why the changed string, not the template, is returned. A failure carries
// strerror(errno) text.
Outcome<path> fresh_temp_dir() {
  std::error_code error;
  // With no temporary folder to use, the error_code reports it instead of an exception being
  // thrown.
  const path temp = std::filesystem::temp_directory_path(error);
  if (error) return trouble("cannot find the temporary folder: " + error.message());
  std::string pattern = (temp / "quarn-pkg-demo-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    return trouble(pattern + ": cannot create folder: " + std::strerror(errno));
  return path(pattern);
}

// Saves the example to example.qpkg, loads it again and compares the decoded application with the
// original, so a mismatch stops the demo as refused. The package is recorded by hand because
// save_package, not Demo::write, wrote it.
Outcome<void> write_and_read_package(Demo& demo) {
  demo.heading("Build the example application");
  const qp::Application& app = demo.app;
  // The binding count sums inputs, outputs and weights; for the example that is 1 + 2 + 1 = 4.
  std::cout << "   " << count(app.tiles.size(), "tile", "tiles") << ", "
            << count(app.inputs.size() + app.outputs.size() + app.weights.size(), "binding",
                     "bindings")
            << ", " << count(app.host_exchange.calls.size(), "host call", "host calls") << ", "
            << count(app.profile_tiles.size(), "profile plan", "profile plans")
            << ", and a record of every other kind\n";

  demo.heading("Write it as a package, then read the package back");
  const path file = demo.dir / "example.qpkg";
  auto bytes = save_package(app, "example application", file, {});
  // Load and save failures are passed on unchanged; only the comparison makes a new refusal.
  if (!bytes) return std::unexpected(bytes.error());
  demo.files.emplace_back("application package", file);
  auto loaded = load_package(file);
  if (!loaded) return std::unexpected(loaded.error());
  if (loaded->view.to_application() != app)
    return refused(file.string() + ": read back a different application");
  std::cout << "   " << bytes->size() << " bytes; the application read back is equal to the one "
            << "written\n";

  demo.heading("What `quarn-pkg inspect` shows for it");
  std::cout << '\n';
  // Prints with the byte count of the file as it was read back and with default print options.
  print_inspect(std::cout, file.string(), loaded->input.bytes().size(), loaded->view, {});
  return {};
}

// tile_image builds the image. The load base shown is the lowest segment address of physical tile
// 0: for the example, min(0x4C000, 0x4C300) = 0x4C000.
Outcome<void> rebuild_tile_image(Demo& demo) {
  demo.heading("Rebuild tile 0's memory image, as a loader would");
  auto image = demo.app.tile_image(0);
  if (!image) return refused("example application: " + describe(image.error()));
  if (auto written = demo.write("tile 0 image", "tile-0.bin", *image); !written) return written;
  // Finds the tile by its physical_tile, not by its position in tiles.
  const auto tile = std::ranges::find(demo.app.tiles, 0u, &qp::TileImage::physical_tile);
  const std::uint32_t load_base =
      std::ranges::min(tile->segments, {}, &qp::Segment::address).address;
  std::cout << "   load base " << hex(load_base) << ", " << image->size()
            << " bytes: every segment's data in place, zeros in between\n";
  return {};
}

// Makes a synthetic output buffer, turns it into a profile report at kExampleClockHz, round-trips
// the report through example.qprof and writes a slowed copy as earlier.qprof. The report is kept
// in demo.report for draw_profile.
Outcome<void> profile_round_trip(Demo& demo) {
  demo.heading("Make the runtime output buffer of a profiled run (synthetic counters)");
  const std::vector<std::uint8_t> output = synthetic_runtime_output(demo.app);
  if (auto written = demo.write("runtime output buffer", "runtime-output.bin", output); !written)
    return written;
  std::cout << "   " << output.size() << " bytes: every output binding in order, with "
            << "start/end cycle counters in \"" << qp::kProfileCyclesBinding << "\"\n";

  demo.heading("Build the profile report from it");
  auto report = demo.app.profile_report(output, kExampleClockHz);
  if (!report) return refused("runtime output buffer: " + describe(report.error()));
  demo.report = std::move(*report);
  print_profile_report(std::cout, demo.report, "   ");

  demo.heading("Write the profile file, then read it back");
  std::vector<std::uint8_t> bytes;
  if (auto written = demo.report.write(bytes); !written)
    return refused("profile report: " +
                   describe(written.error(), FileKind::ProfileFile, Direction::Writing));
  if (auto written = demo.write("profile report", "example.qprof", bytes); !written) return written;
  // files.back() is example.qprof, since Demo::write appended it just now on success.
  auto read = load_report(demo.files.back().second);
  if (!read) return std::unexpected(read.error());
  // The report read back must equal the one written, as with the package.
  if (read->report != demo.report)
    return refused(demo.files.back().second.string() + ": read back a different report");
  std::cout << "   " << bytes.size() << " bytes; the report read back is equal to the one "
            << "written\n";

  std::vector<std::uint8_t> earlier;
  // The earlier run is derived from the stored report and is only written, never read back here.
  if (auto written = earlier_run(demo.report).write(earlier); !written)
    return refused("earlier report: " +
                   describe(written.error(), FileKind::ProfileFile, Direction::Writing));
  if (auto written = demo.write("an earlier run, for --baseline", "earlier.qprof", earlier);
      !written)
    return written;
  std::cout << "   and earlier.qprof: the same plan in an earlier run, where tile 0's first "
            << "compute step took " << kEarlierExtraCycles << " cycles more\n";
  return {};
}

Outcome<void> draw_profile(Demo& demo) {
  // One view serves both the trace and the picture; it is made from demo.report, which
  // profile_round_trip must have filled.
  const ProfileView view = make_profile_view(demo.report);
  demo.heading("Lay the report out as a trace, for Perfetto UI or chrome://tracing");
  if (auto written = demo.write("trace of the report", "trace.json", chrome_trace(view)); !written)
    return written;
  std::cout << "   one track per tile, one event per step along the tile's own counter, "
            << "exchange activities nested in their steps\n";

  demo.heading("Draw the report as a timeline picture");
  if (auto written =
          demo.write("timeline of the report", "timeline.svg", timeline_svg(view, "example.qprof"));
      !written)
    return written;
  std::cout << "   one row per tile, one bar per step coloured by its kind; open it in a "
            << "browser\n";
  return {};
}

// Lists the written files in the order they were written, then prints follow-up commands built
// from program and the demo's paths. example.json and copy.qpkg have no folder, so they land
// wherever the user runs those commands.
void print_next_steps(const Demo& demo, const std::string& program) {
  std::cout << "\nFiles written to " << demo.dir.string() << ":\n";
  // Two unnamed left-aligned columns: the file name, then what the file is.
  Table table({{"", Table::Align::Left}, {"", Table::Align::Left}});
  for (const auto& [what, file] : demo.files) table.add_row({file.filename().string(), what});
  table.print(std::cout, "  ", table.size());
  const std::string package = (demo.dir / "example.qpkg").string();
  const std::string profile = (demo.dir / "example.qprof").string();
  const std::string& q = program;
  std::cout << "\nNext, try:\n"
            << "  " << q << " report " << profile << " --top 3\n"
            << "  " << q << " report " << profile << " --baseline "
            << (demo.dir / "earlier.qprof").string() << "\n"
            << "  " << q << " lint " << package << "\n"
            << "  " << q << " profile " << package << " "
            << (demo.dir / "runtime-output.bin").string() << " --clock-hz " << kExampleClockHz
            << " -o run.qprof\n"
            << "  " << q << " inspect " << package << " --json\n"
            << "  " << q << " to-json " << package << " > example.json\n"
            << "  " << q << " from-json example.json -o copy.qpkg\n"
            << "  " << q << " diff " << package << " copy.qpkg\n";
}

// An explicit dir is used as given, otherwise a fresh temporary folder is made; either way
// make_output_folder runs on it before anything is written. The steps run in order, and the first
// failure ends the demo, leaving the files already written in place.
Outcome<void> demo_steps(const std::optional<path>& dir, const std::string& program) {
  auto folder = dir ? Outcome<path>(*dir) : fresh_temp_dir();
  if (!folder) return std::unexpected(folder.error());
  if (auto made = make_output_folder(*folder); !made) return made;
  // files starts empty and step at 0; the example is built once here.
  Demo demo{.dir = *folder, .app = example_application()};

  std::cout << "quarn-pkg demo: a package's life, from compiler output to profile report.\n"
            << "Files go to " << demo.dir.string() << '\n';
  if (auto done = write_and_read_package(demo); !done) return done;
  if (auto done = rebuild_tile_image(demo); !done) return done;
  if (auto done = profile_round_trip(demo); !done) return done;
  // draw_profile relies on the report set by profile_round_trip, so these two calls must keep this
  // order.
  if (auto done = draw_profile(demo); !done) return done;
  print_next_steps(demo, program);
  return {};
}

}  // namespace

// A failure from any step becomes report()'s exit status; success returns kExitOk.
int run_demo(const std::optional<path>& dir, const std::string& program) {
  if (auto done = demo_steps(dir, program); !done) return report(done.error());
  return kExitOk;
}

}  // namespace quarn_pkg

// `quarn-pkg lint`: every code on a package made for it, silence on sound packages, and
// the statuses, --allow and --json.
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli_runner.hpp"
#include "corrupt.hpp"
#include "profiles.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::Application;
using quarn_package::Binding;
using quarn_package::RegionSlice;

// Two tiles whose segments hold their command and diagnostic words, an input "x" on tile 0,
// the cycle counters of tile 0's two-step plan, and a call "run" whose output reuses its
// inputs' bytes of page 1. Lint has nothing to say about it.
Application clean_application() {
  Application app = profiled_application();
  app.tiles[0].segments[0].memory_size = 0x400;
  app.tiles.push_back(app.tiles[0]);
  app.tiles[1].physical_tile = 1;
  app.inputs = {{.name = "x",
                 .dtype = "f32",
                 .shape = {2, 2},
                 .slices = {{.tile = 0, .tile_address = 0x50100, .file_offset = 0, .size = 16}}}};
  app.host_exchange = {.pages = {{0, 4096}, {1, 8192}},
                       .attach_order = {0, 1},
                       .calls = {{.name = "run",
                                  .inputs = {{1, 0, 0, 16}, {1, 16, 16, 16}},
                                  .outputs = {{1, 0, 0, 32}},
                                  .invocations = 1,
                                  .input_batch_ends = {2},
                                  .output_batch_ends = {1}}}};
  return app;
}

Binding weight(std::string dtype, std::vector<std::uint32_t> shape,
               std::vector<RegionSlice> slices) {
  return {.name = "w", .dtype = std::move(dtype), .shape = std::move(shape), .slices = slices};
}

// The codes `lint --help` lists, one "code: meaning" paragraph each after "The codes:".
std::set<std::string> documented_codes(const std::string& help) {
  std::set<std::string> codes;
  std::istringstream lines(help.substr(help.find("The codes:")));
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos ||
        line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != colon)
      continue;
    codes.insert(line.substr(0, colon));
  }
  return codes;
}

class LintTest : public CliTest {};

TEST_F(LintTest, EveryCodeOnAPackageMadeForIt) {
  struct Case {
    std::function<void(Application&)> change;
    std::string warning;  // what follows "a.qpkg: warning["
  };
  const Case cases[] = {
      {[](Application& a) { a.tiles[0].diagnostic_address = 0xE8000; },
       "address-outside-memory] tiles[0].diagnostic_address (tile 0): 0xe8000 is outside tile "
       "memory 0x4c000..0xe8000"},
      {[](Application& a) { a.tiles[1].entry_point = 0x4BFFF; },
       "address-outside-memory] tiles[1].entry_point (tile 1): 0x4bfff is outside tile memory "
       "0x4c000..0xe8000"},
      // The segment is 0x4c000..0x4c400: its end is outside it.
      {[](Application& a) { a.tiles[1].command_address = 0x4C400; },
       "address-outside-segments] tiles[1].command_address (tile 1): 0x4c400 lies in no "
       "segment of the tile"},
      // A segment of memory_size 0 covers nothing, not even its own address.
      {[](Application& a) {
         a.tiles[0].segments.push_back({.address = 0x4C500});
         a.tiles[0].command_address = 0x4C500;
       },
       "address-outside-segments] tiles[0].command_address (tile 0): 0x4c500 lies in no "
       "segment of the tile"},
      {[](Application& a) { a.inputs[0].dtype = "F32"; },
       "unknown-dtype] inputs[0] (x): dtype \"F32\" is not a known element type"},
      {[](Application& a) { a.inputs[0].dtype = ""; },
       "unknown-dtype] inputs[0] (x): dtype \"\" is not a known element type"},
      {[](Application& a) {
         a.inputs[0].shape = {2, 3};
       },
       "binding-size-mismatch] inputs[0] (x): shape [2, 3] of f32 is 24 bytes, but its slices "
       "end at byte 16"},
      {[](Application& a) { a.inputs[0].dtype = "bf16"; },
       "binding-size-mismatch] inputs[0] (x): shape [2, 2] of bf16 is 8 bytes, but its slices "
       "end at byte 16"},
      {[](Application& a) {
         a.weights = {weight("f64", {}, {{0, 0x51000, 0, 4}})};
       },
       "binding-size-mismatch] weights[0] (w): shape [] of f64 is 8 bytes, but its slices end "
       "at byte 4"},
      {[](Application& a) {
         a.inputs[0].shape = {0xFFFFFFFF, 0xFFFFFFFF, 2};
       },
       "binding-size-mismatch] inputs[0] (x): shape [4294967295, 4294967295, 2] of f32 is more "
       "than 18446744073709551615 bytes, but its slices end at byte 16"},
      {[](Application& a) {
         a.weights = {weight("u8", {8}, {{0, 0x5010C, 0, 8}})};
       },
       "binding-slices-overlap] weights[0].slices[0] (w): tile 0 bytes 0x5010c..0x50114 "
       "overlap inputs[0].slices[0] (x), at 0x50100..0x50110"},
      {[](Application& a) {
         a.inputs[0].slices = {{0, 0x50100, 0, 8}, {1, 0x50100, 8, 4}, {0, 0x50104, 12, 4}};
       },
       "binding-slices-overlap] inputs[0].slices[2] (x): tile 0 bytes 0x50104..0x50108 overlap "
       "inputs[0].slices[0] (x), at 0x50100..0x50108"},
      {[](Application& a) {
         a.host_exchange.attach_order = {0, 1, 0};
       },
       "attach-order-repeats] host_exchange.attach_order[2] (page 0): the page is attached "
       "already at attach_order[0]"},
      {[](Application& a) { a.host_exchange.calls[0].inputs[1].page_offset = 8; },
       "host-slices-overlap] host_exchange.calls[0].inputs[1] (run): page 1 bytes 0x8..0x18 "
       "overlap inputs[0], at 0x0..0x10"},
      {[](Application& a) {
         a.host_exchange.calls[0].outputs = {{1, 0x100, 0, 16}, {1, 0x100, 16, 16}};
         a.host_exchange.calls[0].output_batch_ends = {2};
       },
       "host-slices-overlap] host_exchange.calls[0].outputs[1] (run): page 1 bytes "
       "0x100..0x110 overlap outputs[0], at 0x100..0x110"},
      {[](Application& a) { a.profile_tiles.push_back({.physical_tile = 1}); },
       "plan-without-cycles-slice] profile_tiles[1] (tile 1): \"profile.cycles\" has no slice "
       "for tile 1, so `profile` would refuse every run"},
      {[](Application& a) { a.outputs[0].name = "profile.cycle"; },
       "plan-without-cycles-slice] profile_tiles[0] (tile 0): there is no \"profile.cycles\" "
       "output, so `profile` would refuse every run"},
      {[](Application& a) { a.profile_tiles[0].steps.pop_back(); },
       "plan-cycles-slice-size] profile_tiles[0] (tile 0): the \"profile.cycles\" slice for "
       "tile 0 is 12 bytes, but 1 step needs 8"},
  };
  std::set<std::string> triggered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    Application app = clean_application();
    c.change(app);
    write_package("a.qpkg", app);
    const Result r = run({"lint", "a.qpkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.qpkg: warning[" + c.warning + "\n");
    EXPECT_EQ(r.err, "a.qpkg: 1 warning\n");
    triggered.insert(c.warning.substr(0, c.warning.find(']')));
  }
  EXPECT_EQ(triggered, documented_codes(run({"lint", "--help"}).out));
}

TEST_F(LintTest, SilentOnSoundPackagesAndTheDemo) {
  const std::function<void(Application&)> changes[] = {
      [](Application&) {},
      // Touching slices, and equal addresses on different tiles.
      [](Application& a) {
        a.weights = {weight("u8", {16}, {{0, 0x50110, 0, 16}})};
      },
      [](Application& a) {
        a.weights = {weight("u8", {16}, {{1, 0x50100, 0, 16}})};
      },
      // Empty slices occupy nothing; a dimension of 0 empties the tensor however large the
      // others are.
      [](Application& a) {
        a.weights = {weight("f64", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {{0, 0x50108, 0, 0}})};
      },
      [](Application& a) {
        a.weights = {weight("bool", {}, {{0, 0x51000, 0, 1}})};
      },
      // The last byte of a segment is in it; host slices of different calls may overlap.
      [](Application& a) { a.tiles[0].diagnostic_address = 0x4C3FF; },
      [](Application& a) { a.host_exchange.calls.push_back(a.host_exchange.calls[0]); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    Application app = clean_application();
    changes[i](app);
    write_package("a.qpkg", app);
    const Result r = run({"lint", "a.qpkg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "a.qpkg: no warnings\n");
  }
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  const Result demo = run({"lint", "tour/example.qpkg", "-q"});
  EXPECT_EQ(demo.status, 0);
  EXPECT_EQ(demo.out + demo.err, "");
}

// Three warnings of three codes, which come in the order of the package's fields.
Application noisy_application() {
  Application app = clean_application();
  app.tiles[0].command_address = 0x4C400;
  app.inputs[0].dtype = "q7";
  app.host_exchange.attach_order = {1, 1};
  return app;
}

TEST_F(LintTest, StatusesAllowAndTroubleAcrossFiles) {
  write_package("clean.qpkg", clean_application());
  write_package("noisy.qpkg", noisy_application());
  write_bytes(path("r.qprof"), report_bytes(quarn_package::testing::worked_report()));
  write_bytes(path("dup.qpkg"), duplicate_tile_package());
  const std::string noisy =
      "noisy.qpkg: warning[address-outside-segments] tiles[0].command_address (tile 0): 0x4c400 "
      "lies in no segment of the tile\n"
      "noisy.qpkg: warning[unknown-dtype] inputs[0] (x): dtype \"q7\" is not a known element "
      "type\n"
      "noisy.qpkg: warning[attach-order-repeats] host_exchange.attach_order[1] (page 1): the "
      "page is attached already at attach_order[0]\n";
  const std::string profile_file =
      "quarn-pkg: r.qprof is a profile file, not an application package (try `quarn-pkg "
      "report`)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"noisy.qpkg"}, 1, noisy, "noisy.qpkg: 3 warnings\n"},
      {{"noisy.qpkg", "-q"}, 1, noisy, ""},
      {{"clean.qpkg", "noisy.qpkg", "--allow", "unknown-dtype", "--allow", "attach-order-repeats",
        "--allow", "address-outside-segments"},
       0,
       "",
       "clean.qpkg: no warnings\nnoisy.qpkg: no warnings, 3 allowed\n"},
      {{"--allow", "unknown-dtype", "noisy.qpkg"},
       1,
       noisy.substr(0, noisy.find('\n') + 1) + noisy.substr(noisy.rfind("noisy.qpkg")),
       "noisy.qpkg: 2 warnings, 1 allowed\n"},
      // A file lint cannot check is trouble and outweighs warnings; the others are linted.
      {{"r.qprof", "noisy.qpkg", "-q"}, 2, noisy, profile_file},
      {{"clean.qpkg", "dup.qpkg", "missing.qpkg", "-q"},
       2,
       "",
       "quarn-pkg: dup.qpkg: invalid package: duplicate physical tile 1515870810\n"
       "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n"},
      {{"--allow", "unknown", "noisy.qpkg"},
       2,
       "",
       "quarn-pkg: --allow: unknown lint code unknown (see quarn-pkg lint --help)\n"},
      {{}, 2, "", "quarn-pkg: PACKAGE is required (see quarn-pkg lint --help)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"lint"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  const Result piped = run({"lint", "-"}, ".stdout", "noisy.qpkg");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out.rfind("standard input: warning[address-outside-segments] ", 0), 0u)
      << piped.out;
}

TEST_F(LintTest, JsonHasEveryFileWithItsWarningsOrItsTrouble) {
  write_package("noisy.qpkg", noisy_application());
  write_package("clean.qpkg", clean_application());
  const Result r = run({"lint", "noisy.qpkg", "clean.qpkg", "missing.qpkg", "--json", "--allow",
                        "unknown-dtype", "-q"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n");
  const auto doc = nlohmann::ordered_json::parse(r.out);
  const auto warning = [](const char* code, const char* place, const char* key,
                          const char* reason) {
    return nlohmann::ordered_json{
        {"code", code}, {"place", place}, {"key", key}, {"reason", reason}};
  };
  const nlohmann::ordered_json expected = {
      {"format", "quarn-pkg/lint/1"},
      {"allowed", {"unknown-dtype"}},
      {"files",
       {{{"file", "noisy.qpkg"},
         {"warnings",
          {warning("address-outside-segments", "tiles[0].command_address", "tile 0",
                   "0x4c400 lies in no segment of the tile"),
           warning("attach-order-repeats", "host_exchange.attach_order[1]", "page 1",
                   "the page is attached already at attach_order[0]")}}},
        {{"file", "clean.qpkg"}, {"warnings", nlohmann::ordered_json::array()}},
        {{"file", "missing.qpkg"},
         {"error", "missing.qpkg: cannot read: No such file or directory"}}}}};
  EXPECT_EQ(doc, expected) << doc.dump(2);
}

}  // namespace
}  // namespace quarn_pkg_test

// `quarn-pkg lint`: every code on a package made for it, silence on sound packages, and
// the statuses, --allow and --json.
#include <cctype>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "corrupt.hpp"
#include "lint_cases.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::Application;

// The codes `lint --help` lists, one "code: meaning" paragraph each after "The codes:".
std::set<std::string> documented_codes(const std::string& help) {
  // Everything before "The codes:" is skipped. If the help text lacks that heading, find returns
  // npos and substr throws std::out_of_range.
  std::set<std::string> codes;
  std::istringstream lines(help.substr(help.find("The codes:")));
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    // find_first_not_of equals the colon position only when every character before ": " is a
    // lowercase letter or a hyphen. This rejects indented continuation lines and capitalised
    // prose.
    if (colon == std::string::npos ||
        line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != colon)
      continue;
    codes.insert(line.substr(0, colon));
  }
  return codes;
}

class LintTest : public CliTest {};

// Each case must warn once, with status 1, the warning on standard output and the count on
// standard error.
TEST_F(LintTest, EveryCodeOnAPackageMadeForIt) {
  std::set<std::string> triggered;
  for (const LintCase& c : lint_cases()) {
    SCOPED_TRACE(c.warning);
    Application app = clean_application();
    c.change(app);
    write_package("a.qpkg", app);
    const Result r = run({"lint", "a.qpkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a.qpkg: warning[" + c.warning + "\n");
    EXPECT_EQ(r.err, "a.qpkg: 1 warning\n");
    // Each warning string begins with its code, so the text up to ']' is the code.
    triggered.insert(c.warning.substr(0, c.warning.find(']')));
  }
  // The codes triggered must equal the codes documented: a code without a case, or a case of an
  // undocumented code, fails here.
  EXPECT_EQ(triggered, documented_codes(run({"lint", "--help"}).out));
}

TEST_F(LintTest, SilentOnSoundPackagesAndTheDemo) {
  const std::function<void(Application&)> changes[] = {
      [](Application&) {},
      // Touching slices, and equal addresses on different tiles.
      [](Application& a) {
        // The weight starts at 0x50110, exactly where x's 16 bytes from 0x50100 end, so the slices
        // touch but do not overlap.
        a.weights = {weight("u8", {16}, {{0, 0x50110, 0, 16}})};
      },
      [](Application& a) {
        a.weights = {weight("u8", {16}, {{1, 0x50100, 0, 16}})};
      },
      // Empty slices occupy nothing; a dimension of 0 empties the tensor however large the
      // others are.
      [](Application& a) {
        // A zero dimension makes the product 0, so no overflow is reported. The empty slice at
        // 0x50108, inside x's range, does not count as overlapping.
        a.weights = {weight("f64", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {{0, 0x50108, 0, 0}})};
      },
      [](Application& a) {
        // A bool scalar is 1 byte, matching its slice.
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
  // The demo command writes tour/example.qpkg, which must lint clean; -q suppresses the "no
  // warnings" summary.
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  const Result demo = run({"lint", "tour/example.qpkg", "-q"});
  EXPECT_EQ(demo.status, 0);
  EXPECT_EQ(demo.out + demo.err, "");
}

// Three warnings of three codes, which come in the order of the package's fields.
Application noisy_application() {
  Application app = clean_application();
  // 0x4C400 is the end of tile 0's segment. "q7" is not a known dtype. The attach order {1, 1}
  // repeats page 1 at index 1.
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
  // -q drops only the summary line on standard error. Options may come before the files. A file
  // that cannot be checked gives status 2 even when other files have warnings.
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
  // The package is read as "-", and messages name it "standard input"; rfind with position 0 tests
  // that the output starts with this prefix.
  const Result piped = run({"lint", "-"}, ".stdout", "noisy.qpkg");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out.rfind("standard input: warning[address-outside-segments] ", 0), 0u)
      << piped.out;
}

TEST_F(LintTest, JsonHasEveryFileWithItsWarningsOrItsTrouble) {
  write_package("noisy.qpkg", noisy_application());
  write_package("clean.qpkg", clean_application());
  // --json replaces the text lines on standard output, but the trouble message for missing.qpkg
  // still goes to standard error despite -q.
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
  // The allowed unknown-dtype warning is left out of noisy's list. A clean file has an empty
  // array. An unreadable file has an error and a code instead of warnings.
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
         {"error", "missing.qpkg: cannot read: No such file or directory"},
         {"code", "cannot-read"}}}}};
  EXPECT_EQ(doc, expected) << doc.dump(2);
}

}  // namespace
}  // namespace quarn_pkg_test

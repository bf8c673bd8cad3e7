// Every JSON output against its schema: real documents of each format, as varied as the
// format allows, and a check that the checker does find violations.
#include <nlohmann/json.hpp>

#include "json_schema.hpp"
#include "lint_cases.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::ProfileReport;

// One lint run covers clean.qpkg, every case of lint_cases, a profile file and a path with no file
// behind it. The run answers 2, and its whole document must still conform.
TEST_F(SchemaTest, LintJsonWithEveryCodeAndTrouble) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  std::vector<std::string> args = {"lint", "--json", "-q", "clean.qpkg"};
  write_package("clean.qpkg", clean_application());
  const std::vector<LintCase> cases = lint_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case starts from a fresh clean application, so caseN.qpkg, named by index, carries only
    // that case's change.
    quarn_package::Application app = clean_application();
    cases[i].change(app);
    args.push_back("case" + std::to_string(i) + ".qpkg");
    write_package(args.back(), app);
  }
  write_bytes(path("r.qprof"), report_bytes(quarn_package::testing::worked_report()));
  args.insert(args.end(), {"r.qprof", "missing.qpkg"});
  const Result all = run(args);
  EXPECT_EQ(all.status, 2);
  EXPECT_EQ(violations_of(all.out, "lint"), "");

  // With both codes allowed, case0.qpkg answers 0, and the document of a run with allowances must
  // conform too.
  const Result allowed = run({"lint", "--json", "-q", "case0.qpkg", "--allow",
                              "address-outside-memory", "--allow", "unknown-dtype"});
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(violations_of(allowed.out, "lint"), "");
}

TEST_F(SchemaTest, ReportComparisonJsonOfTheDemoAndOfAddedAndRemovedTiles) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  // The demo writes the tour folder that the comparison below reads: example.qprof against
  // earlier.qprof.
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  const Result demo =
      run({"report", "tour/example.qprof", "--baseline", "tour/earlier.qprof", "--json"});
  EXPECT_EQ(demo.status, 0);
  EXPECT_EQ(violations_of(demo.out, "report-comparison"), "");

  // A step of 0 cycles before (a null percent), a tile of each run only, an empty tile.
  const auto tile = [](std::uint32_t id, std::uint32_t end) {
    return quarn_package::TileProfile{
        .physical_tile = id,
        .samples = {{.step = {.operation = "op"}, .start_cycle = 5, .end_cycle = end}}};
  };
  write_bytes(path("old.qprof"),
              report_bytes({.tiles = {tile(0, 5), tile(1, 9), {.physical_tile = 3}}}));
  write_bytes(
      path("new.qprof"),
      report_bytes({.clock_hz = 7, .tiles = {tile(0, 4), tile(2, 6), {.physical_tile = 3}}}));
  const Result mixed = run({"report", "new.qprof", "--baseline", "old.qprof", "--json"});
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_EQ(violations_of(mixed.out, "report-comparison"), "");
}

// The views of the demo's files, each against its schema.
TEST_F(SchemaTest, InspectReportAndTraceOfTheDemo) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  write_bytes(path("worked.qprof"), report_bytes(quarn_package::testing::worked_report()));
  quarn_package::ProfileReport clockless = quarn_package::testing::worked_report();
  clockless.clock_hz = 0;  // times in cycles, and null microseconds
  write_bytes(path("clockless.qprof"), report_bytes(clockless));
  struct Case {
    std::vector<std::string> args;
    std::string schema;
  };
  // Each command is paired with its schema, whose name is also the middle of the document's format
  // member, quarn-pkg/<schema>/1.
  const Case cases[] = {
      {{"inspect", "--json", "tour/example.qpkg"}, "inspect"},
      {{"inspect", "--json", "--no-data", "tour/example.qpkg"}, "inspect"},
      {{"report", "--json", "tour/example.qprof"}, "report"},
      {{"report", "--json", "--tile", "1", "tour/example.qprof"}, "report"},
      {{"report", "--json", "worked.qprof"}, "report"},
      {{"report", "--json", "clockless.qprof"}, "report"},
      {{"trace", "tour/example.qprof", "-o", "-"}, "trace"},
      {{"trace", "worked.qprof", "-o", "-"}, "trace"},
      {{"trace", "clockless.qprof", "-o", "-"}, "trace"},
      {{"to-json", "tour/example.qpkg"}, "package"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The trace names the whole command, so a failure shows which of the ten runs it was.
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const Result r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Parsing throws, and so fails the test, when the output is not JSON at all.
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).at("format"), "quarn-pkg/" + c.schema + "/1");
    EXPECT_EQ(violations_of(r.out, c.schema), "");
  }
}

// A file name need not be UTF-8, and JSON text must be: the name comes out with U+FFFD for
// what is not, in a document that still conforms, never as a failure of the whole output.
TEST_F(SchemaTest, FileNamesThatAreNotUtf8) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  // The bytes 0xFF and 0xFE never occur in UTF-8, so each name has one byte that must come out as
  // U+FFFD.
  const std::string package = "tour/b\xff.qpkg";
  const std::string profile = "tour/r\xfe.qprof";
  fs::copy_file(path("tour/example.qpkg"), path(package));
  fs::copy_file(path("tour/earlier.qprof"), path(profile));
  struct Case {
    std::vector<std::string> args;
    std::string schema;
    int status;
  };
  // A missing file whose name is not UTF-8 still answers 2 with a conforming document that names
  // it.
  const Case cases[] = {
      {{"lint", "--json", "-q", package}, "lint", 0},
      {{"lint", "--json", "-q", "tour/m\xff.qpkg"}, "lint", 2},
      {{"validate", "--json", package}, "validate", 0},
      {{"diff", "--json", "tour/example.qpkg", package}, "diff", 0},
      {{"report", "--json", "tour/example.qprof", "--baseline", profile}, "report-comparison", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // "\xef\xbf\xbd" is U+FFFD encoded in UTF-8; every case must print it somewhere on stdout.
    EXPECT_NE(r.out.find("\xef\xbf\xbd"), std::string::npos) << r.out;
    EXPECT_EQ(violations_of(r.out, c.schema), "");
  }
}

// The schema of the JSON form takes what from-json takes, and refuses what it refuses.
TEST_F(SchemaTest, PackageSchemaAgreesWithFromJson) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  // Each case edits a copy of the demo package's to-json form. The form is read as ordered_json,
  // so its members keep their order when dumped again.
  const auto form = nlohmann::ordered_json::parse(run({"to-json", "tour/example.qpkg"}).out);
  using Doc = nlohmann::ordered_json;
  struct Case {
    const char* what;
    void (*change)(Doc&);
    bool accepted;
  };
  // Uppercase hex and the largest 64-bit value pass. Refused are 0x100000000 (one past the largest
  // 32-bit value), an odd count of hex digits, a negative number, a number given as text and null
  // for a list. The format member may be left out but not changed.
  const Case cases[] = {
      {"as written", [](Doc&) {}, true},
      {"without format", [](Doc& d) { d.erase("format"); }, true},
      {"uppercase hex", [](Doc& d) { d["tiles"][0]["segments"][0]["data"] = "0A0B"; }, true},
      {"largest 64-bit", [](Doc& d) { d["host_exchange"]["pages"][0]["size"] = UINT64_MAX; }, true},
      {"other format", [](Doc& d) { d["format"] = "quarn-pkg/package/2"; }, false},
      {"unknown member", [](Doc& d) { d["colour"] = "red"; }, false},
      {"missing member", [](Doc& d) { d["tiles"][0].erase("entry_point"); }, false},
      {"u32 too large", [](Doc& d) { d["tiles"][0]["entry_point"] = 0x100000000; }, false},
      {"negative", [](Doc& d) { d["host_exchange"]["command_offset"] = -1; }, false},
      {"text for number", [](Doc& d) { d["tiles"][0]["flags"] = "5"; }, false},
      {"odd hex", [](Doc& d) { d["tiles"][0]["segments"][0]["data"] = "0a0"; }, false},
      {"not hex", [](Doc& d) { d["tiles"][0]["segments"][0]["data"] = "zz"; }, false},
      {"unknown kind", [](Doc& d) { d["profile_tiles"][0]["steps"][0]["kind"] = "Nap"; }, false},
      {"null list", [](Doc& d) { d["weights"] = nullptr; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc doc = form;
    c.change(doc);
    const std::string text = doc.dump();
    write_bytes(path("form.json"), {text.begin(), text.end()});
    const Result r = run({"from-json", "form.json", "-o", "form.qpkg"});
    // from-json answers 1 on a document it refuses, and the checker must agree case by case: it
    // finds no violations exactly when from-json accepts.
    EXPECT_EQ(r.status, c.accepted ? 0 : 1) << r.err;
    EXPECT_EQ(violations("form.json", "package").empty(), c.accepted);
  }
}

TEST_F(SchemaTest, TheCheckerFindsViolations) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  write_package("clean.qpkg", clean_application());
  // The clean package lints without warnings, so the edits below are the only faults: format
  // becomes lint/2, and a warning carries a code the schema does not list.
  auto doc = nlohmann::ordered_json::parse(run({"lint", "--json", "-q", "clean.qpkg"}).out);
  doc["format"] = "quarn-pkg/lint/2";
  doc["files"][0]["warnings"].push_back({{"code", "no-such-code"}, {"place", "inputs[0]"}});
  // The checker prints one line per violation, with the file as given and a path from $. A warning
  // that fits none of the alternatives is reported against the whole files[0] entry.
  EXPECT_EQ(violations_of(doc.dump(), "lint", "bad.json"),
            "bad.json: $.files[0]: {'file': 'clean.qpkg', 'warnings': [{'code': 'no-such-code', "
            "'place': 'inputs[0]'}]} is not valid under any of the given schemas\n"
            "bad.json: $.format: 'quarn-pkg/lint/1' was expected\n");
}

}  // namespace
}  // namespace quarn_pkg_test

// `quarn-pkg diff`: field paths with both values, elements of keyed lists matched by their
// key, data differences as address ranges; status 0 for identical packages, 1 for
// different ones, 2 for trouble, as diff(1) and cmp(1) have it.
#include "cli_runner.hpp"
#include "corrupt.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::Application;
using quarn_package::testing::full_application;

// Uses CliTest unchanged; every test writes its own packages into the scratch folder.
class DiffTest : public CliTest {};

TEST_F(DiffTest, IdenticalPackagesGiveStatusZero) {
  write_package("a.qpkg", full_application());
  write_package("b.qpkg", full_application());
  const Result r = run({"diff", "a.qpkg", "b.qpkg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a.qpkg and b.qpkg are identical\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DiffTest, ListsEachDifferingFieldByItsPath) {
  struct Case {
    void (*change)(Application&);
    std::string lines;
  };
  // Each case changes one or two fields of full_application and lists the lines the tool must
  // print for them, in output order.
  const Case cases[] = {
      {[](Application& a) { a.tiles[0].segments[0].memory_size = 16; },
       "tiles[physical_tile=0].segments[address=0x4c000].memory_size: 8 != 16\n"},
      {[](Application& a) { a.compiler_version = "0.2.0"; },
       "compiler_version: \"0.1.0\" != \"0.2.0\"\n"},
      {[](Application& a) { a.tiles[0].segments[0].data[2] = 9; },
       "tiles[physical_tile=0].segments[address=0x4c000].data: 0x4c002..0x4c003: 1 byte differs\n"},
      {[](Application& a) { a.tiles[0].segments[0].data.push_back(5); },
       "tiles[physical_tile=0].segments[address=0x4c000].data: 4 bytes != 5 bytes\n"},
      {[](Application& a) {
         // Enumerations are printed by name in quotes, not as numbers.
         a.profile_tiles[0].steps[0].kind = quarn_package::ProfileStepKind::Idle;
       },
       "profile_tiles[physical_tile=0].steps[0].kind: \"Compute\" != \"Idle\"\n"},
      {[](Application& a) { a.debug_symbols.push_back({.name = "more", .address = 1}); },
       "debug_symbols: 1 element != 2 elements\n"},
      {[](Application& a) {
         // Two changes in different parts give two lines; calls are matched by name, while
         // device_config_writes has no key and is shown by index.
         a.host_exchange.calls[0].phases = 5;
         a.device_config_writes[0].value = 1;
       },
       "host_exchange.calls[name=\"batched\"].phases: 4 != 5\n"
       "device_config_writes[0].value: 0xc000000d != 0x1\n"},
      {[](Application& a) {
         a.tiles[0].entry_point = 0x4c010;
         a.debug_symbols[0].address = 0x4c004;
       },
       "tiles[physical_tile=0].entry_point: 0x4c000 != 0x4c010\n"
       "debug_symbols[0].address: 0x4c000 != 0x4c004\n"},
  };
  // a.qpkg is written once; b.qpkg is rewritten for each case.
  write_package("a.qpkg", full_application());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Application changed = full_application();
    c.change(changed);
    write_package("b.qpkg", changed);
    const Result r = run({"diff", "a.qpkg", "b.qpkg"});
    EXPECT_EQ(r.status, 1);
    // One difference per expected line, which also picks "difference" or "differences" below.
    const auto n = std::count(c.lines.begin(), c.lines.end(), '\n');
    EXPECT_EQ(r.out, c.lines + "a.qpkg and b.qpkg differ: " + std::to_string(n) +
                         (n == 1 ? " difference\n" : " differences\n"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(DiffTest, EqualFieldsInDifferentBytesStillDiffer) {
  // The reader ignores what follows the message; a reproducible build must not.
  std::vector<std::uint8_t> bytes = package_bytes(full_application());
  write_bytes(path("a.qpkg"), bytes);
  const std::size_t size = bytes.size();
  // The reader decodes both files to the same fields, so only the byte comparison tells them
  // apart; the first difference is at offset size, the first appended byte.
  bytes.insert(bytes.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  write_bytes(path("b.qpkg"), bytes);
  const Result r = run({"diff", "a.qpkg", "b.qpkg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a.qpkg and b.qpkg hold equal fields in different bytes: " +
                       std::to_string(size) + " bytes != " + std::to_string(size + 8) +
                       " bytes, first difference at byte " + std::to_string(size) + "\n");
}

TEST_F(DiffTest, StatusIsTwoForTroubleAndOneOnlyForADifference) {
  write_package("a.qpkg", full_application());
  write_package("b.qpkg", quarn_package::testing::minimal_application());
  write_bytes(path("cut.qpkg"), truncated_package());
  struct Case {
    std::string a, b;
    int status;
    std::string err;
  };
  // A missing or refused file on either side is status 2, not 1, since 1 is kept for "differ";
  // refusal() builds the expected line from the library's own error.
  const Case cases[] = {
      {"a.qpkg", "a.qpkg", 0, ""},
      {"a.qpkg", "b.qpkg", 1, ""},
      {"a.qpkg", "missing.qpkg", 2,
       "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n"},
      {"missing.qpkg", "a.qpkg", 2,
       "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n"},
      {"a.qpkg", "cut.qpkg", 2, "quarn-pkg: cut.qpkg: " + refusal(truncated_package()) + "\n"},
      {"cut.qpkg", "a.qpkg", 2, "quarn-pkg: cut.qpkg: " + refusal(truncated_package()) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " " + c.b);
    const Result r = run({"diff", c.a, c.b});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // On trouble nothing is printed on standard output, not even a partial comparison.
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
}  // namespace quarn_pkg_test

// `quarn-pkg profile`: a package and the runtime output of its profiled run make a
// profile file, as Application::profile_report builds it.
#include "corrupt.hpp"
#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::Application;
using quarn_package::ProfileReport;

class ProfileTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    write_package("app.qpkg", profiled_application());
    // Three counters of 4 bytes each make a 12-byte runtime output; 4294967290 lies 6 below the
    // 32-bit maximum.
    write_bytes(path("run.bin"), counters({4294967290u, 6, 20}));
  }
};

TEST_F(ProfileTest, WritesTheReportTheLibraryBuilds) {
  const Result r =
      run({"profile", "app.qpkg", "run.bin", "--clock-hz", "1000000", "-o", "r.qprof"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The expected report is built by the library from the same counters and clock, and the file
  // must match its encoding exactly.
  const auto expected =
      profiled_application().profile_report(counters({4294967290u, 6, 20}), 1000000);
  ASSERT_TRUE(expected) << expected.error();
  const std::vector<std::uint8_t> bytes = report_bytes(*expected);
  // The summary on standard error gives the byte count, the tiles and the steps.
  EXPECT_EQ(r.err, "r.qprof: " + std::to_string(bytes.size()) + " bytes, 1 tile, 2 steps\n");
  EXPECT_EQ(read_bytes(path("r.qprof")), bytes);

  // A clock of 0 says "unknown" and is carried like any other.
  const Result unknown =
      run({"profile", "app.qpkg", "run.bin", "--clock-hz", "0", "-o", "z.qprof"});
  ASSERT_EQ(unknown.status, 0) << unknown.err;
  const auto zero = ProfileReport::read(read_bytes(path("z.qprof")));
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(zero->clock_hz, 0u);
}

// Content refusals give status 1 and I/O failures give status 2. None of the cases may leave
// r.qprof.
TEST_F(ProfileTest, RefusedAndUnreadableInputsAndUnwritableOutputs) {
  write_bytes(path("short.bin"), counters({1, 2}));
  write_package("plain.qpkg", quarn_package::testing::minimal_application());
  write_bytes(path("truncated.qpkg"), truncated_package());
  struct Case {
    std::vector<std::string> args;  // PACKAGE RUNTIME_OUTPUT -o REPORT
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"plain.qpkg", "run.bin", "-o", "r.qprof"},
       1,
       "quarn-pkg: plain.qpkg: cannot make a profile report: application has no cycle "
       "profile binding\n"},
      {{"truncated.qpkg", "run.bin", "-o", "r.qprof"},
       1,
       "quarn-pkg: truncated.qpkg: " + refusal(truncated_package()) + "\n"},
      {{"missing.qpkg", "run.bin", "-o", "r.qprof"},
       2,
       "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n"},
      {{"app.qpkg", "missing.bin", "-o", "r.qprof"},
       2,
       "quarn-pkg: missing.bin: cannot read: No such file or directory\n"},
      {{"app.qpkg", "run.bin", "-o", "app.qpkg/r.qprof"},
       2,
       "quarn-pkg: app.qpkg/r.qprof: cannot write: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // --clock-hz comes before the positional arguments, showing it is accepted in that place.
    std::vector<std::string> args = {"profile", "--clock-hz", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"app.qpkg", "plain.qpkg", "run.bin", "short.bin",
                                               "truncated.qpkg"}));
}

// The runtime output holds every output binding back to back, so its length is known;
// a file of another length is almost always the wrong file.
TEST_F(ProfileTest, TheRuntimeOutputMustHaveTheLengthOfTheOutputBindings) {
  // Two more outputs of 16 bytes each: 12 + 16 + 16 bytes.
  Application three = profiled_application();
  for (const char* name : {"a", "b"})
    three.outputs.push_back({.name = name,
                             .dtype = "u8",
                             .shape = {16},
                             .slices = {{.tile = 0, .tile_address = 0x50100, .size = 16}}});
  write_package("three.qpkg", three);
  // An output placed at the end of the 64-bit range: the sum cannot be represented.
  Application far = profiled_application();
  far.outputs.push_back(
      {.name = "far",
       .dtype = "u8",
       .shape = {32},
       .slices = {{.tile = 0, .tile_address = 0x50100, .file_offset = ~0ull - 15, .size = 32}}});
  write_package("far.qpkg", far);
  write_bytes(path("short.bin"), counters({1, 2}));
  write_bytes(path("long.bin"), counters({4294967290u, 6, 20, 99}));
  // The package's own size, for the case that passes the package as the runtime output.
  const std::string app_bytes = std::to_string(read_bytes(path("app.qpkg")).size());
  // The expected report for the one case that succeeds: the 16-byte long.bin with --allow-longer
  // and clock 5.
  const auto expected = profiled_application().profile_report(read_bytes(path("long.bin")), 5);
  ASSERT_TRUE(expected) << expected.error();
  const std::vector<std::uint8_t> report = report_bytes(*expected);
  struct Case {
    std::vector<std::string> args;  // PACKAGE RUNTIME_OUTPUT [--allow-longer]
    int status;
    std::string err;
  };
  // --allow-longer accepts only a longer runtime output; a short one is still refused with the
  // same message.
  const Case cases[] = {
      {{"app.qpkg", "long.bin"},
       1,
       "quarn-pkg: long.bin: runtime output is 16 bytes; the package's 1 output binding takes "
       "12\n"},
      {{"app.qpkg", "short.bin"},
       1,
       "quarn-pkg: short.bin: runtime output is 8 bytes; the package's 1 output binding takes "
       "12\n"},
      {{"app.qpkg", "short.bin", "--allow-longer"},
       1,
       "quarn-pkg: short.bin: runtime output is 8 bytes; the package's 1 output binding takes "
       "12\n"},
      {{"app.qpkg", "app.qpkg"},
       1,
       "quarn-pkg: app.qpkg: runtime output is " + app_bytes +
           " bytes; the package's 1 output binding takes 12\n"},
      {{"three.qpkg", "run.bin"},
       1,
       "quarn-pkg: run.bin: runtime output is 12 bytes; the package's 3 output bindings take "
       "44\n"},
      {{"far.qpkg", "run.bin"},
       1,
       "quarn-pkg: far.qpkg: the package's 2 output bindings take 18446744073709551615 bytes or "
       "more\n"},
      {{"app.qpkg", "long.bin", "--allow-longer"},
       0,
       "r.qprof: " + std::to_string(report.size()) + " bytes, 1 tile, 2 steps\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"profile", "--clock-hz", "5", "-o", "r.qprof"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // Only the final case, which succeeds, may create r.qprof, and it comes last, so no earlier
    // case sees the file.
    EXPECT_EQ(fs::exists(path("r.qprof")), c.status == 0);
  }
  // The written report matches the library's report for long.bin.
  EXPECT_EQ(read_bytes(path("r.qprof")), report);
}

}  // namespace
}  // namespace quarn_pkg_test

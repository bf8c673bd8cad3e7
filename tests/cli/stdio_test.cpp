// `-` names standard input for every input and standard output for every output; data on
// stdout is never mixed with status lines, which go to stderr and which -q silences.
#include <nlohmann/json.hpp>

#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using nlohmann::json;
using quarn_package::testing::full_application;
using quarn_package::testing::worked_report;

// run.bin holds three little-endian counters, 12 bytes, the three counters profiled_application's
// "profile.cycles" output expects.
class StdioTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    write_package("x.qpkg", full_application());
    write_package("app.qpkg", profiled_application());
    write_bytes(path("run.bin"), counters({1, 2, 3}));
    write_bytes(path("r.qprof"), report_bytes(worked_report()));
  }
  // Collects a command's standard output as bytes for later runs to read as a file; a non-zero
  // status is reported with its stderr.
  std::vector<std::uint8_t> stdout_of(const std::vector<std::string>& args) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return {r.out.begin(), r.out.end()};
  }
};

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(StdioTest, ToJsonPipedIntoFromJsonGivesTheSameBytes) {
  // The first command's stdout feeds the second's stdin; only the second's stdout and stderr come
  // back, so stdout is empty and stderr holds from-json's status line.
  const Result r = run_pipe({"to-json", "x.qpkg", "-o", "-"}, {"from-json", "-", "-o", "y.qpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::vector<std::uint8_t> bytes = read_bytes(path("x.qpkg"));
  EXPECT_EQ(r.err, "y.qpkg: " + std::to_string(bytes.size()) + " bytes, 1 tile\n");
  EXPECT_EQ(read_bytes(path("y.qpkg")), bytes);
}

// stderr names "standard output" as the destination while stdout holds nothing but JSON; the same
// trace written to a file must parse to the same value.
TEST_F(StdioTest, ATraceOnStandardOutputIsJsonAlone) {
  const Result r = run({"trace", "r.qprof", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "standard output: trace, 1 tile, 4 steps\n");
  ASSERT_TRUE(json::accept(r.out)) << r.out;
  ASSERT_EQ(run({"trace", "r.qprof", "-o", "t.json"}).status, 0);
  EXPECT_EQ(json::parse(r.out), json::parse(read_text(path("t.json"))));
}

// x.json is produced by to-json so from-json has an input.
TEST_F(StdioTest, EveryOutputCanBeStandardOutput) {
  write_bytes(path("x.json"), stdout_of({"to-json", "x.qpkg"}));
  struct Case {
    std::vector<std::string> to_stdout;  // writes to -
    std::vector<std::string> to_file;    // the same, writing to out.bin
    std::string status_line;
  };
  // to-json prints no status line. The profile line's byte count comes from building the same
  // report through the library with counters 1, 2, 3 at 1 Hz.
  const Case cases[] = {
      {{"to-json", "x.qpkg", "-o", "-"}, {"to-json", "x.qpkg", "-o", "out.bin"}, ""},
      {{"from-json", "x.json", "-o", "-"},
       {"from-json", "x.json", "-o", "out.bin"},
       "standard output: " + std::to_string(read_bytes(path("x.qpkg")).size()) +
           " bytes, 1 tile\n"},
      {{"image", "x.qpkg", "--tile", "0", "-o", "-"},
       {"image", "x.qpkg", "--tile", "0", "-o", "out.bin"},
       "tile 0: load base 0x4c000, 8 bytes -> standard output\n"},
      {{"profile", "app.qpkg", "run.bin", "--clock-hz", "1", "-o", "-"},
       {"profile", "app.qpkg", "run.bin", "--clock-hz", "1", "-o", "out.bin"},
       "standard output: " +
           std::to_string(
               report_bytes(*profiled_application().profile_report(counters({1, 2, 3}), 1))
                   .size()) +
           " bytes, 1 tile, 2 steps\n"},
      {{"timeline", "r.qprof", "-o", "-"},
       {"timeline", "r.qprof", "-o", "out.bin"},
       "standard output: timeline, 1 tile, 4 steps\n"},
  };
  // Each command runs once to "-" and once to out.bin, whose bytes must match stdout's; out.bin is
  // removed so the next case compares against its own file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_stdout.front());
    const Result r = run(c.to_stdout);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.status_line);
    ASSERT_EQ(run(c.to_file).status, 0);
    EXPECT_EQ(bytes_of(r.out), read_bytes(path("out.bin")));
    fs::remove(path("out.bin"));
  }
}

// The file-based runs above fix what each command must print when the same bytes arrive on
// standard input instead.
TEST_F(StdioTest, EveryInputCanBeStandardInput) {
  // What each command gives for the file itself.
  write_bytes(path("x.json"), stdout_of({"to-json", "x.qpkg"}));
  write_bytes(path("r.json"), stdout_of({"report", "r.qprof", "--json"}));
  ASSERT_EQ(run({"profile", "app.qpkg", "run.bin", "--clock-hz", "1", "-o", "p.qprof"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;  // fed to standard input
    std::string out;
  };
  const Case cases[] = {
      {{"validate", "-"}, "x.qpkg", "standard input: ok\n"},
      {{"diff", "-", "x.qpkg"}, "x.qpkg", "standard input and x.qpkg are identical\n"},
      {{"diff", "x.qpkg", "-"}, "x.qpkg", "x.qpkg and standard input are identical\n"},
      {{"to-json", "-"}, "x.qpkg", read_text(path("x.json"))},
      {{"from-json", "-", "-o", "-"}, "x.json", read_text(path("x.qpkg"))},
      {{"image", "-", "--tile", "0", "-o", "-"}, "x.qpkg", std::string("\1\2\3\4\0\0\0\0", 8)},
      {{"profile", "-", "run.bin", "--clock-hz", "1", "-o", "-"},
       "app.qpkg",
       read_text(path("p.qprof"))},
      {{"profile", "app.qpkg", "-", "--clock-hz", "1", "-o", "-"},
       "run.bin",
       read_text(path("p.qprof"))},
      {{"report", "-", "--json"}, "r.qprof", read_text(path("r.json"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " < " + c.input);
    // The third argument names the file fed to standard input; the second is where stdout is
    // captured.
    const Result r = run(c.args, ".stdout", c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  const std::string size = std::to_string(read_bytes(path("x.qpkg")).size());
  // rfind(..., 0) == 0 checks only that the output starts with this line.
  const Result inspect = run({"inspect", "-"}, ".stdout", "x.qpkg");
  EXPECT_EQ(inspect.out.rfind("standard input: application package, " + size + " bytes\n", 0), 0u)
      << inspect.out;
}

// A pipe cannot be mapped: its bytes are read, whether it is "-" or a name that leads to it.
TEST_F(StdioTest, PackagesThroughAPipeAreRead) {
  // -q keeps from-json's status line off stderr, and its package bytes arrive through a pipe
  // whether the reader is given "-" or /dev/stdin.
  write_bytes(path("x.json"), stdout_of({"to-json", "x.qpkg"}));
  const std::vector<std::string> from_json = {"from-json", "x.json", "-o", "-", "-q"};
  const std::string size = std::to_string(read_bytes(path("x.qpkg")).size());
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"validate", "-"}, "standard input: ok\n"},
      {{"validate", "/dev/stdin"}, "/dev/stdin: ok\n"},
      {{"image", "/dev/stdin", "--tile", "0", "-o", "-"}, std::string("\1\2\3\4\0\0\0\0", 8)},
      {{"diff", "x.qpkg", "/dev/stdin"}, "x.qpkg and /dev/stdin are identical\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    const Result r = run_pipe(from_json, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  const Result inspect = run_pipe(from_json, {"inspect", "/dev/stdin"});
  EXPECT_EQ(inspect.out.rfind("/dev/stdin: application package, " + size + " bytes\n", 0), 0u)
      << inspect.out;
}

// Each command writes its data to a file, so stdout stays empty; the status line goes to stderr,
// and both -q and --quiet remove it.
TEST_F(StdioTest, StatusLinesGoToStderrAndQuietSilencesThem) {
  write_bytes(path("x.json"), stdout_of({"to-json", "x.qpkg"}));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"from-json", "x.json", "-o", "y.qpkg"},
       "y.qpkg: " + std::to_string(read_bytes(path("x.qpkg")).size()) + " bytes, 1 tile\n"},
      {{"image", "x.qpkg", "--tile", "0", "-o", "t.bin"},
       "tile 0: load base 0x4c000, 8 bytes -> t.bin\n"},
      {{"image", "x.qpkg", "--all", "-o", "images"},
       "tile 0: load base 0x4c000, 8 bytes -> images/tile-0.bin\n"},
      {{"trace", "r.qprof", "-o", "t.json"}, "t.json: trace, 1 tile, 4 steps\n"},
      {{"timeline", "r.qprof", "-o", "t.svg"}, "t.svg: timeline, 1 tile, 4 steps\n"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(args.front());
    const Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
    for (const char* quiet : {"-q", "--quiet"}) {
      std::vector<std::string> quietly = args;
      quietly.push_back(quiet);
      const Result q = run(quietly);
      EXPECT_EQ(q.status, 0);
      EXPECT_EQ(q.out, "");
      EXPECT_EQ(q.err, "");
    }
  }
}

// Both refusals are usage errors, status 2, with nothing on stdout.
TEST_F(StdioTest, StandardInputIsReadOnceAndAllTilesNeedAFolder) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"diff", "-", "-"}, "quarn-pkg: standard input is given twice; it can be read only once\n"},
      {{"profile", "-", "-", "--clock-hz", "1", "-o", "p.qprof"},
       "quarn-pkg: standard input is given twice; it can be read only once\n"},
      {{"image", "x.qpkg", "--all", "-o", "-"},
       "quarn-pkg: --output: --all writes one file per tile into a folder, not to standard "
       "output (see quarn-pkg image --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // x.qpkg is fed on standard input so that the refusal comes from the arguments, not from an
    // absent input.
    const Result r = run(c.args, ".stdout", "x.qpkg");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace quarn_pkg_test

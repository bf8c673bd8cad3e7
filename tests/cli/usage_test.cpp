// Arguments: help, version, verbose logging, and usage errors with status 2.
#include <cctype>

#include "cli_runner.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {
namespace {

// Runs the binary through CliTest's run and temporary directory, with nothing added.
class UsageTest : public CliTest {};

TEST_F(UsageTest, UsageErrorsGiveStatusTwoAndOneLine) {
  // A readable package, so each failure below comes from the arguments rather than from reading a
  // file.
  write_package("a.qpkg", quarn_package::testing::minimal_application());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each error is one line ending with the help to consult: the top-level help when no known
  // command was given, else that command's help.
  const Case cases[] = {
      {{}, "quarn-pkg: no command given (see quarn-pkg --help)\n"},
      {{"unpack", "a.qpkg"}, "quarn-pkg: unknown command unpack (see quarn-pkg --help)\n"},
      {{"inspect"}, "quarn-pkg: PACKAGE is required (see quarn-pkg inspect --help)\n"},
      {{"inspect", "a.qpkg", "--no-data"},
       "quarn-pkg: --no-data requires --json (see quarn-pkg inspect --help)\n"},
      {{"inspect", "a.qpkg", "--colour"},
       "quarn-pkg: The following argument was not expected: --colour (see quarn-pkg "
       "inspect --help)\n"},
      {{"validate"}, "quarn-pkg: PACKAGE is required (see quarn-pkg validate --help)\n"},
      {{"image", "a.qpkg", "-o", "x"},
       "quarn-pkg: --tile or --all is required (see quarn-pkg image --help)\n"},
      {{"image", "a.qpkg", "--tile", "0", "--all", "-o", "x"},
       "quarn-pkg: --tile excludes --all (see quarn-pkg image --help)\n"},
      {{"image", "a.qpkg", "--tile", "0"},
       "quarn-pkg: --output is required (see quarn-pkg image --help)\n"},
      {{"from-json", "a.json"},
       "quarn-pkg: --output is required (see quarn-pkg from-json --help)\n"},
      {{"diff", "a.qpkg"}, "quarn-pkg: B is required (see quarn-pkg diff --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // No failed command may leave a file behind.
  EXPECT_EQ(files(), std::vector<std::string>{"a.qpkg"});
}

// Every numeric option takes decimal digits only and refuses what does not fit its type,
// with the same words everywhere.
TEST_F(UsageTest, NumericOptionsAreCheckedAlike) {
  // The ranges of 32-bit and 64-bit unsigned options, spelled out so every option's refusal reads
  // alike.
  const std::string u32 = "expected a decimal number from 0 to 4294967295, found ";
  const std::string u64 = "expected a decimal number from 0 to 18446744073709551615, found ";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Refused: a sign, a hex prefix, an exponent, a word, and one past each type's maximum.
  const Case cases[] = {
      {{"image", "a.qpkg", "--tile", "-1", "-o", "x"}, "--tile: " + u32 + "-1"},
      {{"image", "a.qpkg", "--tile", "4294967296", "-o", "x"}, "--tile: " + u32 + "4294967296"},
      {{"image", "a.qpkg", "--tile", "0x1", "-o", "x"}, "--tile: " + u32 + "0x1"},
      {{"image", "a.qpkg", "--tile", "+1", "-o", "x"}, "--tile: " + u32 + "+1"},
      {{"report", "r.qprof", "--tile", "4294967296"}, "--tile: " + u32 + "4294967296"},
      {{"report", "r.qprof", "--top", "-1"}, "--top: " + u64 + "-1"},
      {{"report", "r.qprof", "--top", "many"}, "--top: " + u64 + "many"},
      {{"report", "r.qprof", "--top", "18446744073709551616"},
       "--top: " + u64 + "18446744073709551616"},
      {{"profile", "a.qpkg", "r.bin", "--clock-hz", "18446744073709551616", "-o", "x"},
       "--clock-hz: " + u64 + "18446744073709551616"},
      {{"profile", "a.qpkg", "r.bin", "--clock-hz", "-5", "-o", "x"}, "--clock-hz: " + u64 + "-5"},
      {{"profile", "a.qpkg", "r.bin", "--clock-hz", "1e9", "-o", "x"},
       "--clock-hz: " + u64 + "1e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The help named is that of the command, the first argument.
    EXPECT_EQ(r.err, "quarn-pkg: " + c.err + " (see quarn-pkg " + c.args.front() + " --help)\n");
  }
  // None of the named files exists, yet each case fails on its option with status 2: options are
  // checked before any file is read, and nothing is written.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// Scripts branch on the status, so every command's help says what each one means.
TEST_F(UsageTest, HelpStatesTheExitStatusesAndWhatTheInputsMustBe) {
  // Each command's help must contain these phrases, matched after whitespace is collapsed.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"inspect", {"Exit status: 0 ", "profile file"}},
      {"validate",
       {"Exit status: 0 when every file is valid, 1 when any is refused, 2 when any "
        "cannot be read"}},
      {"image", {"Exit status: 0 ", "profile file"}},
      {"to-json", {"Exit status: 0 ", "profile file"}},
      {"from-json", {"Exit status: 0 ", "duplicate"}},
      {"diff",
       {"Exit status: 0 when the packages are identical, 1 when they differ, 2 for "
        "trouble"}},
      {"profile",
       {"Exit status: 0 ",
        "RUNTIME_OUTPUT holds the bytes of all output bindings of a run, one after another in "
        "the order of the package's outputs, each binding_size bytes long",
        "--allow-longer"}},
      {"report", {"Exit status: 0 ", "application package"}},
      {"trace", {"Exit status: 0 ", "application package"}},
      {"timeline", {"Exit status: 0 ", "application package"}},
      {"demo", {"Exit status: 0 "}},
  };
  for (const auto& [command, texts] : cases) {
    SCOPED_TRACE(command);
    const Result r = run({command, "--help"});
    EXPECT_EQ(r.status, 0);
    // The help is wrapped to the terminal's taste; the words are what counts.
    std::string words;
    // Leading whitespace is dropped and each run of whitespace becomes one space, so "0\n   when"
    // becomes "0 when" however the help was wrapped.
    for (char c : r.out)
      if (!std::isspace(static_cast<unsigned char>(c)) || (!words.empty() && words.back() != ' '))
        words += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    for (const std::string& text : texts) EXPECT_NE(words.find(text), std::string::npos) << text;
    // Every command's help also lists the quiet option.
    EXPECT_NE(r.out.find("-q,--quiet"), std::string::npos);
  }
}

TEST_F(UsageTest, HelpOnEveryCommandAndVersion) {
  // Each command's help starts a usage line with its own name and lists verbose logging.
  for (const char* command :
       {"inspect", "validate", "image", "to-json", "from-json", "diff", "demo"}) {
    SCOPED_TRACE(command);
    const Result r = run({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string("Usage: quarn-pkg ") + command), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-v,--verbose"), std::string::npos);
  }
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  // The top-level help lists each command indented by two spaces.
  for (const char* command :
       {"inspect", "validate", "image", "to-json", "from-json", "diff", "demo"})
    EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;

  const Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The expected line is joined with the version string at compile time.
  EXPECT_EQ(version.out, "quarn-pkg " QUARN_PKG_TEST_VERSION "\n");
}

TEST_F(UsageTest, VerbosePrintsTheLibrarysEventsOnStderr) {
  write_package("a.qpkg", quarn_package::testing::minimal_application());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // -v works before or after the command and adds INFO lines; -vv adds TRACE lines too; without a
  // flag stderr stays empty.
  const Case cases[] = {
      {{"validate", "a.qpkg", "-v"},
       "INFO quarn_package: reading application package\n"
       "INFO quarn_package: application package read tiles=1 compiler=0.1.0\n"},
      {{"-v", "validate", "a.qpkg"},
       "INFO quarn_package: reading application package\n"
       "INFO quarn_package: application package read tiles=1 compiler=0.1.0\n"},
      {{"image", "a.qpkg", "--tile", "0", "-o", "t.bin", "-vv"},
       "INFO quarn_package: reading application package\n"
       "INFO quarn_package: application package read tiles=1 compiler=0.1.0\n"
       "TRACE quarn_package: reconstructing tile image physical_tile=0 load_base=0x4c000 "
       "image_bytes=8\n"
       "tile 0: load base 0x4c000, 8 bytes -> t.bin\n"},
      {{"validate", "a.qpkg"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace quarn_pkg_test

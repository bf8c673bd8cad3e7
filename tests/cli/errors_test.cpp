// Exit statuses and error lines that every command shares: a refused package is status 1
// (2 for `diff`, where 1 means "differ"), an unreadable file, an unwritable output or bad
// arguments status 2, each with one line on stderr.
#include <unistd.h>

#include "cli_runner.hpp"
#include "corrupt.hpp"
#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::ProfileReport;
using quarn_package::ProfileStepKind;
using quarn_package::testing::full_application;
using quarn_package::testing::worked_report;

// Every command that reads a package, with PACKAGE standing for the file it is given, and
// its status for a package it refuses.
const std::vector<std::pair<std::vector<std::string>, int>> kPackageCommands = {
    {{"inspect", "PACKAGE"}, 1},
    {{"inspect", "PACKAGE", "--json"}, 1},
    {{"image", "PACKAGE", "--tile", "0", "-o", "out.bin"}, 1},
    {{"image", "PACKAGE", "--all", "-o", "images"}, 1},
    {{"to-json", "PACKAGE"}, 1},
    {{"diff", "PACKAGE", "good.qpkg"}, 2},
    {{"diff", "good.qpkg", "PACKAGE"}, 2},
};

// args is taken by value, so the shared command table keeps its PACKAGE placeholder for later
// runs.
std::vector<std::string> with_file(std::vector<std::string> args, const std::string& file) {
  std::replace(args.begin(), args.end(), std::string("PACKAGE"), file);
  return args;
}

class ErrorsTest : public CliTest {
 protected:
  void SetUp() override {
    // Must run first: it creates the scratch folder the files below go into.
    CliTest::SetUp();
    write_package("good.qpkg", full_application());
    write_bytes(path("truncated.qpkg"), truncated_package());
    write_bytes(path("random.qpkg"), random_bytes());
    write_bytes(path("duplicate.qpkg"), duplicate_tile_package());
  }
};

TEST_F(ErrorsTest, RefusedPackagesGiveStatusOneAndOneLine) {
  // 1515870810 is kPatchedTile (0x5A5A5A5A) in decimal, the id both tiles hold after the patch.
  const std::pair<std::string, std::string> refused[] = {
      {"truncated.qpkg", refusal(truncated_package())},
      {"random.qpkg", refusal(random_bytes(), kMalformedTable)},
      {"duplicate.qpkg", "invalid package: duplicate physical tile 1515870810"},
  };
  for (const auto& [file, why] : refused) {
    for (const auto& [command, status] : kPackageCommands) {
      SCOPED_TRACE(command.front() + " " + file);
      const Result r = run(with_file(command, file));
      EXPECT_EQ(r.status, status);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "quarn-pkg: " + file + ": " + why + "\n");
    }
  }
  // None of the commands left an output file behind, not even a partial one.
  EXPECT_EQ(files(), (std::vector<std::string>{"duplicate.qpkg", "good.qpkg", "random.qpkg",
                                               "truncated.qpkg"}));
}

TEST_F(ErrorsTest, MissingFilesGiveStatusTwoAndOneLine) {
  for (const auto& [command, _] : kPackageCommands) {
    SCOPED_TRACE(command.front());
    const Result r = run(with_file(command, "missing.qpkg"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n");
  }
  // Reading a folder fails with the system's own reason, at the same status 2.
  const Result folder = run({"inspect", "."});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, "quarn-pkg: .: cannot read: Is a directory\n");
}

TEST_F(ErrorsTest, UnwritableOutputsGiveStatusTwoAndLeaveNothingBehind) {
  // good.qpkg is a file, so nothing can be created below it.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Every output lies below good.qpkg, a regular file, so the system reports "Not a directory".
  const Case cases[] = {
      {{"image", "good.qpkg", "--tile", "0", "-o", "good.qpkg/tile.bin"},
       "quarn-pkg: good.qpkg/tile.bin: cannot write: Not a directory\n"},
      {{"image", "good.qpkg", "--all", "-o", "good.qpkg/images"},
       "quarn-pkg: good.qpkg/images: cannot create folder: Not a directory\n"},
      {{"to-json", "good.qpkg", "-o", "good.qpkg/app.json"},
       "quarn-pkg: good.qpkg/app.json: cannot write: Not a directory\n"},
      {{"demo", "good.qpkg/demo"},
       "quarn-pkg: good.qpkg/demo: cannot create folder: Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"duplicate.qpkg", "good.qpkg", "random.qpkg",
                                               "truncated.qpkg"}));
}

// Words for the user first, then the library's kind and description for those who search.
TEST_F(ErrorsTest, RefusalsSpeakPlainlyAndKeepTheLibrarysKind) {
  // Four bytes are too few to hold a segment table, for either a package or a profile file.
  write_bytes(path("tiny.qpkg"), {1, 2, 3, 4});
  std::vector<std::uint8_t> utf8 = package_bytes(full_application());
  const std::string version = "0.1.0";
  // Overwrites the third byte of the first "0.1.0" in the bytes with 0xFF, giving the expected "2
  // valid bytes, then a bad sequence of 1 byte".
  utf8[std::search(utf8.begin(), utf8.end(), version.begin(), version.end()) - utf8.begin() + 2] =
      0xFF;
  write_bytes(path("utf8.qpkg"), utf8);
  ProfileReport cut_text = worked_report();
  // 0xC3 opens a two-byte sequence but nothing follows it, so "gemm" counts as 4 valid bytes and
  // the text ends inside a sequence.
  cut_text.tiles[0].samples[1].step.kernel = "gemm\xC3";
  write_bytes(path("utf8.qprof"), report_bytes(cut_text));
  ProfileReport bad_kind = worked_report();
  // 9 is taken by the reader as a value the enumeration's schema does not define.
  bad_kind.tiles[0].samples[3].step.kind = static_cast<ProfileStepKind>(9);
  write_bytes(path("kind.qprof"), report_bytes(bad_kind));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"inspect", "tiny.qpkg"},
       "tiny.qpkg: not a quarn package (the input ends too early) [Capnp Truncated: input of 4 "
       "bytes ends inside the segment table]"},
      {{"report", "tiny.qpkg"},
       "tiny.qpkg: not a quarn profile file (the input ends too early) [Capnp Truncated: input "
       "of 4 bytes ends inside the segment table]"},
      {{"inspect", "random.qpkg"},
       "random.qpkg: not a quarn package (its segment table is malformed) [Capnp SegmentTable: "
       "segment table declares 2551942627 segments, more than 512]"},
      {{"inspect", "duplicate.qpkg"},
       "duplicate.qpkg: invalid package: duplicate physical tile 1515870810"},
      {{"inspect", "utf8.qpkg"},
       "utf8.qpkg: invalid package: a text is not UTF-8 (2 valid bytes, then a bad sequence of "
       "1 byte) [Utf8]"},
      {{"report", "utf8.qprof"},
       "utf8.qprof: invalid profile file: a text is not UTF-8 (4 valid bytes, then the text "
       "ends inside a sequence) [Utf8]"},
      {{"trace", "kind.qprof", "-o", "t.json"},
       "kind.qprof: invalid profile file: an enumeration holds 9, a value its schema does not "
       "define [SchemaEnum]"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(line);
    const Result r = run(args);
    // Every refusal here is status 1, the command being one that reads packages or profile files
    // but is not diff.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn-pkg: " + line + "\n");
  }
}

// No command creates a missing folder for its output; `image --all` and `demo` create
// the folder they are given, but not its parents.
TEST_F(ErrorsTest, MissingOutputFoldersAreErrorsForEveryCommand) {
  // Valid inputs for every command below, so the only thing that fails is the missing output
  // folder.
  write_package("app.qpkg", profiled_application());
  write_bytes(path("run.bin"), counters({1, 2, 3}));
  write_bytes(path("r.qprof"), report_bytes(worked_report()));
  write_bytes(path("app.json"), [&] {
    const std::string text = run({"to-json", "good.qpkg"}).out;
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }());
  // Taken after the inputs are written, so each run must leave the folder exactly as it is now.
  const std::vector<std::string> before = files();
  const std::string missing = ": cannot write: No such file or directory\n";
  const std::string no_folder = ": cannot create folder: No such file or directory\n";
  // Writing these is refused by the system with its own reason, whoever runs the test.
  const std::string proc_version =
      ::geteuid() == 0 ? "Input/output error\n" : "Permission denied\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // No folder "no" exists, so each command must refuse rather than create it; the /proc entries
  // check that the system's own reason is passed through.
  const Case cases[] = {
      {{"image", "good.qpkg", "--tile", "0", "-o", "no/t.bin"}, "no/t.bin" + missing},
      {{"image", "good.qpkg", "--all", "-o", "no/images"}, "no/images" + no_folder},
      {{"to-json", "good.qpkg", "-o", "no/a.json"}, "no/a.json" + missing},
      {{"from-json", "app.json", "-o", "no/b.qpkg"}, "no/b.qpkg" + missing},
      {{"profile", "app.qpkg", "run.bin", "--clock-hz", "1", "-o", "no/p.qprof"},
       "no/p.qprof" + missing},
      {{"trace", "r.qprof", "-o", "no/t.json"}, "no/t.json" + missing},
      {{"timeline", "r.qprof", "-o", "no/t.svg"}, "no/t.svg" + missing},
      {{"demo", "no/tour"}, "no/tour" + no_folder},
      {{"to-json", "good.qpkg", "-o", "/proc/sys/kernel/osrelease"},
       "/proc/sys/kernel/osrelease: cannot write: Permission denied\n"},
      {{"to-json", "good.qpkg", "-o", "/proc/version"},
       "/proc/version: cannot write: " + proc_version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.err);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quarn-pkg: " + c.err);
    EXPECT_EQ(files(), before);
  }
}

TEST_F(ErrorsTest, AFullDeviceIsAnOutputError) {
  // Devices are written in place, never replaced by a renamed file.
  const Result to_file = run({"to-json", "good.qpkg", "-o", "/dev/full"});
  // The write error comes with the file's name and the system's reason.
  EXPECT_EQ(to_file.status, 2);
  EXPECT_EQ(to_file.err, "quarn-pkg: /dev/full: cannot write: No space left on device\n");

  // Standard output goes to /dev/full here, so the error line names no file.
  const Result to_stdout = run({"to-json", "good.qpkg"}, "/dev/full");
  EXPECT_EQ(to_stdout.status, 2);
  EXPECT_EQ(to_stdout.err, "quarn-pkg: cannot write to standard output\n");
}

}  // namespace
}  // namespace quarn_pkg_test

// Packages and profile files have no magic number, and a package decodes as a profile file:
// each command refuses the other kind of file instead of showing garbage.
#include "corrupt.hpp"
#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::testing::full_application;
using quarn_package::testing::worked_report;

class FileKindsTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    write_package("app.qpkg", full_application());
    write_bytes(path("dup.qpkg"), duplicate_tile_package());
    write_bytes(path("r.qprof"), report_bytes(worked_report()));
    write_bytes(path("run.bin"), counters({1, 2, 3}));
  }
  std::vector<std::string> inputs() const { return {"app.qpkg", "dup.qpkg", "r.qprof", "run.bin"}; }
};

std::vector<std::string> with_file(std::vector<std::string> args, const std::string& file) {
  std::replace(args.begin(), args.end(), std::string("FILE"), file);
  return args;
}

TEST_F(FileKindsTest, ProfileCommandsRefusePackages) {
  const std::vector<std::string> commands[] = {
      {"report", "FILE"},
      {"report", "FILE", "--json"},
      {"trace", "FILE", "-o", "t.json"},
      {"timeline", "FILE", "-o", "t.svg"},
  };
  // A package the library refuses for a broken rule still carries a package's header.
  for (const char* file : {"app.qpkg", "dup.qpkg"}) {
    for (const auto& command : commands) {
      SCOPED_TRACE(command.front() + " " + file);
      const Result r = run(with_file(command, file));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "quarn-pkg: " + std::string(file) +
                           " is an application package, not a profile file (try `quarn-pkg "
                           "inspect`)\n");
    }
  }
  const Result piped = run({"report", "-"}, ".stdout", "app.qpkg");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err,
            "quarn-pkg: standard input is an application package, not a profile file (try "
            "`quarn-pkg inspect`)\n");
  EXPECT_EQ(files(), inputs());
}

TEST_F(FileKindsTest, PackageCommandsRefuseProfileFiles) {
  const std::string line =
      "r.qprof is a profile file, not an application package (try `quarn-pkg report`)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // validate answers on stdout; the others fail on stderr
  };
  const Case cases[] = {
      {{"inspect", "r.qprof"}, 1, ""},
      {{"inspect", "r.qprof", "--json"}, 1, ""},
      {{"to-json", "r.qprof"}, 1, ""},
      {{"to-json", "r.qprof", "-o", "r.json"}, 1, ""},
      {{"image", "r.qprof", "--tile", "0", "-o", "t.bin"}, 1, ""},
      {{"image", "r.qprof", "--all", "-o", "images"}, 1, ""},
      {{"profile", "r.qprof", "run.bin", "--clock-hz", "1", "-o", "p.qprof"}, 1, ""},
      // "not a package" is trouble for diff, whose 1 means "differ".
      {{"diff", "r.qprof", "app.qpkg"}, 2, ""},
      {{"diff", "app.qpkg", "r.qprof"}, 2, ""},
      {{"validate", "app.qpkg", "r.qprof"}, 1, "app.qpkg: ok\n" + line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.out.empty() ? "quarn-pkg: " + line : "");
  }
  EXPECT_EQ(files(), inputs());
}

}  // namespace
}  // namespace quarn_pkg_test

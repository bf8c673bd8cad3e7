// An output never replaces an input: named as the input, or reaching it through a
// symbolic or a hard link, it is refused with status 2 and nothing is written.
#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::testing::worked_report;

class OverwriteTest : public CliTest {
 protected:
  // Four inputs, one per input kind; app.json comes from to-json's standard output.
  void SetUp() override {
    CliTest::SetUp();
    write_package("app.qpkg", profiled_application());
    write_bytes(path("run.bin"), counters({1, 2, 3}));
    write_bytes(path("r.qprof"), report_bytes(worked_report()));
    const std::string json = run({"to-json", "app.qpkg"}).out;
    write_bytes(path("app.json"), std::vector<std::uint8_t>(json.begin(), json.end()));
  }
  // Kept in sorted name order, the same order as the files() listing it is compared with.
  const std::vector<std::string> kInputs = {"app.json", "app.qpkg", "r.qprof", "run.bin"};

  // A snapshot of every input's contents, compared before and after the refused runs.
  std::vector<std::vector<std::uint8_t>> input_bytes() const {
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const std::string& name : kInputs) bytes.push_back(read_bytes(path(name)));
    return bytes;
  }
};

std::vector<std::string> with_output(std::vector<std::string> args, const std::string& output) {
  // Every "OUT" argument is replaced, so the placeholder can be put where each command expects its
  // output.
  std::replace(args.begin(), args.end(), std::string("OUT"), output);
  return args;
}

TEST_F(OverwriteTest, AnOutputThatIsAnInputIsRefused) {
  struct Case {
    std::vector<std::string> args;  // OUT stands for the output
    std::string input;              // the input that OUT names
  };
  const Case cases[] = {
      {{"from-json", "app.json", "-o", "OUT"}, "app.json"},
      {{"to-json", "app.qpkg", "-o", "OUT"}, "app.qpkg"},
      {{"image", "app.qpkg", "--tile", "0", "-o", "OUT"}, "app.qpkg"},
      {{"trace", "r.qprof", "-o", "OUT"}, "r.qprof"},
      {{"timeline", "r.qprof", "-o", "OUT"}, "r.qprof"},
      {{"profile", "app.qpkg", "run.bin", "--clock-hz", "1", "-o", "OUT"}, "app.qpkg"},
      {{"profile", "app.qpkg", "run.bin", "--clock-hz", "1", "-o", "OUT"}, "run.bin"},
  };
  const auto before = input_bytes();
  for (const Case& c : cases) {
    // The input itself, a symbolic link to it, and a hard link to it.
    for (const std::string& output : {c.input, std::string("sym.out"), std::string("hard.out")}) {
      SCOPED_TRACE(c.args.front() + " -o " + output + " -> " + c.input);
      // The link target is stored as the plain name and resolves relative to the link's own
      // directory.
      if (output == "sym.out") fs::create_symlink(c.input, path(output));
      if (output == "hard.out") fs::create_hard_link(path(c.input), path(output));
      const Result r = run(with_output(c.args, output));
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "quarn-pkg: " + output + " is the same file as the input " + c.input +
                           "; refusing to overwrite it\n");
      EXPECT_EQ(input_bytes(), before);
      // A refused run leaves a symbolic link in place as a link instead of replacing it with a
      // file.
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(path(output))), output == "sym.out");
      // Only the links are removed, never the input; the listing then returns to the four inputs
      // for the next output.
      if (output != c.input) fs::remove(path(output));
      EXPECT_EQ(files(), kInputs);
    }
  }
}

TEST_F(OverwriteTest, ImagesOfAllTilesMustNotReplaceThePackage) {
  // With --all into ".", tile 0's image would be named ./tile-0.bin, which is now the package
  // itself.
  fs::rename(path("app.qpkg"), path("tile-0.bin"));
  const std::vector<std::uint8_t> before = read_bytes(path("tile-0.bin"));
  const Result r = run({"image", "tile-0.bin", "--all", "-o", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "quarn-pkg: ./tile-0.bin is the same file as the input tile-0.bin; refusing to "
            "overwrite it\n");
  EXPECT_EQ(read_bytes(path("tile-0.bin")), before);
}

TEST_F(OverwriteTest, StandardStreamsThatAreTheInputAreRefused) {
  const auto before = input_bytes();
  // Standard input comes from app.qpkg, and -o names that same file.
  const Result in = run({"to-json", "-", "-o", "app.qpkg"}, ".stdout", "app.qpkg");
  EXPECT_EQ(in.status, 2);
  EXPECT_EQ(in.err,
            "quarn-pkg: app.qpkg is the same file as standard input; refusing to overwrite it\n");
  // `>>` leaves the input whole until the tool writes; the tool must not, whether its
  // data goes to standard output by `-o -` or by default.
  const std::vector<std::string> appending[] = {{"to-json", "app.qpkg", "-o", "-"},
                                                {"inspect", "app.qpkg"},
                                                {"report", "r.qprof"},
                                                {"validate", "r.qprof", "app.qpkg"}};
  for (const auto& args : appending) {
    // The input is args[1] when the output is "-". Otherwise it is the last argument, which for
    // validate is the package.
    const std::string& input = args.back() == "-" ? args[1] : args.back();
    SCOPED_TRACE(args.front() + " >> " + input);
    const Result out = run_appending(args, input);
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.err, "quarn-pkg: standard output is the same file as the input " + input +
                           "; refusing to overwrite it\n");
  }
  EXPECT_EQ(input_bytes(), before);
}

TEST_F(OverwriteTest, AReplacedFileKeepsItsMode) {
  write_bytes(path("out.json"), {1});
  // The owner has no write permission; the run must still succeed and keep exactly these bits.
  fs::permissions(path("out.json"), fs::perms::owner_read | fs::perms::group_read);
  const Result r = run({"to-json", "app.qpkg", "-o", "out.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::status(path("out.json")).permissions(),
            fs::perms::owner_read | fs::perms::group_read);
  // The replaced file holds the same JSON that to-json prints.
  EXPECT_EQ(read_text(path("out.json")), run({"to-json", "app.qpkg"}).out);
}

TEST_F(OverwriteTest, WritingThroughALinkReplacesItsTargetAndKeepsTheLink) {
  write_bytes(path("old.json"), {1, 2, 3});
  // The link holds the relative name old.json, resolved inside the test directory.
  fs::create_symlink("old.json", path("link.json"));
  const Result r = run({"to-json", "app.qpkg", "-o", "link.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(path("link.json")));
  const Result json = run({"to-json", "app.qpkg"});
  EXPECT_EQ(read_text(path("old.json")), json.out);
  // Only the link and its target, besides the inputs: no temporary or extra file is left next to
  // them.
  EXPECT_EQ(files(), (std::vector<std::string>{"app.json", "app.qpkg", "link.json", "old.json",
                                               "r.qprof", "run.bin"}));
}

}  // namespace
}  // namespace quarn_pkg_test

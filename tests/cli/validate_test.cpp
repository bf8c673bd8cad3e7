// `quarn-pkg validate`: one line per file on stdout; status 1 when any file is refused, 2
// when any cannot be read (its line goes to stderr).
#include "cli_runner.hpp"
#include "corrupt.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::testing::full_application;

class ValidateTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    write_package("good.qpkg", full_application());
    write_bytes(path("truncated.qpkg"), truncated_package());
    write_bytes(path("random.qpkg"), random_bytes());
    write_bytes(path("empty.qpkg"), {});
    write_bytes(path("duplicate.qpkg"), duplicate_tile_package());
  }
};

TEST_F(ValidateTest, PrintsOneLinePerFileAndSumsUpInTheStatus) {
  const std::string missing = "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n";
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"good.qpkg"}, 0, "good.qpkg: ok\n", ""},
      {{"good.qpkg", "good.qpkg"}, 0, "good.qpkg: ok\ngood.qpkg: ok\n", ""},
      {{"truncated.qpkg"}, 1, "truncated.qpkg: " + refusal(truncated_package()) + "\n", ""},
      {{"random.qpkg"}, 1, "random.qpkg: " + refusal(random_bytes(), kMalformedTable) + "\n", ""},
      {{"empty.qpkg"}, 1, "empty.qpkg: " + refusal({}) + "\n", ""},
      {{"duplicate.qpkg"},
       1,
       "duplicate.qpkg: invalid package: duplicate physical tile 1515870810\n",
       ""},
      {{"missing.qpkg"}, 2, "", missing},
      {{"good.qpkg", "missing.qpkg", "good.qpkg"}, 2, "good.qpkg: ok\ngood.qpkg: ok\n", missing},
      // An unreadable file outweighs a refused one, whatever their order.
      {{"missing.qpkg", "empty.qpkg"}, 2, "empty.qpkg: " + refusal({}) + "\n", missing},
      {{"empty.qpkg", "missing.qpkg"}, 2, "empty.qpkg: " + refusal({}) + "\n", missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front() + " and " + std::to_string(c.files.size() - 1) + " more");
    std::vector<std::string> args{"validate"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ValidateTest, TruncatedPackagesAreRefusedAsTruncated) {
  const auto read = quarn_package::Application::read(truncated_package());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), quarn_package::PackageError::Kind::Capnp);
  EXPECT_EQ(std::get<quarn_package::PackageError::Capnp>(read.error().detail()).kind,
            quarn_package::CapnpErrorKind::Truncated);
}

}  // namespace
}  // namespace quarn_pkg_test

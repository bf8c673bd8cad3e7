// `quarn-pkg validate`: one line per file on stdout; status 1 when any file is refused, 2
// when any cannot be read (its line goes to stderr).
#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "corrupt.hpp"
#include "json_schema.hpp"
#include "package/writer.hpp"
#include "rule_faults.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::testing::full_application;

// A SchemaTest, to check the JSON output against its schema too.
class ValidateTest : public SchemaTest {
 protected:
  // Each test starts with five inputs: a complete package, a truncated one, random bytes, an empty
  // file and one with a duplicate tile; missing.qpkg is never written.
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
  // The reason comes from the operating system's message for a missing file.
  const std::string missing = "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n";
  struct Case {
    std::vector<std::string> files;
    int status;
    std::string out;
    std::string err;
  };
  // Status 0 when all files are valid, 1 when any is refused, 2 when any cannot be read; refusals
  // go to stdout, unreadable files only to stderr.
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
    // Labels a case by its first file and how many follow.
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
  // The library itself classes a truncated package as a Cap'n Proto error of kind Truncated, which
  // the CLI reports as the code "truncated".
  const auto read = quarn_package::Application::read(truncated_package());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), quarn_package::PackageError::Kind::Capnp);
  EXPECT_EQ(std::get<quarn_package::PackageError::Capnp>(read.error().detail()).kind,
            quarn_package::CapnpErrorKind::Truncated);
}

// Every refusal with its code, the file's line of the text form and the format's schema.
TEST_F(ValidateTest, JsonGivesEachRefusalItsCode) {
  struct Expected {
    std::string file, code, message;
  };
  // Files are passed in this order, and the JSON must list them in the same order.
  std::vector<Expected> expected = {
      {"good.qpkg", "", ""},
      {"truncated.qpkg", "truncated", "truncated.qpkg: " + refusal(truncated_package())},
      {"random.qpkg", "segment-table", "random.qpkg: " + refusal(random_bytes(), kMalformedTable)},
      {"duplicate.qpkg", "duplicate-tile",
       "duplicate.qpkg: invalid package: duplicate physical tile 1515870810"},
      {"r.qprof", "profile-file",
       "r.qprof is a profile file, not an application package (try `quarn-pkg report`)"},
      {"missing.qpkg", "cannot-read", "missing.qpkg: cannot read: No such file or directory"},
  };
  std::vector<std::uint8_t> profile;
  // A valid profile file, to check that validate names it as one rather than calling it malformed.
  ASSERT_TRUE(quarn_package::testing::worked_report().write(profile));
  write_bytes(path("r.qprof"), profile);
  // Each rule fault breaks one rule of an otherwise complete application; its message is taken
  // from validate() so the CLI's words must match the library's.
  for (const RuleFault& fault : rule_faults::kAll) {
    const quarn_package::Application app = faulty(fault.change);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(quarn_package::detail::encode_application(app, bytes));
    const std::string file = std::string(fault.code) + ".qpkg";
    write_bytes(path(file), bytes);
    expected.push_back({file, std::string(fault.code),
                        file + ": invalid package: " + app.validate().error().message()});
  }
  std::vector<std::string> args = {"validate", "--json"};
  for (const Expected& e : expected) args.push_back(e.file);
  const Result r = run(args);
  // Status 2 because missing.qpkg cannot be read, although other files were refused too.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "quarn-pkg: missing.qpkg: cannot read: No such file or directory\n");

  // Parsing into ordered_json keeps each object's keys in the order the output wrote them.
  const auto doc = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(doc.at("format"), "quarn-pkg/validate/1");
  const auto& files = doc.at("files");
  ASSERT_EQ(files.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.file);
    // Valid files get null code and message, not empty strings.
    const auto null_if_empty = [](const std::string& text) {
      return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
    };
    EXPECT_EQ(files[i], nlohmann::ordered_json({{"file", e.file},
                                                {"valid", e.code.empty()},
                                                {"code", null_if_empty(e.code)},
                                                {"message", null_if_empty(e.message)}}));
  }
  // The schema check runs only where a schema checker is installed.
  if (schema_checker_available()) {
    EXPECT_EQ(violations_of(r.out, "validate"), "");
  }

  // Refused but readable: 1, and nothing on stderr.
  const Result refused = run({"validate", "--json", "good.qpkg", "no-tiles.qpkg"});
  // Refused but all readable gives status 1 and an empty stderr.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "");
  const Result valid = run({"validate", "--json", "good.qpkg"});
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(nlohmann::ordered_json::parse(valid.out).at("files").size(), 1u);
}

}  // namespace
}  // namespace quarn_pkg_test

// `quarn-pkg to-json` and `from-json`: the JSON form and back, and what a wrong document
// is told.
#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {
namespace {

using nlohmann::ordered_json;
using quarn_package::Application;
using quarn_package::testing::full_application;

// The full application with values at the ends of their ranges, which a JSON number
// type other than a 64-bit unsigned would not keep.
Application wide_values() {
  // Starts from full_application and sets fields to edge values; the [0] indexing below assumes
  // that application has at least one host call with one input and one tile with one segment.
  Application app = full_application();
  // Quotes and non-ASCII bytes in a string field must come back unchanged through the JSON escape
  // rules.
  app.compiler_version = "cc \"quoted\" \xc3\xa9";
  // The largest 64-bit unsigned value; the round trip below checks it comes back as this exact
  // integer.
  app.host_exchange.calls[0].inputs[0].file_offset = 0xFFFFFFFFFFFFFFFF;
  // The top of the 32-bit range for a field this test treats as 32 bits wide.
  app.host_exchange.startup_mark = 0xFFFFFFFF;
  // Bytes at both ends of the range and in both nibble orders; below they must appear as the
  // lowercase hex string "00ff0aa0".
  app.tiles[0].segments[0].data = {0x00, 0xFF, 0x0A, 0xA0};
  return app;
}

// Adds full_form to CliTest, giving each test a parsed JSON document to edit instead of
// hand-written JSON.
class JsonTest : public CliTest {
 protected:
  // The JSON form of the full application, to be spoilt one field at a time.
  ordered_json full_form() {
    // full.qpkg stays in the test directory, which is why the refusal test expects it among the
    // files left at the end.
    write_package("full.qpkg", full_application());
    // Without -o, to-json writes the JSON to standard output, which is parsed below.
    const Result r = run({"to-json", "full.qpkg"});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; if the run fails, the parse below throws on the empty output.
    EXPECT_EQ(r.status, 0) << r.err;
    return ordered_json::parse(r.out);
  }
};

// Package to JSON to package to JSON: the rebuilt package must equal the reference encoding byte
// for byte, and the second JSON must equal the first text for text.
TEST_F(JsonTest, JsonToPackageToJsonIsTheIdentity) {
  const Application app = wide_values();
  write_package("a.qpkg", app);
  const Result to_json = run({"to-json", "a.qpkg", "-o", "a.json"});
  ASSERT_EQ(to_json.status, 0) << to_json.err;
  // With -o the document goes only to the file, so standard output stays empty.
  EXPECT_EQ(to_json.out, "");

  const Result from_json = run({"from-json", "a.json", "-o", "b.qpkg"});
  ASSERT_EQ(from_json.status, 0) << from_json.err;
  // package_bytes is the library's own encoding of app, which from-json must reproduce exactly.
  const std::vector<std::uint8_t> bytes = package_bytes(app);
  EXPECT_EQ(from_json.out, "");
  // from-json reports the size it wrote and the tile count on standard error, keeping standard
  // output empty.
  EXPECT_EQ(from_json.err, "b.qpkg: " + std::to_string(bytes.size()) + " bytes, 1 tile\n");
  EXPECT_EQ(read_bytes(path("b.qpkg")), bytes);

  const Result again = run({"to-json", "b.qpkg"});
  ASSERT_EQ(again.status, 0) << again.err;
  // Identical text shows that to-json output is deterministic: the same key order and the same
  // formatting each time.
  EXPECT_EQ(again.out, read_text(path("a.json")));
  const ordered_json doc = ordered_json::parse(again.out);
  // The value survives as an unsigned integer, not as a rounded floating-point number.
  EXPECT_EQ(doc.at("host_exchange").at("calls")[0].at("inputs")[0].at("file_offset"),
            0xFFFFFFFFFFFFFFFFu);
  // Segment data is written as two lowercase hex digits per byte.
  EXPECT_EQ(doc.at("tiles")[0].at("segments")[0].at("data"), "00ff0aa0");
}

// from-json must not depend on the indented layout to-json writes, and must read hex digits in
// either case.
TEST_F(JsonTest, FromJsonAcceptsAnyFormattingAndUppercaseHex) {
  ordered_json doc = full_form();
  // Mixed-case digits: "0A", "0b", "0C", "0d" must decode to 10, 11, 12, 13.
  doc["tiles"][0]["segments"][0]["data"] = "0A0b0C0d";
  write_bytes(path("compact.json"), [&] {
    // dump() with no indent argument gives the compact one-line form.
    const std::string text = doc.dump();
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }());
  const Result r = run({"from-json", "compact.json", "-o", "c.qpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  // read returns a value-or-error type; on failure the assertion prints its error().
  const auto app = Application::read(read_bytes(path("c.qpkg")));
  ASSERT_TRUE(app) << app.error();
  EXPECT_EQ(app->tiles[0].segments[0].data, (std::vector<std::uint8_t>{10, 11, 12, 13}));
}

// Each case is either a copy of the full form with one field spoilt or a raw text. Each must give
// status 1, empty standard output, and a message naming the JSON path of the fault. The end of the
// test checks that no output file was left.
TEST_F(JsonTest, WrongDocumentsNameTheFieldAndWriteNothing) {
  const ordered_json form = full_form();
  struct Case {
    std::string text;  // the document; empty: the spoilt form below
    void (*spoil)(ordered_json&);
    std::string err;
  };
  // Edge cases: 0x100000000 is 2^32, one past the 32-bit maximum; "01zz" fails at character index
  // 2; a copied tile repeats physical tile 0.
  const Case cases[] = {
      {"", [](ordered_json& d) { d["tiles"][0]["segments"][0].erase("memory_size"); },
       "tiles[0].segments[0].memory_size: missing field"},
      {"", [](ordered_json& d) { d["tiles"][0]["segments"][0]["memory_size"] = "8"; },
       "tiles[0].segments[0].memory_size: expected an unsigned 32-bit integer, found a string"},
      {"", [](ordered_json& d) { d["tiles"][0]["entry_point"] = 0x100000000; },
       "tiles[0].entry_point: expected an unsigned 32-bit integer, found 4294967296"},
      {"", [](ordered_json& d) { d["host_exchange"]["command_offset"] = -1; },
       "host_exchange.command_offset: expected an unsigned 64-bit integer, found a negative "
       "integer"},
      {"", [](ordered_json& d) { d["debug_symbols"][0]["address"] = 1.5; },
       "debug_symbols[0].address: expected an unsigned 32-bit integer, found a floating-point "
       "number"},
      {"", [](ordered_json& d) { d["tiles"][0]["segments"][0]["data"] = "010"; },
       "tiles[0].segments[0].data: expected hexadecimal bytes, found an odd number of digits"},
      {"", [](ordered_json& d) { d["tiles"][0]["segments"][0]["data"] = "01zz"; },
       "tiles[0].segments[0].data: expected hexadecimal bytes, found a non-hex character at 2"},
      {"", [](ordered_json& d) { d["profile_tiles"][0]["steps"][0]["kind"] = "Nap"; },
       "profile_tiles[0].steps[0].kind: expected one of Exchange, Compute, Synchronization, "
       "Idle, found \"Nap\""},
      {"", [](ordered_json& d) { d["tiles"][0]["colour"] = "red"; },
       "tiles[0].colour: unknown field"},
      {"", [](ordered_json& d) { d["inputs"] = ordered_json::object(); },
       "inputs: expected an array, found an object"},
      {"", [](ordered_json& d) { d["tiles"] = ordered_json::array(); },
       "invalid package: application has no tiles"},
      // A refusal by a rule names the element where the rule found the fault.
      {"", [](ordered_json& d) { d["tiles"].push_back(d["tiles"][0]); },
       "tiles[1]: invalid package: duplicate physical tile 0"},
      {"",
       [](ordered_json& d) {
         // A copy of call 0 becomes call 1, so the refusal must name the second element, calls[1].
         d["host_exchange"]["calls"].push_back(d["host_exchange"]["calls"][0]);
         // The boundary 1 repeated twice is what the rule refuses, and the message names this
         // field.
         d["host_exchange"]["calls"][1]["input_batch_ends"] = {1, 1};
       },
       "host_exchange.calls[1].input_batch_ends: invalid package: host call batched has invalid "
       "input batch boundary 1"},
      {"", [](ordered_json& d) { d["format"] = "quarn-pkg/inspect/1"; },
       "format: expected \"quarn-pkg/package/1\", found \"quarn-pkg/inspect/1\" (not the JSON "
       "form of a package, or one of a newer quarn-pkg)"},
      {"", [](ordered_json& d) { d["format"] = 1; },
       "format: expected \"quarn-pkg/package/1\", found an unsigned integer (not the JSON form "
       "of a package, or one of a newer quarn-pkg)"},
      {"[1, 2]", nullptr, "(document): expected an object, found an array"},
      {"{\"tiles\": [1, }", nullptr,
       "not JSON: parse error at line 1, column 15: syntax error while parsing value - "
       "unexpected '}'; expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    // Tracing the expected message makes a failing iteration name its case.
    SCOPED_TRACE(c.err);
    std::string text = c.text;
    // A null spoil means the raw text is used as it stands. Otherwise a fresh copy of the form is
    // spoilt, so each case changes one field only.
    if (c.spoil) {
      ordered_json doc = form;
      c.spoil(doc);
      // Dumped with a two-space indent, like ordinary files; the raw-text parse error shows that
      // line and column numbers come from the text given.
      text = doc.dump(2);
    }
    // Each case overwrites the same bad.json, so the final file listing holds only one input.
    write_bytes(path("bad.json"), std::vector<std::uint8_t>(text.begin(), text.end()));
    const Result r = run({"from-json", "bad.json", "-o", "out.qpkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Messages are prefixed with the program name and the input file name.
    EXPECT_EQ(r.err, "quarn-pkg: bad.json: " + c.err + "\n");
  }
  // Only the inputs remain, so no refusal created out.qpkg.
  EXPECT_EQ(files(), (std::vector<std::string>{"bad.json", "full.qpkg"}));
}

// Documents of versions that wrote no format are read as before; the format comes first.
TEST_F(JsonTest, FromJsonReadsADocumentWithoutFormat) {
  ordered_json doc = full_form();
  // ordered_json keeps the key order as read, so begin() is the first key to-json wrote.
  EXPECT_EQ(doc.begin().key(), "format");
  EXPECT_EQ(doc.at("format"), "quarn-pkg/package/1");
  // Without the key, the document must still convert to the same package bytes as the full
  // application.
  doc.erase("format");
  const std::string text = doc.dump(2);
  write_bytes(path("old.json"), std::vector<std::uint8_t>(text.begin(), text.end()));
  const Result r = run({"from-json", "old.json", "-o", "old.qpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(path("old.qpkg")), package_bytes(full_application()));
}

TEST_F(JsonTest, DuplicateKeysAreRefusedByTheirPath) {
  // The compact dump has no spaces, so the fragments below, such as "\"memory_size\":8", match
  // exactly.
  const std::string form = full_form().dump();
  struct Case {
    std::string from, to;  // an edit of the compact form
    std::string path;
  };
  const Case cases[] = {
      {"\"compiler_version\":\"0.1.0\"",
       "\"compiler_version\":\"0.1.0\",\"compiler_version\":\"0.2.0\"", "compiler_version"},
      {"\"memory_size\":8", "\"memory_size\":8,\"memory_size\":8",
       "tiles[0].segments[0].memory_size"},
      {"{\"index\":1,\"size\":8192}", "{\"index\":1,\"size\":8192,\"size\":1}",
       "host_exchange.pages[1].size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = form;
    // Only the first match is edited. The ASSERT stops the case before replace is called with npos
    // if the fragment no longer appears in the form.
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    // The edit repeats a key inside one object. In the third case the repeat has a different
    // value, so equal and unequal repeats are both refused.
    text.replace(at, c.from.size(), c.to);
    write_bytes(path("dup.json"), std::vector<std::uint8_t>(text.begin(), text.end()));
    const Result r = run({"from-json", "dup.json", "-o", "out.qpkg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quarn-pkg: dup.json: " + c.path + ": duplicate field\n");
    // Nothing is written when a key repeats.
    EXPECT_FALSE(fs::exists(path("out.qpkg")));
  }
}

// A missing input and an output in a missing directory give status 2, apart from the status 1 used
// for refused content, and carry the system error text.
TEST_F(JsonTest, MissingInputAndUnwritableOutputAreIoErrors) {
  const Result missing = run({"from-json", "missing.json", "-o", "out.qpkg"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "quarn-pkg: missing.json: cannot read: No such file or directory\n");

  ordered_json doc = full_form();
  const std::string text = doc.dump();
  write_bytes(path("good.json"), std::vector<std::uint8_t>(text.begin(), text.end()));
  const Result unwritable = run({"from-json", "good.json", "-o", "no/such/folder/out.qpkg"});
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_EQ(unwritable.err,
            "quarn-pkg: no/such/folder/out.qpkg: cannot write: No such file or directory\n");
}

}  // namespace
}  // namespace quarn_pkg_test

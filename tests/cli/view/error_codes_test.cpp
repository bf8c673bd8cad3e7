// The stable codes of refusals: every message the rules write has its own, found from the
// error itself, whatever the variable parts of the message hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <quarn_package/package.hpp>

#include "cli/error_codes.hpp"
#include "cli/rule_faults.hpp"
#include "package/refused_element.hpp"
#include "support/examples.hpp"

namespace quarn_pkg {
namespace {

namespace qp = quarn_package;
using qp::Application;
using qp::PackageError;
using quarn_pkg_test::binding;
using quarn_pkg_test::faulty;

// Pairs an expected string (a code here, an element path in kMore) with a captureless function
// that breaks a valid application one way; a plain function pointer lets the lambdas sit in
// constexpr arrays.
struct RuleCase {
  std::string_view code;
  void (*change)(Application&);
};

// Names of every sort, the empty one and ones that spell parts of other messages, do not
// change which message a code is found for.
constexpr RuleCase kAwkwardNames[] = {
    {"duplicate-binding", [](Application& a) { a.inputs = {binding("")}; }},
    {"binding-outside-memory",
     [](Application& a) {
       // The name begins with a space and reads like a fragment of a message, yet the binding must
       // still be refused as binding-outside-memory; the added region is what puts it there.
       a.inputs = {binding(" slice is too large", {{9, 0x4c000, 0, 8}})};
     }},
    {"missing-page",
     [](Application& a) {
       // The call's name reads like another refusal's text, so a code found by searching for
       // substrings, not by matching whole patterns, would come out wrong.
       a.host_exchange.calls[0].name = "c has no invocations";
       a.host_exchange.calls[0].outputs[0].page = 7;
     }},
    {"page-bounds",
     [](Application& a) {
       // An empty name leaves the message's variable part empty; a pattern field must match empty
       // text (see "tile " in PatternsMatchWholeMessages).
       a.host_exchange.calls[0].name = "";
       a.host_exchange.calls[0].outputs[0].size = 8193;
     }},
};

// Validates the application faulty builds with change applied. If it passes, a failure is recorded
// and a placeholder "invalid" error returned, so error() is never called on a success and later
// checks fail too.
PackageError refusal(void (*change)(Application&)) {
  const auto checked = faulty(change).validate();
  EXPECT_FALSE(checked);
  return checked ? PackageError::invalid("valid") : checked.error();
}

// The refusals the readers make themselves: a profile file read as a package, and a
// profile file whose root pointer is null (schema version 0).
std::vector<std::pair<std::string_view, PackageError>> reader_refusals() {
  std::vector<std::uint8_t> profile;
  // A failed write is recorded, but the bytes are still read, so the case below then fails on its
  // own.
  EXPECT_TRUE(qp::testing::worked_report().write(profile));
  const std::vector<std::uint8_t> null_root = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Profile bytes read by Application::read make header-mismatch; the refusal comes from the
  // reader, not from a rule.
  return {{"header-mismatch", Application::read(profile).error()},
          {"unsupported-profile-version", qp::ProfileReport::read(null_root).error()}};
}

// Every refusal source (each rule fault, the reader refusals, the platform-only one) goes through
// expect_code, which shares two sets across all of them. No two cases may share a code or a
// message, so code and message correspond one to one.
TEST(ErrorCodes, EveryRuleMessageHasACodeOfItsOwn) {
  std::set<std::string_view> codes;
  std::set<std::string> messages;
  const auto expect_code = [&](std::string_view code, const PackageError& error) {
    SCOPED_TRACE(error.message());
    EXPECT_EQ(error_code(error), code);
    // "invalid" is what error_code gives a message no pattern matches (checked at the end), so
    // reaching it means the case's message matched nothing.
    EXPECT_NE(code, "invalid");
    EXPECT_TRUE(codes.insert(code).second) << "two messages share " << code;
    EXPECT_TRUE(messages.insert(error.message()).second) << "a case repeats a message";
  };
  for (const quarn_pkg_test::RuleFault& c : quarn_pkg_test::rule_faults::kAll)
    expect_code(c.code, refusal(c.change));
  for (const auto& [code, error] : reader_refusals()) expect_code(code, error);
  // Only a platform whose sizes are narrower than 32 bits gets this one.
  expect_code("batch-index-too-large", PackageError::invalid("host batch index exceeds usize"));

  // Only the code is checked here; these codes repeat ones from kAll, so the uniqueness sets are
  // not used.
  for (const RuleCase& c : kAwkwardNames) EXPECT_EQ(error_code(refusal(c.change)), c.code);
  // A message no rule writes is only "invalid".
  EXPECT_EQ(error_code(PackageError::invalid("tile has no loadable segments")), "invalid");
}

// Each listed code must appear once with a non-empty stands_for. Every CapnpErrorKind from value 0
// through SourceFailed must map to a listed code, with distinct kinds giving distinct codes.
TEST(ErrorCodes, EveryOtherKindHasACodeAndNoCodeIsListedTwice) {
  std::set<std::string_view> codes;
  for (const ErrorCode& code : error_codes()) {
    EXPECT_TRUE(codes.insert(code.code).second) << code.code;
    EXPECT_FALSE(code.stands_for.empty()) << code.code;
  }
  std::set<std::string_view> capnp_codes;
  for (int k = 0; k <= static_cast<int>(qp::CapnpErrorKind::SourceFailed); ++k) {
    const auto kind = static_cast<qp::CapnpErrorKind>(k);
    const std::string_view code = error_code(PackageError::capnp(kind, "somewhere"));
    EXPECT_TRUE(codes.contains(code)) << kind;
    EXPECT_TRUE(capnp_codes.insert(code).second) << kind;
  }
  // The code follows the kind alone: an empty context text still gives truncated.
  EXPECT_EQ(error_code(PackageError::capnp(qp::CapnpErrorKind::Truncated, "")), "truncated");
  EXPECT_EQ(error_code(PackageError::utf8(2, 1)), "invalid-utf8");
  EXPECT_EQ(error_code(PackageError::schema_enum(9)), "unknown-enumerant");
  EXPECT_EQ(error_code(PackageError(PackageError::Io{})), "io");
  EXPECT_TRUE(codes.contains(kProfileFileCode));
  EXPECT_TRUE(codes.contains(kCannotReadCode));
}

// refused_element maps a refusal back to the path of the element a rule refused; for each rule
// fault it must equal that fault's element.
TEST(RefusedElement, NamesTheElementARuleRefused) {
  for (const quarn_pkg_test::RuleFault& c : quarn_pkg_test::rule_faults::kAll) {
    SCOPED_TRACE(c.code);
    const Application app = faulty(c.change);
    EXPECT_EQ(refused_element(app, refusal(c.change)), c.element);
  }
  // The other list of two the rules walk as one, and where one list decides alone.
  constexpr RuleCase kMore[] = {
      {"debug_symbols[1]",
       [](Application& a) {
         // Both lists change, yet the refusal must name debug_symbols, not debug_regions.
         a.debug_symbols.push_back({});
         a.debug_regions.push_back({});
       }},
      {"host_exchange.pages[2]",
       [](Application& a) {
         a.host_exchange.pages.push_back({0, 1});
       }},
      {"inputs[1]",
       [](Application& a) {
         // Three bindings with one name: the first repeat, at index 1, is the one named.
         a.inputs = {binding("x"), binding("x"), binding("x")};
       }},
      {"tiles[0].segments[0]", [](Application& a) { a.tiles[0].segments[0].memory_size = 2; }},
  };
  for (const RuleCase& c : kMore) {
    SCOPED_TRACE(c.code);
    // faulty is called twice with the same change, once for the application and once inside
    // refusal.
    EXPECT_EQ(refused_element(faulty(c.change), refusal(c.change)), c.code);
  }
}

TEST(ErrorCodes, PatternFieldsAreTheVariableParts) {
  const auto fields = pattern_fields("host call {call} {direction} batches cover {n} of {m} slices",
                                     "host call a input batches cover 2 of 3 slices");
  ASSERT_TRUE(fields);
  std::vector<std::string> texts;
  // Fields come back in pattern order, each name paired with the text it matched: call=a,
  // direction=input, n=2, m=3.
  for (const PatternField& f : *fields)
    texts.push_back(std::string(f.name) + "=" + std::string(f.value));
  EXPECT_EQ(texts, (std::vector<std::string>{"call=a", "direction=input", "n=2", "m=3"}));
}

// Reads the whole file; a failed open is recorded and yields empty text, so every find in the
// caller then fails too.
std::string file_text(const std::string& name) {
  std::ifstream file(name);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ErrorCodes, TheReadmeAndTheSchemaListEveryCode) {
  const std::string readme = file_text(QUARN_PKG_README);
  const std::string schema =
      file_text(std::string(QUARN_PKG_JSON_SCHEMAS) + "/validate.schema.json");
  for (const ErrorCode& code : error_codes()) {
    const std::string name(code.code);
    // The README must hold a table row whose first cell is the code in backticks; the schema must
    // hold the code as a quoted JSON string.
    EXPECT_NE(readme.find("| `" + name + "` | "), std::string::npos) << name;
    EXPECT_NE(schema.find("\"" + name + "\""), std::string::npos) << name;
  }
}

// A field matches any text, even empty or text that repeats the literal parts ("x and y and z"),
// but the literal text around fields must cover the whole message. An unclosed brace makes no
// field, so "tile {id" does not match "tile 7".
TEST(ErrorCodes, PatternsMatchWholeMessages) {
  struct Case {
    std::string_view pattern, message;
    bool matches;
  };
  constexpr Case kCases[] = {
      {"no tiles", "no tiles", true},
      {"no tiles", "no tiles here", false},
      {"no tiles", "no tile", false},
      {"tile {id}", "tile 7", true},
      {"tile {id}", "tile ", true},
      {"tile {id}", "til", false},
      {"{a} and {b}", " and ", true},
      {"{a} and {b}", "x and y and z", true},
      {"call {c} has {n} of {m}", "call a of b has 3 of 4", true},
      {"call {c} has {n} of {m}", "call a has 3", false},
      {"a{x}b{y}c", "abc", true},
      {"a{x}b{y}c", "acb", false},
      {"{x}ab", "ab", true},
      {"{x}ab", "a", false},
      {"tile {id", "tile 7", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.message));
    EXPECT_EQ(matches_pattern(c.pattern, c.message), c.matches);
  }
}

}  // namespace
}  // namespace quarn_pkg

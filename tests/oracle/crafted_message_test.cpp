// Packages and profile files changed in one place with libcapnp: a valid message copied
// into a libcapnp builder, one field set to what our writer never stores, serialised.
#include <gtest/gtest.h>

#include <capnp/any.h>
#include <capnp/message.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crafting.hpp"
#include "oracle_support.hpp"
#include "support/examples.hpp"
#include "support/log_capture.hpp"

namespace quarn_package::oracle {
namespace {

// A byte-list pointer whose target lies far beyond the end of its segment.
constexpr std::uint64_t kOutOfBoundsText = (0xFFFFFull << 2) | 1 | (2ull << 32) | (7ull << 35);
// The target's pointer number in the Application struct: set_pointer_bits overwrites that pointer
// with kOutOfBoundsText.
constexpr unsigned kTargetPointer = 1;

// The one error every header field that differs from the fixed header must produce; the null root
// below expects it too.
PackageError header_mismatch() { return PackageError::invalid("incompatible package header"); }

// Capnp errors are compared by kind only: their texts are ours to choose.
::testing::AssertionResult fails_with(const Result<Application>& result,
                                      const PackageError& expected) {
  // A read that succeeds fails the check at once, before any error is looked at.
  if (result) return ::testing::AssertionFailure() << "read succeeded";
  const auto* actual = std::get_if<PackageError::Capnp>(&result.error().detail());
  const auto* wanted = std::get_if<PackageError::Capnp>(&expected.detail());
  // Two Capnp errors match on kind alone, so the "broken target" case can expect
  // capnp(PointerOutOfBounds, "") whatever text our reader gives; any other pair must be equal in
  // full.
  if (actual != nullptr && wanted != nullptr ? actual->kind == wanted->kind
                                             : result.error() == expected) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << result.error() << ", expected " << expected;
}

// One change to the valid package, and the exact error the copying reader must return for it.
struct FailureCase {
  std::string_view name;
  Change change;
  PackageError expected;
};

TEST(CraftedPackage, IsRefused) {
  // Each change leaves the rest of the valid package as it was, so the expected error belongs to
  // that one field; the two-change cases pin down which check comes first.
  const FailureCase cases[] = {
      {"schema version 4", [](App a) { a.setSchemaVersion(4); }, header_mismatch()},
      {"schema version 6", [](App a) { a.setSchemaVersion(6); }, header_mismatch()},
      {"empty target", [](App a) { a.setTarget(""); }, header_mismatch()},
      {"target with trailing blank", [](App a) { a.setTarget("quarn7 "); }, header_mismatch()},
      {"target in other case", [](App a) { a.setTarget("Quarn7"); }, header_mismatch()},
      {"base one above", [](App a) { a.setTileMemoryBase(0x4C001); }, header_mismatch()},
      {"base one below", [](App a) { a.setTileMemoryBase(0x4BFFF); }, header_mismatch()},
      {"size 0", [](App a) { a.setTileMemorySize(0); }, header_mismatch()},
      {"wrong version before a broken target",
       [](App a) {
         // The version is wrong and the target pointer broken, yet the header mismatch is
         // expected: the version must be compared before the target is followed.
         a.setSchemaVersion(4);
         set_pointer_bits(a, kTargetPointer, kOutOfBoundsText);
       },
       header_mismatch()},
      {"broken target", [](App a) { set_pointer_bits(a, kTargetPointer, kOutOfBoundsText); },
       PackageError::capnp(CapnpErrorKind::PointerOutOfBounds, "")},
      {"non-UTF-8 target before a wrong base",
       [](App a) {
         // The literal is split so that the hex escape does not swallow the 7; the bad byte sits
         // at offset 5, as utf8(5, 1) expects.
         a.setTarget(
             capnp::Text::Reader("quarn\xFF"
                                 "7",
                                 7));
         // The base is wrong as well, but the UTF-8 error is expected, so the target's encoding
         // must be checked before the base is compared.
         a.setTileMemoryBase(0x4C001);
       },
       PackageError::utf8(5, 1)},
      {"step kind 4",
       [](App a) { a.getProfileTiles()[0].getSteps()[0].setKind(static_cast<cs::StepKind>(4)); },
       PackageError::schema_enum(4)},
      {"exchange activity kind 3",
       [](App a) {
         // Index 1 needs at least two exchange activities in the first step of the valid package;
         // 3 lies outside the enumeration.
         a.getProfileTiles()[0].getSteps()[0].getExchangeActivities()[1].setKind(
             static_cast<cs::ExchangeActivityKind>(3));
       },
       PackageError::schema_enum(3)},
      {"binding name with 0xFF",
       [](App a) {
         // The bad byte is at offset 1 of the three, hence utf8(1, 1).
         a.getInputs()[0].setName(
             capnp::Text::Reader("a\xFF"
                                 "b",
                                 3));
       },
       PackageError::utf8(1, 1)},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is checked twice: the copying reader's error, then the views' agreement with that
    // reader on the same bytes.
    const Bytes bytes = changed_package(c.change);
    EXPECT_TRUE(fails_with(Application::read(bytes), c.expected));
    EXPECT_EQ(view_disagreement<Application>(bytes), "");
  }
}

// A change the reader must accept, and a function building the record it must then read.
struct AcceptedCase {
  std::string_view name;
  Change change;
  Application (*expected)();
};

// Absent values read as the schema's defaults, for libcapnp and for us alike.
TEST(CraftedPackage, ReadsAbsentValuesAsDefaults) {
  const AcceptedCase cases[] = {
      {"null compiler version", [](App a) { a.disownCompilerVersion(); },
       [] {
         Application app = base_application();
         // A disowned text pointer reads as the empty string.
         app.compiler_version = "";
         return app;
       }},
      {"null host exchange", [](App a) { a.disownHostExchange(); },
       [] {
         Application app = base_application();
         // A null struct reads as a default-built host exchange.
         app.host_exchange = {};
         return app;
       }},
      // A struct list of one word of data and one pointer where host calls belong: the
      // name and command are there, the invocations lie beyond the data and read as 1.
      {"host call too short for invocations",
       [](App a) {
         // Each DebugSymbol element has the one data word and one pointer the comment above names;
         // the address lands in the word that holds the command, so 77 reads back as the command.
         auto shorter = pointer(a.getHostExchange(), 2).initAs<capnp::List<cs::DebugSymbol>>(1);
         shorter[0].setName("short");
         shorter[0].setAddress(77);
       },
       [] {
         Application app = base_application();
         app.host_exchange.calls = {HostCall{.name = "short", .command = 77, .invocations = 1}};
         return app;
       }},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = changed_package(c.change);
    // The libcapnp view supplies a second expected record, independent of the hand-built one.
    CapnpView view(bytes);
    const Result<Application> ours = Application::read(bytes);
    ASSERT_TRUE(ours.has_value()) << ours.error();
    EXPECT_EQ(view_disagreement<Application>(bytes), "");
    EXPECT_EQ(*ours, to_record(view.root<cs::Application>()));
    // Our read must equal libcapnp's record and the hand-built one, and the views must agree with
    // the reader.
    EXPECT_EQ(*ours, c.expected());
  }
}

TEST(CraftedPackage, NullCompilerVersionIsLoggedEmpty) {
  const Bytes bytes = changed_package([](App a) { a.disownCompilerVersion(); });
  // Captures events at Info level and above for the read below.
  const quarn_package::testing::LogCapture capture(log::Level::Info);
  ASSERT_TRUE(Application::read(bytes).has_value());
  const auto events = capture.events();
  // Two events: the opening "reading application package" and the closing summary, whose compiler
  // field must be empty, not missing.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].message, "application package read");
  EXPECT_EQ(events[1].text("compiler"), "");
  EXPECT_EQ(events[1].number("tiles"), 1u);
}

// A header that passes every check but no tiles list.
TEST(CraftedPackage, HeaderAloneHasNoTiles) {
  capnp::MallocMessageBuilder message;
  cs::Application::Builder root = message.initRoot<cs::Application>();
  root.setSchemaVersion(5);
  root.setTarget("quarn7");
  root.setTileMemoryBase(kTileMemoryBase);
  root.setTileMemorySize(kTileMemorySize);
  const quarn_package::testing::LogCapture capture(log::Level::Info);
  EXPECT_TRUE(fails_with(Application::read(serialize(message)),
                         PackageError::invalid("application has no tiles")));
  const auto events = capture.events();
  // Only the opening event: a failed read logs no closing summary.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, "reading application package");
}

TEST(CraftedPackage, NullRootIsAHeaderMismatch) {
  capnp::MallocMessageBuilder message;
  // getRoot on AnyPointer leaves the root pointer null, so every header field reads as its default
  // and fails the header comparison.
  message.getRoot<capnp::AnyPointer>();
  EXPECT_TRUE(fails_with(Application::read(serialize(message)), header_mismatch()));
}

TEST(CraftedPackage, TrailingBytesAreIgnored) {
  // An 8-word first segment under FIXED_SIZE spreads the package over several segments, so the
  // reader must stop at the end the segment table declares.
  const Bytes package =
      libcapnp_bytes(base_application(), 8, capnp::AllocationStrategy::FIXED_SIZE);
  Bytes padded = package;
  // XOR with the index varies the 100 trailing bytes so that no single repeated value can pass by
  // chance.
  for (unsigned i = 0; i < 100; ++i) padded.push_back(static_cast<std::uint8_t>(0xA5 ^ i));
  const Result<Application> read = Application::read(padded);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, base_application());
}

// Profile files of versions 1 to 5 share one layout; every other version is refused.
TEST(CraftedProfileFile, SchemaVersions) {
  const ProfileReport report = quarn_package::testing::worked_report();
  const Bytes valid = written(report);
  // Copies the valid root into a fresh builder and changes only the version, so any refusal comes
  // from the version alone.
  const auto with_version = [&valid](std::uint32_t version) {
    CapnpView view(valid);
    capnp::MallocMessageBuilder message;
    message.setRoot(view.root<cs::Profile>());
    message.getRoot<cs::Profile>().setSchemaVersion(version);
    return serialize(message);
  };
  for (std::uint32_t version = 1; version <= 5; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Result<ProfileReport> read = ProfileReport::read(with_version(version));
    ASSERT_TRUE(read.has_value()) << read.error();
    // Every accepted version reads back the same report.
    EXPECT_EQ(*read, report);
  }
  for (std::uint32_t version : {0u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const Result<ProfileReport> read = ProfileReport::read(with_version(version));
    ASSERT_FALSE(read.has_value());
    // The refused version's number appears in the error text, e.g. 6 gives "unsupported profile
    // schema version 6".
    EXPECT_EQ(read.error(), PackageError::invalid("unsupported profile schema version " +
                                                  std::to_string(version)));
  }
  capnp::MallocMessageBuilder null_root;
  // A null root reads its version as 0, so it is refused with the same message as an explicit 0.
  null_root.getRoot<capnp::AnyPointer>();
  const Result<ProfileReport> read = ProfileReport::read(serialize(null_root));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), PackageError::invalid("unsupported profile schema version 0"));
}

}  // namespace
}  // namespace quarn_package::oracle

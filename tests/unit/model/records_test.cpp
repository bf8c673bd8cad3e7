// Records as plain values: defaults, equality, deep copies and the debug text form.
#include <gtest/gtest.h>

#include "support/examples.hpp"
#include "support/text_of.hpp"

namespace quarn_package {
namespace {

using testing::text_of;

TEST(Records, ApplicationDefault) {
  // A default Application carries compiler_version "0.1.0" and empty collections, and its
  // validate() fails because it has no tiles.
  const Application app;
  EXPECT_EQ(app.compiler_version, "0.1.0");
  EXPECT_TRUE(app.tiles.empty() && app.inputs.empty() && app.outputs.empty() &&
              app.weights.empty() && app.entry_points.empty() && app.device_config_writes.empty() &&
              app.profile_tiles.empty() && app.debug_symbols.empty() && app.debug_regions.empty());
  EXPECT_EQ(app.host_exchange, (HostExchange{0, 0, 0, {}, {}, {}}));
  EXPECT_EQ(app.validate().error(), PackageError::invalid("application has no tiles"));
}

TEST(Records, EqualityComparesEveryFieldInOrder) {
  const Application base = testing::full_application();
  // Six copies of the full application, each changed in one field. Every copy must compare unequal
  // to the base.
  std::vector<Application> different(6, base);
  different[0].compiler_version = "0.1.1";
  // Pages are compared as an ordered list, so the same two pages in swapped order make the
  // applications differ.
  different[1].host_exchange.pages = {{1, 8192}, {0, 4096}};  // swapped order
  different[2].tiles[0].segments[0].data.push_back(0);
  different[3].profile_tiles[0].steps[0].exchange_activities[1].kind = ExchangeActivityKind::Send;
  different[4].debug_regions[0].name += " ";
  different[5].host_exchange.calls[0].invocations = 0;  // held and compared, not refused
  for (std::size_t i = 0; i < different.size(); ++i) EXPECT_NE(different[i], base) << i;
  // A second call to full_application equals the base, so the example builder gives the same value
  // every time.
  EXPECT_EQ(testing::full_application(), base);
}

TEST(Records, CopiesAreDeep) {
  const Application original = testing::full_application();
  Application copy = original;
  EXPECT_EQ(copy, original);
  // Changing a byte and a string in the copy leaves the original's values as they were, so nested
  // vectors and strings are copied by value.
  copy.tiles[0].segments[0].data[0] = 0xFF;
  copy.profile_tiles[0].steps[0].metadata[0].value = "changed";
  EXPECT_EQ(original.tiles[0].segments[0].data[0], 1);
  EXPECT_EQ(original.profile_tiles[0].steps[0].metadata[0].value, "OperatorKernel");
  EXPECT_NE(copy, original);
}

TEST(Records, EnumerationsHaveTheirNumbers) {
  // These checks pin the enumerators to fixed numbers, so reordering an enum declaration fails the
  // test.
  EXPECT_EQ(static_cast<int>(ProfileStepKind::Exchange), 0);
  EXPECT_EQ(static_cast<int>(ProfileStepKind::Idle), 3);
  EXPECT_EQ(static_cast<int>(ExchangeActivityKind::PartnerBusy), 2);
  EXPECT_NE(ProfileStepKind::Compute, ProfileStepKind::Synchronization);
}

TEST(Records, DebugTextNamesEveryFieldInOrder) {
  const Application app = testing::minimal_application();
  // Debug text gives numbers in decimal (311296 is 0x4c000), fields in declaration order, byte
  // vectors as lists, and nested records in full.
  EXPECT_EQ(text_of(app.tiles[0].segments[0]),
            "Segment{address: 311296, memory_size: 8, data: [1, 2, 3, 4], flags: 5}");
  EXPECT_EQ(text_of(app.tiles[0]),
            "TileImage{physical_tile: 0, entry_point: 311296, command_address: 311552, "
            "diagnostic_address: 311808, segments: [Segment{address: 311296, memory_size: 8, "
            "data: [1, 2, 3, 4], flags: 5}]}");
  EXPECT_EQ(text_of(ProfileStepKind::Idle), "ProfileStepKind::Idle");
  // Strings are quoted, an embedded quote is escaped with a backslash, and a control character is
  // written as \x followed by two hex digits.
  EXPECT_EQ(text_of(ProfileMetadata{"a\"b", "\n"}),
            R"(ProfileMetadata{name: "a\"b", value: "\x0a"})");
  // rfind from position 0 checks only a prefix, since the full text of the large example is not
  // compared.
  EXPECT_EQ(
      text_of(testing::full_application()).rfind("Application{compiler_version: \"0.1.0\"", 0), 0u);
}

}  // namespace
}  // namespace quarn_package

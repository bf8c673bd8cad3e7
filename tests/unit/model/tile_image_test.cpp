/*
 * Tests Application::tile_image, which rebuilds one tile's memory image from its segments. The
 * image spans from the lowest segment address to the highest segment end; it starts zeroed, and
 * each segment's data is copied at its offset in list order. The table cases cover ordering, empty
 * and nested segments, overlaps and addresses near 2^32. The failure cases check the exact Invalid
 * texts for unknown tiles, tiles with no segments, and segments a validated application could not
 * hold. A fixture captures trace events, so each test can check that a success emits exactly one
 * event with the tile, base and size, and that a failure emits none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <quarn_package/package.hpp>

#include "support/examples.hpp"
#include "support/log_capture.hpp"

namespace quarn_package {
namespace {

using testing::full_application;
using testing::minimal_application;
using Bytes = std::vector<std::uint8_t>;

using testing::CapturedEvent;

// Captures trace events for the test; the capture removes its sink afterwards, also when a
// check fails.
class TileImageTrace : public ::testing::Test {
 protected:
  // Returns a copy of what the current capture has collected so far.
  std::vector<CapturedEvent> events() const { return capture_->events(); }
  // Built in place at Trace level with the fixture, so it is live for the whole test. Calling
  // emplace destroys the old capture and starts a new one at the given level.
  std::optional<testing::LogCapture> capture_{std::in_place, log::Level::Trace};
};

// Turns a result into one text that can be compared with an expected message: "an image" on
// success, otherwise the Invalid message.
std::string error_message(const Result<Bytes>& result) {
  if (result) return "an image";
  const auto* invalid = std::get_if<PackageError::Invalid>(&result.error().detail());
  if (invalid == nullptr) return "an error other than Invalid";
  return invalid->message;
}

using testing::segment;
using testing::tile;

// The minimal application with tile 0's segments replaced. The tile keeps id 0, the id that
// tile_image(0) asks for below.
Application one_tile(std::vector<Segment> segments) {
  Application app = minimal_application();
  app.tiles[0].segments = std::move(segments);
  return app;
}

struct ImageCase {
  std::string_view name;
  std::vector<Segment> segments;
  Bytes expected;
};

TEST(TileImage, ReconstructsSegments) {
  // Worked trace of "higher segment listed first": the base is the lowest start, 0x4c000, and the
  // end is the highest end, 0x4c010+4 = 0x4c014, giving 20 bytes. 0xAA and 0xBB land at offset
  // 0x10 = 16. In "outside the window", the base is 0xfffffff7 and the end is 0xffffffff, so the
  // image is 8 bytes and the first segment sits at offset 4.
  const ImageCase kCases[] = {
      {"worked segment", {segment(0x4c000, 8, {1, 2, 3, 4}, 5)}, {1, 2, 3, 4, 0, 0, 0, 0}},
      {"flags play no part",
       {segment(0x4c000, 8, {1, 2, 3, 4}, 0xFFFFFFFF)},
       {1, 2, 3, 4, 0, 0, 0, 0}},
      {"higher segment listed first",
       {segment(0x4c010, 4, {0xAA, 0xBB}), segment(0x4c000, 8, {1, 2, 3, 4})},
       {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0, 0}},
      {"lower segment listed first",
       {segment(0x4c000, 8, {1, 2, 3, 4}), segment(0x4c010, 4, {0xAA, 0xBB})},
       {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0, 0}},
      {"empty segment sets the base",
       {segment(0x4c000, 0), segment(0x4c008, 4, {1, 2, 3, 4})},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      {"only an empty segment", {segment(0x4c000, 0)}, {}},
      {"empty segment past the end sets the size",
       {segment(0x4c000, 2, {7}), segment(0x4c006, 0)},
       {7, 0, 0, 0, 0, 0}},
      {"a segment inside another sets neither base nor size",
       {segment(0x4c000, 6, {1}), segment(0x4c002, 2, {9})},
       {1, 0, 9, 0, 0, 0}},
      {"later segment overwrites an earlier one",
       {segment(0x4c000, 4, {1, 2, 3, 4}), segment(0x4c002, 4, {8, 9})},
       {1, 2, 8, 9, 0, 0}},
      {"zero tail of a later segment does not clear earlier data",
       {segment(0x4c000, 4, {1, 2, 3, 4}), segment(0x4c000, 4, {8})},
       {8, 2, 3, 4}},
      {"outside the window the arithmetic still holds",
       {segment(0xfffffffb, 4, {1, 2, 3, 4}), segment(0xfffffff7, 2, {5})},
       {5, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const ImageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh application, so no case can see another's segments.
    const auto image = one_tile(c.segments).tile_image(0);
    ASSERT_TRUE(image.has_value()) << error_message(image);
    EXPECT_EQ(*image, c.expected);
  }
}

TEST(TileImage, PicksTheRequestedTile) {
  Application app = minimal_application();
  // Tile 9 is placed before tile 0, so the lookup must go by id and not by position.
  app.tiles.insert(app.tiles.begin(), tile(9, {segment(0x50000, 2, {9, 9})}));
  // Ids are unique in a valid application; otherwise the first tile in the list wins.
  app.tiles.push_back(tile(0, {segment(0x4c000, 1)}));
  EXPECT_EQ(app.tile_image(9), (Bytes{9, 9}));
  // Tile 0 still gives the minimal application's image, not the one-byte image of the duplicate
  // tile 0 appended after it.
  EXPECT_EQ(app.tile_image(0), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(TileImage, LargestImageOfTheWindow) {
  // The image runs from the window start to kTileMemoryEnd, so its size is exactly
  // kTileMemorySize.
  const Application app =
      one_tile({segment(0x4c000, 4, {1, 2, 3, 4}), segment(kTileMemoryEnd - 2, 2, {5, 6})});
  const auto image = app.tile_image(0);
  ASSERT_TRUE(image.has_value()) << error_message(image);
  ASSERT_EQ(image->size(), kTileMemorySize);
  // The first five bytes are the first segment's data followed by zero fill. The last three are
  // zero fill followed by the second segment's two bytes.
  EXPECT_EQ((Bytes(image->begin(), image->begin() + 5)), (Bytes{1, 2, 3, 4, 0}));
  EXPECT_EQ((Bytes(image->end() - 3, image->end())), (Bytes{0, 5, 6}));
}

// The image is the same after a write and read back as it was for the application in memory.
TEST(TileImage, FullApplicationAfterReadingBack) {
  Bytes package;
  ASSERT_TRUE(full_application().write(package).has_value());
  const auto read = Application::read(package);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->tile_image(0), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
}

struct FailureCase {
  std::string_view name;
  // A captureless lambda converts to this function pointer, which keeps the table a constexpr
  // array.
  Application (*build)();
  std::uint32_t tile;
  std::string_view expected;
};

// Every failure leaves no image and emits no event.
TEST_F(TileImageTrace, FailuresEmitNothing) {
  static constexpr FailureCase kCases[] = {
      {"unknown tile", [] { return full_application(); }, 1, "unknown tile 1"},
      {"unknown tile of the largest id", [] { return full_application(); }, 0xFFFFFFFF,
       "unknown tile 4294967295"},
      {"tile without segments", [] { return one_tile({}); }, 0, "tile has no loadable segments"},
      // Outside the contract: a hand-built application whose segments a validated one
      // could never hold. The image must not be read or written out of bounds.
      {"data longer than memory size",
       [] {
         // The second segment has a memory size of 2 but holds three bytes of data. The first
         // segment is valid, so the failure comes from the second.
         return one_tile({segment(0x4c000, 8, {1}), segment(0x4c008, 2, {1, 2, 3})});
       },
       0, "segment on tile 0 at 0x4c008 holds more data than its memory size"},
      {"data with no memory at all", [] { return one_tile({segment(0x4c000, 0, {1})}); }, 0,
       "segment on tile 0 at 0x4c000 holds more data than its memory size"},
      {"end beyond 32 bits",
       [] {
         // 0xfffffff0 + 0x20 = 0x1'0000'0010, which does not fit in 32 bits. The tile is
         // renumbered to 3 so the message shows the id that was asked for.
         Application app = one_tile({segment(0xfffffff0, 0x20)});
         app.tiles[0].physical_tile = 3;
         return app;
       },
       3, "segment on tile 3 at 0xfffffff0 ends beyond the 32-bit address space"},
      {"end exactly 2^32",
       [] {
         // 0xfffffffc + 4 is exactly 2^32 and is refused just as a larger end would be. An end of
         // 0xffffffff would still be accepted.
         return one_tile({segment(0x4c000, 4), segment(0xfffffffc, 4, {1})});
       },
       0, "segment on tile 0 at 0xfffffffc ends beyond the 32-bit address space"},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto image = c.build().tile_image(c.tile);
    EXPECT_EQ(error_message(image), c.expected);
    EXPECT_TRUE(events().empty());
    // A new capture after each case, so one case's events cannot count against the next case's
    // check.
    capture_.emplace(log::Level::Trace);
  }
}

TEST_F(TileImageTrace, SuccessEmitsOneEvent) {
  // The minimal application has one segment of memory size 8 at 0x4c000, so the reported
  // image_bytes is 8 and load_base is 0x4c000.
  const auto image = minimal_application().tile_image(0);
  ASSERT_TRUE(image.has_value()) << error_message(image);
  const std::vector<CapturedEvent> events = this->events();
  ASSERT_EQ(events.size(), 1u);
  const CapturedEvent& event = events[0];
  EXPECT_EQ(event.level, log::Level::Trace);
  EXPECT_EQ(event.target, "quarn_package");
  EXPECT_EQ(event.message, "reconstructing tile image");
  using Field = std::pair<std::string, std::variant<std::uint64_t, std::string>>;
  // The fields come in a fixed order: tile, base as hex text, then size as a number.
  EXPECT_EQ(event.fields, (std::vector<Field>{{"physical_tile", std::uint64_t{0}},
                                              {"load_base", std::string("0x4c000")},
                                              {"image_bytes", std::uint64_t{8}}}));
}

TEST_F(TileImageTrace, EventNamesTheRequestedTileAndItsBase) {
  Application app = minimal_application();
  // The empty segment at 0xe0010 sets the base. The other segment ends at 0xe7ff0 + 0x10 =
  // 0xe8000, so image_bytes is 0xe8000 - 0xe0010 = 0x7ff0.
  app.tiles.push_back(tile(0xFFFFFFFF, {segment(0xe0010, 0), segment(0xe7ff0, 0x10)}));
  ASSERT_TRUE(app.tile_image(0xFFFFFFFF).has_value());
  const std::vector<CapturedEvent> events = this->events();
  ASSERT_EQ(events.size(), 1u);
  using Field = std::pair<std::string, std::variant<std::uint64_t, std::string>>;
  EXPECT_EQ(events[0].fields, (std::vector<Field>{{"physical_tile", std::uint64_t{0xFFFFFFFF}},
                                                  {"load_base", std::string("0xe0010")},
                                                  {"image_bytes", std::uint64_t{0x7ff0}}}));
}

TEST_F(TileImageTrace, EmptyImageIsStillReported) {
  ASSERT_TRUE(one_tile({segment(0x4c000, 0)}).tile_image(0).has_value());
  const std::vector<CapturedEvent> events = this->events();
  ASSERT_EQ(events.size(), 1u);
  // The third field, image_bytes, is zero for an image built only from an empty segment.
  EXPECT_EQ(std::get<std::uint64_t>(events[0].fields.at(2).second), 0u);
}

TEST_F(TileImageTrace, QuieterSinkGetsNoEvent) {
  // A Debug capture is quieter than Trace, so the tile image event is filtered out before it
  // reaches the sink.
  capture_.emplace(log::Level::Debug);
  ASSERT_TRUE(minimal_application().tile_image(0).has_value());
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace quarn_package

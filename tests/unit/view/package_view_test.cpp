// Package views: reading in place, tiles by id, images into caller memory. (That views
// agree with the readers on every input is the differential test's,
// tests/hardening/view_differential_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <quarn_package/package.hpp>

#include "support/examples.hpp"
#include "support/log_capture.hpp"
#include "support/written.hpp"

namespace quarn_package {
namespace {

using testing::full_application;
using testing::minimal_application;
using Bytes = std::vector<std::uint8_t>;

using testing::written;

// Returns only the message text, so a check compares the text and not the error's kind.
std::string message_of(const PackageError& error) { return error.message(); }

// True when `inner` lies within `outer`: the view handed out the caller's own bytes.
bool lies_within(const void* inner, std::size_t size, std::span<const std::uint8_t> outer) {
  const auto* p = static_cast<const std::uint8_t*>(inner);
  // Both ends must fall inside `outer`; a copy held elsewhere fails one of the comparisons.
  return p >= outer.data() && p + size <= outer.data() + outer.size();
}

// Opening checks the message once. Segment data and symbol names then come back as views into the
// caller's bytes rather than copies, and the records built from the view must equal what was
// written.
TEST(PackageView, ReadsInPlace) {
  const Bytes bytes = written(full_application());
  const auto view = PackageView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  // message_bytes covers the whole buffer, since nothing was written after the message.
  EXPECT_EQ(view->message_bytes(), bytes.size());
  EXPECT_EQ(view->compiler_version(), "0.1.0");
  ASSERT_EQ(view->tiles().size(), 1u);
  const SegmentView segment = view->tiles()[0].segments()[0];
  EXPECT_EQ(segment.address(), 0x4C000u);
  EXPECT_EQ(segment.flags(), 5u);
  EXPECT_TRUE(std::ranges::equal(segment.data(), Bytes{1, 2, 3, 4}));
  // The 4 data bytes are read where they lie in the caller's buffer.
  EXPECT_TRUE(lies_within(segment.data().data(), 4, bytes));
  const std::string_view symbol = view->debug_symbols()[0].name();
  EXPECT_EQ(symbol, "kernel");
  EXPECT_TRUE(lies_within(symbol.data(), symbol.size(), bytes));
  const HostCallView call = view->host_exchange().calls()[0];
  EXPECT_EQ(call.name(), "batched");
  EXPECT_EQ(call.invocations(), 1u);
  // to_vector copies the batch ends out into an ordinary vector.
  EXPECT_EQ(call.input_batch_ends().to_vector(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(call.inputs()[1].page_offset(), 4096u);
  const ProfileStepView step = view->profile_tiles()[0].steps()[0];
  EXPECT_EQ(step.kind(), ProfileStepKind::Compute);
  EXPECT_EQ(step.metadata()[0].value(), "OperatorKernel");
  EXPECT_EQ(step.exchange_activities()[1].kind(), ExchangeActivityKind::PartnerBusy);
  // to_record and to_application turn views back into owning records.
  EXPECT_EQ(step.to_record(), full_application().profile_tiles[0].steps[0]);
  EXPECT_EQ(view->to_application(), full_application());
}

// Indexing past a list's end returns defaults instead of failing: id 0, no segments, empty data,
// zero numbers and empty text.
TEST(PackageView, IndexingPastTheEndReadsDefaults) {
  const Bytes bytes = written(full_application());
  const auto view = PackageView::open(bytes);
  ASSERT_TRUE(view);
  const auto tiles = view->tiles();
  EXPECT_EQ(tiles[1].physical_tile(), 0u);
  EXPECT_TRUE(tiles[1].segments().empty());
  // Out-of-range indices at two levels still yield an empty span.
  EXPECT_EQ(tiles[7].segments()[3].data().size(), 0u);
  EXPECT_EQ(view->host_exchange().attach_order()[2], 0u);
  EXPECT_EQ(view->inputs()[0].name(), "");
}

// The copy is taken inside a scope whose view then ends; the copy is moved from and reset. The
// moved view still serves images, so each copy keeps the checked state on its own and needs only
// the caller's bytes.
TEST(PackageView, CopiesShareTheCheckedMessage) {
  const Bytes bytes = written(full_application());
  std::optional<PackageView> copy;
  {
    const auto view = PackageView::open(bytes);
    ASSERT_TRUE(view);
    copy = *view;
  }
  PackageView moved = std::move(*copy);
  copy.reset();
  // The image runs past the 4 data bytes to 8, zero-filled.
  EXPECT_EQ(moved.tile_image(0), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(moved.to_application(), full_application());
}

// Opening logs exactly two events, a start and an end. The end event carries the tile count and
// the compiler version.
TEST(PackageView, OpenEmitsTheReadersEvents) {
  const Bytes bytes = written(full_application());
  testing::LogCapture log;
  ASSERT_TRUE(PackageView::open(bytes));
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "reading application package");
  EXPECT_EQ(events[1].message, "application package read");
  EXPECT_EQ(events[1].number("tiles"), 1u);
  EXPECT_EQ(events[1].text("compiler"), "0.1.0");
}

using testing::segment;

// A named segment layout and the tile image it must produce.
struct IntoCase {
  std::string_view name;
  std::vector<Segment> segments;
  Bytes expected;
};

// Every byte of the destination is written: the caller's memory holds 0xA5 before.
TEST(PackageView, TileImagesIntoCallerMemory) {
  // The image spans from the lowest segment address to the highest segment end, zero-filled where
  // no data lies. In the gap case, 0x4c000 to 0x4c010 + 4 gives 20 bytes. Empty segments still
  // move the base or the end.
  const IntoCase kCases[] = {
      {"one segment with a zero tail",
       {segment(0x4c000, 8, {1, 2, 3, 4})},
       {1, 2, 3, 4, 0, 0, 0, 0}},
      {"a gap between segments listed out of order",
       {segment(0x4c010, 4, {0xAA, 0xBB}), segment(0x4c000, 8, {1, 2, 3, 4})},
       {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0, 0}},
      {"an empty segment sets the base",
       {segment(0x4c000, 0), segment(0x4c008, 4, {1, 2, 3, 4})},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      {"an empty segment past the end sets the size",
       {segment(0x4c000, 2, {7}), segment(0x4c006, 0)},
       {7, 0, 0, 0, 0, 0}},
      {"an empty segment inside another",
       {segment(0x4c000, 6, {1, 2, 3, 4, 5, 6}), segment(0x4c002, 0)},
       {1, 2, 3, 4, 5, 6}},
      {"only an empty segment", {segment(0x4c000, 0)}, {}},
      {"touching segments in reverse order",
       {segment(0x4c004, 4, {5, 6, 7, 8}), segment(0x4c000, 4, {1, 2})},
       {1, 2, 0, 0, 5, 6, 7, 8}},
  };
  for (const IntoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Application app = minimal_application();
    app.tiles[0].segments = c.segments;
    const Bytes bytes = written(app);
    const auto view = PackageView::open(bytes);
    ASSERT_TRUE(view) << view.error();
    EXPECT_EQ(view->image_size(0), c.expected.size());
    // The load base is the smallest segment address, whatever the order of the segments.
    EXPECT_EQ(view->load_base(0), std::ranges::min(c.segments, {}, &Segment::address).address);
    // Prefilling with 0xA5 makes any byte left unwritten show.
    Bytes destination(c.expected.size(), 0xA5);
    ASSERT_TRUE(view->tile_image_into(0, destination));
    EXPECT_EQ(destination, c.expected);
    // tile_image returns the same bytes in a new vector.
    EXPECT_EQ(view->tile_image(0), c.expected);
  }
}

TEST(PackageView, TileLookupsAndTheirErrors) {
  Application app = minimal_application();
  // Tile 9 exists but has no segments, so it is found while every image query on it fails.
  app.tiles.push_back(TileImage{.physical_tile = 9});  // no segments
  const Bytes bytes = written(app);
  const auto view = PackageView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  // `destination` is handed to every failing call and must still hold 0xA5 at the end.
  Bytes destination(8, 0xA5);
  const std::string unknown = "unknown tile 1";
  EXPECT_EQ(message_of(view->tile(1).error()), unknown);
  EXPECT_EQ(message_of(view->load_base(1).error()), unknown);
  EXPECT_EQ(message_of(view->image_size(1).error()), unknown);
  EXPECT_EQ(message_of(view->tile_image(1).error()), unknown);
  EXPECT_EQ(message_of(view->tile_image_into(1, destination).error()), unknown);
  const std::string no_segments = "tile has no loadable segments";
  EXPECT_EQ(view->tile(9)->physical_tile(), 9u);
  EXPECT_EQ(message_of(view->load_base(9).error()), no_segments);
  EXPECT_EQ(message_of(view->image_size(9).error()), no_segments);
  EXPECT_EQ(message_of(view->tile_image(9).error()), no_segments);
  EXPECT_EQ(message_of(view->tile_image_into(9, destination).error()), no_segments);
  // Tile 0's image is 8 bytes, so sizes 0, 7 and 9 are refused with a message naming both sizes.
  // The destination stays as it was.
  for (const std::size_t size : {0, 7, 9}) {
    Bytes wrong(size, 0xA5);
    const auto refused = view->tile_image_into(0, wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), PackageError::invalid("tile 0 has an image of 8 bytes, not the " +
                                                     std::to_string(size) + " of the destination"));
    EXPECT_EQ(wrong, Bytes(size, 0xA5));
  }
  EXPECT_EQ(destination, Bytes(8, 0xA5));
}

// Tiles found by id among thousands, in any order of ids.
TEST(PackageView, FindsEachOfManyTiles) {
  Application app;
  // 5000 ids are inserted in shuffled order, so the tiles are stored in no order of id.
  std::vector<std::uint32_t> ids(5000);
  std::iota(ids.begin(), ids.end(), 0u);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(3));
  for (const std::uint32_t id : ids) {
    // Ids are spread by multiplying by 7919, and addresses vary over 16 positions 8 bytes apart.
    // The first data byte is the id's low byte.
    app.tiles.push_back(TileImage{
        .physical_tile = id * 7919,
        .segments = {segment(0x4c000 + 8 * (id % 16), 8, {static_cast<std::uint8_t>(id), 1})}});
  }
  const Bytes bytes = written(app);
  const auto view = PackageView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  for (const TileImage& tile : app.tiles) {
    Bytes destination(8);
    ASSERT_TRUE(view->tile_image_into(tile.physical_tile, destination));
    // Each 8-byte image is the tile's two data bytes followed by six zeros.
    EXPECT_EQ(destination, (Bytes{tile.segments[0].data[0], 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(view->load_base(tile.physical_tile), tile.segments[0].address);
  }
  // 7919 * 5000 lies one step past the largest id, 4999 * 7919, and 1 falls between ids 0 and
  // 7919; neither is found.
  EXPECT_FALSE(view->tile(7919 * 5000));
  EXPECT_FALSE(view->tile(1));
}

TEST(PackageView, BindingSizesInPlace) {
  Application app = minimal_application();
  // The slices end at 8 + 4 = 12 and 0 + 8 = 8; 12 is also the shape.
  app.inputs = {{.name = "x",
                 .dtype = "u8",
                 .shape = {12},
                 .slices = {{.tile = 0, .tile_address = 0x4C000, .file_offset = 8, .size = 4},
                            {.tile = 0, .tile_address = 0x4C004, .file_offset = 0, .size = 8}}},
                {.name = "none", .dtype = "u8"}};
  const Bytes bytes = written(app);
  const auto view = PackageView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(binding_size(view->inputs()[0]), 12u);
  // A binding without slices has size 0.
  EXPECT_EQ(binding_size(view->inputs()[1]), 0u);
}

}  // namespace
}  // namespace quarn_package

/*
 * Tests Application::validate rule by rule. Each table of cases makes one change to the minimal or
 * the full example application and expects either "valid" or an exact Invalid message.
 * expect_outcomes also encodes every case without validating it. It then checks that
 * Application::read gives the same outcome and that package_disagreement returns an empty text, so
 * validation, reading and viewing agree on each case. FirstBrokenRuleWins breaks two rules at once
 * to fix the order in which rules are checked. The free helpers validate_host_batch_ends and
 * binding_size are tested directly with their own tables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <quarn_package/package.hpp>

#include "package/writer.hpp"
#include "support/examples.hpp"
#include "support/view_agreement.hpp"

namespace quarn_package {
namespace {

using testing::full_application;
using testing::minimal_application;

// What a check gave, as one comparable text: "valid", or the Invalid message.
std::string outcome(const Result<void>& result) {
  if (result) return "valid";
  // Errors of any kind other than Invalid become one fixed text, so they can never match an
  // expected message.
  const auto* invalid = std::get_if<PackageError::Invalid>(&result.error().detail());
  if (invalid == nullptr) return "an error other than Invalid";
  return invalid->message;
}

// One application of a table: its base with one change.
struct ValidateCase {
  std::string_view name;
  // A plain function pointer, so the captureless lambdas in the tables convert to it and each
  // table can be static constexpr.
  void (*change)(Application&);
  std::string_view expected;  // "valid" or the exact message
};

// `base` with `change` made to it.
Application mutated(Application base, void (*change)(Application&)) {
  // `base` is taken by value, so the caller's application stays unchanged and each case starts
  // from the same state.
  change(base);
  return base;
}

// Each case is also written as a package, as the writer would without validating it:
// the reader and a view refuse it, or accept it, alike.
void expect_outcomes(const Application& base, std::span<const ValidateCase> cases) {
  for (const ValidateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Application app = mutated(base, c.change);
    EXPECT_EQ(outcome(app.validate()), c.expected);
    std::vector<std::uint8_t> bytes;
    // encode_application writes without validating, so invalid applications reach the reader as
    // well. The assert only requires that encoding itself succeeds.
    ASSERT_TRUE(detail::encode_application(app, bytes));
    const Result<Application> read = Application::read(bytes);
    // A successful read becomes an empty Result<void>, which outcome turns into "valid", so one
    // expected text serves both validate and read.
    EXPECT_EQ(outcome(read ? Result<void>() : std::unexpected(read.error())), c.expected);
    EXPECT_EQ(testing::package_disagreement(bytes), "");
  }
}

// Gives the first tile `segments` and renumbers it to tile 7, so that messages show the
// tile id rather than a list position.
void set_tile_7(Application& app, std::vector<Segment> segments) {
  app.tiles[0].physical_tile = 7;
  app.tiles[0].segments = std::move(segments);
}

using testing::segment;
using testing::tile;

// A binding with empty dtype and shape; only its name and slices matter for these rules.
Binding binding(std::string name, std::vector<RegionSlice> slices = {}) {
  return Binding{std::move(name), "", {}, std::move(slices)};
}

// A binding slice at `tile_address` on `tile`; its file offset plays no part here.
RegionSlice placed(std::uint32_t tile, std::uint32_t tile_address, std::uint64_t size) {
  return RegionSlice{tile, tile_address, 0, size};
}

// Makes the inputs one binding "x" of one slice.
void set_input_slice(Application& app, RegionSlice slice) { app.inputs = {binding("x", {slice})}; }

// A binding slice seen from the host side only.
RegionSlice extent(std::uint64_t file_offset, std::uint64_t size) {
  // Tile and tile address stay fixed, and only the file offset and size vary, as binding_size
  // reads them.
  return RegionSlice{0, 0x4c000, file_offset, size};
}

TEST(Validate, WorkedApplicationsPass) {
  EXPECT_EQ(outcome(minimal_application().validate()), "valid");
  EXPECT_EQ(outcome(full_application().validate()), "valid");
}

TEST(Validate, DefaultApplicationHasNoTiles) {
  EXPECT_EQ(outcome(Application{}.validate()), "application has no tiles");
}

TEST(Validate, DeviceConfigWrites) {
  // Configuration write offsets must be multiples of four and all distinct, whatever values they
  // write. One message covers both faults, and {4, 1}, {4, 2} is a duplicate even though the
  // values differ.
  static constexpr ValidateCase kCases[] = {
      {"offsets 0 and 4",
       [](Application& app) {
         app.device_config_writes = {{0, 1}, {4, 2}};
       },
       "valid"},
      {"two writes at 4 with different values",
       [](Application& app) {
         app.device_config_writes = {{4, 1}, {4, 2}};
       },
       "unaligned or duplicate device configuration write"},
      {"unaligned offset 6",
       [](Application& app) {
         app.device_config_writes = {{6, 0}};
       },
       "unaligned or duplicate device configuration write"},
      {"duplicate after other offsets",
       [](Application& app) {
         // The repeated offset 8 is not adjacent to its copy, so repeats are found anywhere in the
         // list, not only between neighbours.
         app.device_config_writes = {{8, 0}, {0, 0}, {0x4018, 0}, {8, 0}};
       },
       "unaligned or duplicate device configuration write"},
  };
  expect_outcomes(minimal_application(), kCases);
}

TEST(Validate, Segments) {
  // As these cases show, a segment must lie within the window 0x4c000 to 0xe8000, end included,
  // and hold no more data than its memory size. An end that does not fit in 32 bits gets its own
  // message. The window rule applies to empty segments too: 0xe8000 passes and 0 fails.
  static constexpr ValidateCase kCases[] = {
      {"ends exactly at the window end",
       [](Application& app) { set_tile_7(app, {segment(0xe7ff8, 8)}); }, "valid"},
      {"data fills memory size exactly",
       [](Application& app) {
         set_tile_7(app, {segment(0x4c000, 4, {1, 2, 3, 4})});
       },
       "valid"},
      {"touching segments and an empty one between",
       [](Application& app) {
         // 0x4c000..0x4c008 and 0x4c008..0x4c010 touch but share no byte, and the empty segment at
         // 0x4c004 adds none, so neither counts as an overlap.
         set_tile_7(app, {segment(0x4c000, 8, {1}), segment(0x4c008, 8), segment(0x4c004, 0)});
       },
       "valid"},
      {"empty segment at the window end",
       [](Application& app) { set_tile_7(app, {segment(0xe8000, 0)}); }, "valid"},
      {"starts below the window",
       [](Application& app) {
         set_tile_7(app, {segment(0x4bffc, 8, {1, 2, 3, 4})});
       },
       "invalid segment on tile 7: address=0x4bffc end=0x4c004 memory_size=8 data_size=4"},
      {"ends past the window", [](Application& app) { set_tile_7(app, {segment(0xe7ffc, 8)}); },
       "invalid segment on tile 7: address=0xe7ffc end=0xe8004 memory_size=8 data_size=0"},
      {"empty segment below the window", [](Application& app) { set_tile_7(app, {segment(0, 0)}); },
       "invalid segment on tile 7: address=0x0 end=0x0 memory_size=0 data_size=0"},
      {"data longer than memory size",
       [](Application& app) {
         set_tile_7(app, {segment(0x4c000, 2, {1, 2, 3, 4})});
       },
       "invalid segment on tile 7: address=0x4c000 end=0x4c002 memory_size=2 data_size=4"},
      {"end beyond 32 bits", [](Application& app) { set_tile_7(app, {segment(0xfffffff0, 0x20)}); },
       "segment address overflow"},
      {"end exactly 2^32", [](Application& app) { set_tile_7(app, {segment(0xfffffff0, 0x10)}); },
       "segment address overflow"},
      {"end 2^32 - 1 is only outside the window",
       [](Application& app) { set_tile_7(app, {segment(0xfffffff0, 0xf)}); },
       "invalid segment on tile 7: address=0xfffffff0 end=0xffffffff memory_size=15 "
       "data_size=0"},
      {"second segment is the bad one",
       [](Application& app) {
         // The first segment is valid; the second holds 5 bytes of data in 4 of memory, and the
         // message names it by its own address.
         set_tile_7(app, {segment(0x4c000, 8), segment(0x4c010, 4, {1, 2, 3, 4, 5})});
       },
       "invalid segment on tile 7: address=0x4c010 end=0x4c014 memory_size=4 data_size=5"},
  };
  expect_outcomes(minimal_application(), kCases);
}

TEST(Validate, OverlappingSegments) {
  // Ranges are sorted by start and then by end, and the first sorted neighbours that overlap are
  // reported, lower range first, whatever the list order.
  static constexpr ValidateCase kCases[] = {
      {"a copy of the worked segment",
       [](Application& app) { app.tiles[0].segments.push_back(app.tiles[0].segments[0]); },
       "overlapping segments on tile 0: 0x4c000..0x4c008 and 0x4c000..0x4c008"},
      {"ranges are reported in address order",
       [](Application& app) {
         set_tile_7(app, {segment(0x4c010, 0x10), segment(0x4c000, 0x14)});
       },
       "overlapping segments on tile 7: 0x4c000..0x4c014 and 0x4c010..0x4c020"},
      {"equal starts are ordered by end",
       [](Application& app) {
         set_tile_7(app, {segment(0x4c000, 0x10), segment(0x4c000, 8)});
       },
       "overlapping segments on tile 7: 0x4c000..0x4c008 and 0x4c000..0x4c010"},
      {"first overlapping neighbours in sorted order",
       [](Application& app) {
         // Sorted, the ranges are 0x4c000..0x4c020, 0x4c010..0x4c030, 0x4c100..0x4c110 and
         // 0x4c108..0x4c118. Two pairs overlap, and the first pair is the one reported.
         set_tile_7(app, {segment(0x4c100, 0x10), segment(0x4c108, 0x10), segment(0x4c000, 0x20),
                          segment(0x4c010, 0x20)});
       },
       "overlapping segments on tile 7: 0x4c000..0x4c020 and 0x4c010..0x4c030"},
      {"a range inside a larger one that is not its list neighbour",
       [](Application& app) {
         // After sorting, the range at 0x4c080 sits right after 0x4c000..0x4c100, so the nested
         // pair is found even though the two are not neighbours in the list.
         set_tile_7(app, {segment(0x4c000, 0x100), segment(0x4c200, 8), segment(0x4c080, 8)});
       },
       "overlapping segments on tile 7: 0x4c000..0x4c100 and 0x4c080..0x4c088"},
      {"an empty segment inside another never overlaps",
       [](Application& app) {
         set_tile_7(app, {segment(0x4c000, 0x10), segment(0x4c008, 0)});
       },
       "valid"},
      {"segments of different tiles never overlap",
       [](Application& app) {
         // The copy has the same segments at the same addresses but a different tile id, and
         // overlaps are only sought within one tile.
         app.tiles.push_back(app.tiles[0]);
         app.tiles[1].physical_tile = 1;
       },
       "valid"},
  };
  expect_outcomes(minimal_application(), kCases);
}

TEST(Validate, DuplicatePhysicalTile) {
  Application app = minimal_application();
  // Both tiles get id 3, so the message shows the duplicated id rather than a position.
  app.tiles[0].physical_tile = 3;
  app.tiles.push_back(app.tiles[0]);
  app.tiles[1].segments = {segment(0, 8)};  // would be refused, but is never looked at
  EXPECT_EQ(outcome(app.validate()), "duplicate physical tile 3");
}

// The minimal application with a second tile, 5.
Application with_tile_5() {
  return mutated(minimal_application(),
                 [](Application& app) { app.tiles.push_back(tile(5, {segment(0x4c000, 4)})); });
}

// Builds steps that are value-initialized apart from their local_index.
std::vector<ProfileStep> steps_numbered(std::vector<std::uint32_t> local_indices) {
  std::vector<ProfileStep> steps;
  for (const std::uint32_t index : local_indices) {
    ProfileStep step{};
    step.local_index = index;
    steps.push_back(step);
  }
  return steps;
}

TEST(Validate, ProfilePlans) {
  // Each plan must name an existing tile, no tile may have two plans, and local indices must run
  // 0, 1, 2 and so on. Plans may come in any tile order and may have no steps.
  static constexpr ValidateCase kCases[] = {
      {"plans out of tile order, one without steps",
       [](Application& app) {
         app.profile_tiles = {{5, steps_numbered({0, 1, 2})}, {0, {}}};
       },
       "valid"},
      {"steps 0, 2",
       [](Application& app) {
         app.profile_tiles = {{0, steps_numbered({0, 2})}};
       },
       "invalid tile profile plan"},
      {"first step not 0",
       [](Application& app) {
         app.profile_tiles = {{0, steps_numbered({1})}};
       },
       "invalid tile profile plan"},
      {"plan for a missing tile",
       [](Application& app) {
         app.profile_tiles = {{1, {}}};
       },
       "invalid tile profile plan"},
      {"second plan for one tile",
       [](Application& app) {
         app.profile_tiles = {{5, {}}, {0, {}}, {5, {}}};
       },
       "invalid tile profile plan"},
  };
  expect_outcomes(with_tile_5(), kCases);
}

TEST(Validate, DebugMap) {
  // Symbol names must be non-empty but may repeat. A region needs a name, a non-zero size, an end
  // that fits in 32 bits (0xfffffff0 + 0xf passes, + 0x10 fails) and either kNoTile or an existing
  // tile. The tile window does not apply to regions.
  static constexpr ValidateCase kCases[] = {
      {"region on no tile",
       [](Application& app) {
         app.debug_regions = {{kNoTile, 0x4c000, 8, "linked executable"}};
       },
       "valid"},
      {"region on tile 0 outside the window",
       [](Application& app) {
         app.debug_regions = {{0, 0x10, 8, "low"}};
       },
       "valid"},
      {"region ending at 2^32 - 1",
       [](Application& app) {
         app.debug_regions = {{0, 0xfffffff0, 0xf, "top"}};
       },
       "valid"},
      {"repeated symbol names",
       [](Application& app) {
         app.debug_symbols = {{"kernel", 0}, {"kernel", 4}};
       },
       "valid"},
      {"symbol without name",
       [](Application& app) {
         app.debug_symbols = {{"kernel", 0}, {"", 4}};
       },
       "invalid package debug map"},
      {"region of size 0",
       [](Application& app) {
         app.debug_regions = {{kNoTile, 0x4c000, 0, "linked executable"}};
       },
       "invalid package debug map"},
      {"region without name",
       [](Application& app) {
         app.debug_regions = {{kNoTile, 0x4c000, 8, ""}};
       },
       "invalid package debug map"},
      {"region ending at 2^32",
       [](Application& app) {
         app.debug_regions = {{0, 0xfffffff0, 0x10, "top"}};
       },
       "invalid package debug map"},
      {"region on a missing tile",
       [](Application& app) {
         app.debug_regions = {{1, 0x4c000, 8, "elsewhere"}};
       },
       "invalid package debug map"},
  };
  expect_outcomes(minimal_application(), kCases);
}

TEST(Validate, Bindings) {
  // Binding names must be non-empty and unique across inputs, outputs and weights together. Each
  // slice must have a size that fits in 32 bits, an end that does not overflow 32 bits, and a
  // place inside the window of an existing tile. 0x4c000 + 0x9c000 = 0xe8000 covers the whole
  // window, and one more byte fails.
  static constexpr ValidateCase kCases[] = {
      {"slice over the whole window",
       [](Application& app) { set_input_slice(app, placed(0, 0x4c000, 0x9c000)); }, "valid"},
      {"bindings without slices in every list",
       [](Application& app) {
         app.inputs = {binding("a")};
         app.outputs = {binding("b")};
         app.weights = {binding("c")};
       },
       "valid"},
      {"input and output both named x",
       [](Application& app) {
         app.inputs = {binding("x")};
         app.outputs = {binding("x")};
       },
       "empty or duplicate binding x"},
      {"input and weight both named w",
       [](Application& app) {
         app.inputs = {binding("w")};
         app.weights = {binding("v"), binding("w")};
       },
       "empty or duplicate binding w"},
      {"empty name", [](Application& app) { app.outputs = {binding("")}; },
       "empty or duplicate binding "},
      {"slice larger than 32 bits",
       [](Application& app) { set_input_slice(app, placed(0, 0x4c000, 0x100000000)); },
       "binding x slice is too large"},
      {"slice one byte past the window",
       [](Application& app) { set_input_slice(app, placed(0, 0x4c000, 0x9c001)); },
       "binding x references invalid tile memory"},
      {"slice below the window",
       [](Application& app) { set_input_slice(app, placed(0, 0x4bfff, 1)); },
       "binding x references invalid tile memory"},
      {"slice on a missing tile",
       [](Application& app) { set_input_slice(app, placed(1, 0x4c000, 4)); },
       "binding x references invalid tile memory"},
      {"slice end beyond 32 bits",
       [](Application& app) { set_input_slice(app, placed(0, 0xfffffff0, 0x20)); },
       "binding address overflow"},
      {"bad slice of a weight",
       [](Application& app) {
         // The first slice is valid and the second lies below the window; the message names the
         // binding, not the slice.
         app.weights = {binding("w", {placed(0, 0x4c000, 4), placed(0, 0x10, 4)})};
       },
       "binding w references invalid tile memory"},
  };
  expect_outcomes(minimal_application(), kCases);
}

// Changes to the fully populated application: pages 0 (4096 bytes) and 1 (8192 bytes) and
// one call "batched" with two input slices and one output slice on page 1.
TEST(Validate, HostPageTableAndCommandWord) {
  static constexpr ValidateCase kCases[] = {
      {"attach order shorter and repeating",
       [](Application& app) {
         // The attach order may be shorter than the page list and may repeat a page, but each
         // entry must name an existing page, and page indices must be distinct.
         app.host_exchange.attach_order = {1, 1};
       },
       "valid"},
      {"two pages with index 0", [](Application& app) { app.host_exchange.pages[1].index = 0; },
       "invalid host page table"},
      {"attach order names no page",
       [](Application& app) {
         app.host_exchange.attach_order = {0, 1, 2};
       },
       "invalid host page table"},
      {"command word ends at the page end",
       [](Application& app) { app.host_exchange.command_offset = 4096 - 4; }, "valid"},
      {"command word one byte past the page end",
       [](Application& app) { app.host_exchange.command_offset = 4096 - 3; },
       "invalid host startup protocol"},
      {"command page names no page", [](Application& app) { app.host_exchange.command_page = 2; },
       "invalid host startup protocol"},
      {"command offset near 2^64",
       [](Application& app) { app.host_exchange.command_offset = 0xFFFFFFFFFFFFFFFE; },
       "invalid host startup protocol"},
      {"without calls the command word is not examined",
       [](Application& app) {
         // With no calls, neither the command page nor the command offset is checked, so values
         // that would fail elsewhere pass.
         app.host_exchange.calls.clear();
         app.host_exchange.command_page = 9;
         app.host_exchange.command_offset = 0xFFFFFFFFFFFFFFFE;
       },
       "valid"},
  };
  expect_outcomes(full_application(), kCases);
}

TEST(Validate, HostCalls) {
  // A call needs at least one invocation. Its batch ends must cover all of its input and output
  // slices. Each slice must lie on an existing page and end within it: page 1 is 8192 bytes, so an
  // output of 8192 bytes passes and 8193 fails.
  static constexpr ValidateCase kCases[] = {
      {"no invocations", [](Application& app) { app.host_exchange.calls[0].invocations = 0; },
       "host call batched has no invocations"},
      {"input slices without batches",
       [](Application& app) { app.host_exchange.calls[0].input_batch_ends.clear(); },
       "host call batched input batches cover 0 of 2 slices"},
      {"output boundary past the slices",
       [](Application& app) { app.host_exchange.calls[0].output_batch_ends = {2}; },
       "host call batched has invalid output batch boundary 2"},
      {"slice ends at the page end",
       [](Application& app) { app.host_exchange.calls[0].outputs[0].size = 8192; }, "valid"},
      {"slice one byte past the page end",
       [](Application& app) { app.host_exchange.calls[0].outputs[0].size = 8193; },
       "host call batched exceeds page bounds"},
      {"slice end beyond 64 bits",
       [](Application& app) {
         // 0xFFFFFFFFFFFFFFFF + 2 would wrap to 1. The slice is still refused as exceeding the
         // page, so the end is computed without wrapping.
         app.host_exchange.calls[0].inputs[1].page_offset = 0xFFFFFFFFFFFFFFFF;
         app.host_exchange.calls[0].inputs[1].size = 2;
       },
       "host call batched exceeds page bounds"},
      {"slice on a missing page",
       [](Application& app) { app.host_exchange.calls[0].outputs[0].page = 7; },
       "host call batched references missing page"},
      {"a second call with the fault, names need not be unique",
       [](Application& app) {
         // Calls 1 and 2 are copies named "batched", and call 2 is renamed and given a missing
         // page. The error names "second", so calls are checked in order and a repeated name is
         // accepted.
         app.host_exchange.calls.push_back(app.host_exchange.calls[0]);
         app.host_exchange.calls.push_back(app.host_exchange.calls[0]);
         app.host_exchange.calls[2].name = "second";
         app.host_exchange.calls[2].inputs[0].page = 3;
       },
       "host call second references missing page"},
      {"a call with no slices and no batches",
       [](Application& app) { app.host_exchange.calls.emplace_back().invocations = 1; }, "valid"},
  };
  expect_outcomes(full_application(), kCases);
}

// Each case breaks two rules; the one that comes first in the order of the checks is
// the one reported.
TEST(Validate, FirstBrokenRuleWins) {
  // These cases fix the order of checks. Tiles must exist, then config writes, then tiles, then
  // segments tile by tile, then profile plans, the debug map, bindings, the page table and the
  // command word. Host calls come last, checked in this order: invocations, input batches, output
  // batches, input slices, then output slices.
  static constexpr ValidateCase kCases[] = {
      {"no tiles before config writes",
       [](Application& app) {
         app.tiles.clear();
         app.device_config_writes = {{6, 0}};
       },
       "application has no tiles"},
      {"config writes before tiles",
       [](Application& app) {
         app.device_config_writes = {{6, 0}};
         // The appended copy of tile 0 gives a duplicate id, but the unaligned config write is
         // reported first.
         app.tiles.push_back(app.tiles[0]);
       },
       "unaligned or duplicate device configuration write"},
      {"a later bad segment before the overlap of earlier ones",
       [](Application& app) {
         // The two copies overlap, but the third segment's one byte of data exceeds its zero
         // memory size and that is reported, so every segment's bounds on a tile are checked
         // before overlaps.
         set_tile_7(app, {segment(0x4c000, 8), segment(0x4c000, 8), segment(0x4c010, 0, {1})});
       },
       "invalid segment on tile 7: address=0x4c010 end=0x4c010 memory_size=0 data_size=1"},
      {"overlap on one tile before a bad segment on the next",
       [](Application& app) {
         set_tile_7(app, {segment(0x4c000, 8), segment(0x4c004, 8)});
         // Tile 8's segment at 0 lies below the window, but tile 7 is checked completely first,
         // overlaps included.
         app.tiles.push_back(tile(8, {segment(0, 8)}));
       },
       "overlapping segments on tile 7: 0x4c000..0x4c008 and 0x4c004..0x4c00c"},
      {"segments before profile plans",
       [](Application& app) {
         app.tiles[0].segments[0].memory_size = 2;
         // The profile plan is moved to tile 4, which does not exist.
         app.profile_tiles[0].physical_tile = 4;
       },
       "invalid segment on tile 0: address=0x4c000 end=0x4c002 memory_size=2 data_size=4"},
      {"profile plans before the debug map",
       [](Application& app) {
         app.profile_tiles[0].steps[0].local_index = 1;
         app.debug_symbols[0].name.clear();
       },
       "invalid tile profile plan"},
      {"debug map before bindings",
       [](Application& app) {
         app.debug_regions[0].size = 0;
         app.inputs = {binding("")};
       },
       "invalid package debug map"},
      {"a binding's slices before the next binding's name",
       [](Application& app) {
         // The input's slice names the missing tile 2, and a weight repeats the name x. The
         // input's slices are checked before the weights' names are compared.
         set_input_slice(app, placed(2, 0x4c000, 4));
         app.weights = {binding("x")};
       },
       "binding x references invalid tile memory"},
      {"slice size before address overflow and tile",
       [](Application& app) { set_input_slice(app, placed(2, 0xfffffff0, 0x100000000)); },
       "binding x slice is too large"},
      {"address overflow before tile",
       [](Application& app) { set_input_slice(app, placed(2, 0xfffffff0, 0x20)); },
       "binding address overflow"},
      {"bindings before the page table",
       [](Application& app) {
         app.outputs = {binding("y", {placed(0, 0, 4)})};
         // The attach order entry 5 names no page, but the output's slice at address 0 lies below
         // the window and is reported first.
         app.host_exchange.attach_order.push_back(5);
       },
       "binding y references invalid tile memory"},
      {"page table before command word",
       [](Application& app) {
         app.host_exchange.pages[1].index = 0;
         // After two pages share index 0, command page 1 may name no page either. The page table
         // is checked first.
         app.host_exchange.command_page = 1;
       },
       "invalid host page table"},
      {"command word before host calls",
       [](Application& app) {
         // Offset 4096 puts the command word past the end of the 4096-byte page.
         app.host_exchange.command_offset = 4096;
         app.host_exchange.calls[0].invocations = 0;
       },
       "invalid host startup protocol"},
      {"invocations before batches",
       [](Application& app) {
         app.host_exchange.calls[0].invocations = 0;
         // Boundary 0 is invalid, but zero invocations are reported first.
         app.host_exchange.calls[0].input_batch_ends = {0};
       },
       "host call batched has no invocations"},
      {"input batches before output batches",
       [](Application& app) {
         // The input ends cover 1 of 2 slices, and the empty output ends would cover 0 of 1. The
         // inputs are reported first.
         app.host_exchange.calls[0].input_batch_ends = {1};
         app.host_exchange.calls[0].output_batch_ends = {};
       },
       "host call batched input batches cover 1 of 2 slices"},
      {"batches before slices",
       [](Application& app) {
         // The repeated output boundary 1 is invalid, and an input slice also names the missing
         // page 9. The batch ends are checked before any slice.
         app.host_exchange.calls[0].output_batch_ends = {1, 1};
         app.host_exchange.calls[0].inputs[0].page = 9;
       },
       "host call batched has invalid output batch boundary 1"},
      {"input slices before output slices",
       [](Application& app) {
         // The output slice names the missing page 9, while the input slice grows to 8192 bytes
         // and no longer fits page 1. The inputs are checked first.
         app.host_exchange.calls[0].outputs[0].page = 9;
         app.host_exchange.calls[0].inputs[1].size = 8192;
       },
       "host call batched exceeds page bounds"},
  };
  expect_outcomes(full_application(), kCases);
}

struct BatchCase {
  std::string_view name;
  std::string_view call;
  std::string_view direction;
  std::vector<std::uint32_t> ends;
  std::uint64_t slice_count;
  std::string_view expected;
};

// Batch ends must strictly increase, each from 1 up to the slice count, and the last must equal
// the slice count. Empty ends pass only when there are no slices. An out-of-range or
// non-increasing end is named as an invalid boundary; a short last end is reported as coverage.
// The call name and direction appear in the message unchanged.
TEST(ValidateHostBatchEnds, Boundaries) {
  const BatchCase kCases[] = {
      {"no ends, one input slice",
       "explicit-batches",
       "input",
       {},
       1,
       "host call explicit-batches input batches cover 0 of 1 slices"},
      {"no ends, one output slice",
       "explicit-batches",
       "output",
       {},
       1,
       "host call explicit-batches output batches cover 0 of 1 slices"},
      {"no ends, no slices", "explicit-batches", "input", {}, 0, "valid"},
      {"1, 3 of 3", "batched", "input", {1, 3}, 3, "valid"},
      {"one batch of all", "batched", "input", {3}, 3, "valid"},
      {"one batch per slice", "batched", "input", {1, 2, 3}, 3, "valid"},
      {"first boundary 0",
       "batched",
       "input",
       {0},
       3,
       "host call batched has invalid input batch boundary 0"},
      {"repeated boundary",
       "batched",
       "input",
       {2, 2},
       3,
       "host call batched has invalid input batch boundary 2"},
      {"decreasing boundary",
       "batched",
       "output",
       {2, 1, 3},
       3,
       "host call batched has invalid output batch boundary 1"},
      {"boundary past the slices",
       "batched",
       "input",
       {4},
       3,
       "host call batched has invalid input batch boundary 4"},
      {"last boundary short",
       "batched",
       "input",
       {1, 2},
       3,
       "host call batched input batches cover 2 of 3 slices"},
      {"boundary where there are no slices",
       "batched",
       "output",
       {1},
       0,
       "host call batched has invalid output batch boundary 1"},
      {"largest boundary", "big", "input", {0xFFFFFFFF}, 0xFFFFFFFF, "valid"},
      {"slice count beyond 32 bits",
       "big",
       "input",
       {0xFFFFFFFF},
       0x100000000,
       "host call big input batches cover 4294967295 of 4294967296 slices"},
      {"direction text is used unchanged",
       "",
       "sideways",
       {},
       2,
       "host call  sideways batches cover 0 of 2 slices"},
  };
  for (const BatchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The call is value-initialized and only its name is set, so the ends and the count passed to
    // the function are all that is checked.
    HostCall call{};
    call.name = c.call;
    EXPECT_EQ(outcome(validate_host_batch_ends(call, c.direction, c.ends, c.slice_count)),
              c.expected);
  }
}

struct SizeCase {
  std::string_view name;
  std::vector<RegionSlice> slices;
  std::uint64_t expected;
};

TEST(BindingSize, LargestSliceEnd) {
  // binding_size is the largest file_offset + size over all slices, and 0 when there are none.
  // Slices may overlap or leave gaps, and an empty slice still counts its offset. For example {64,
  // 8} and {0, 16} give 72. A sum past 2^64 - 1 saturates instead of wrapping, and
  // 0xFFFFFFFFFFFFFFF0 + 0xF reaches that value exactly.
  const SizeCase kCases[] = {
      {"no slices", {}, 0},
      {"two adjoining slices", {extent(0, 16), extent(16, 16)}, 32},
      {"later slices lower", {extent(64, 8), extent(0, 16)}, 72},
      {"overlap and gap", {extent(0, 40), extent(100, 1), extent(8, 8)}, 101},
      {"empty slice far out", {extent(0, 4), extent(1000, 0)}, 1000},
      {"saturates", {extent(0xFFFFFFFFFFFFFFFF, 2)}, 0xFFFFFFFFFFFFFFFF},
      {"saturated slice beside a normal one",
       {extent(0xFFFFFFFFFFFFFFF0, 0x20), extent(0, 8)},
       0xFFFFFFFFFFFFFFFF},
      {"largest end without saturation", {extent(0xFFFFFFFFFFFFFFF0, 0xF)}, 0xFFFFFFFFFFFFFFFF},
  };
  for (const SizeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // dtype and shape never enter into the size.
    const Binding sized{"t", "u32", {2, 3}, c.slices};
    EXPECT_EQ(binding_size(sized), c.expected);
  }
}

}  // namespace
}  // namespace quarn_package

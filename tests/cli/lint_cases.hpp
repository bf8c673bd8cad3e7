// Packages for the lint tests: a clean one, and one change of it per warning with the
// exact warning it gets.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "profiles.hpp"

namespace quarn_pkg_test {

// Two tiles whose segments hold their command and diagnostic words, an input "x" on tile 0,
// the cycle counters of tile 0's two-step plan, and a call "run" whose output reuses its
// inputs' bytes of page 1. Lint has nothing to say about it.
inline quarn_package::Application clean_application() {
  quarn_package::Application app = profiled_application();
  // The segment becomes 0x4c000..0x4c400, the bounds that the address-outside-segments cases below
  // rely on.
  app.tiles[0].segments[0].memory_size = 0x400;
  // Tile 1 is a copy of tile 0 with its own physical number; two tiles with the same number are
  // refused.
  app.tiles.push_back(app.tiles[0]);
  app.tiles[1].physical_tile = 1;
  // f32 of shape 2x2 is 2*2*4 = 16 bytes, the same as its single slice, so there is no size
  // warning.
  app.inputs = {{.name = "x",
                 .dtype = "f32",
                 .shape = {2, 2},
                 .slices = {{.tile = 0, .tile_address = 0x50100, .file_offset = 0, .size = 16}}}};
  // Pages 0 and 1 are each attached once. Both call inputs are in one batch (input_batch_ends
  // {2}), and the output covers page 1 bytes 0..32, the same bytes as the two 16-byte inputs
  // together.
  app.host_exchange = {.pages = {{0, 4096}, {1, 8192}},
                       .attach_order = {0, 1},
                       .calls = {{.name = "run",
                                  .inputs = {{1, 0, 0, 16}, {1, 16, 16, 16}},
                                  .outputs = {{1, 0, 0, 32}},
                                  .invocations = 1,
                                  .input_batch_ends = {2},
                                  .output_batch_ends = {1}}}};
  return app;
}

// A weight "w" with these dtype, shape and slices.
inline quarn_package::Binding weight(std::string dtype, std::vector<std::uint32_t> shape,
                                     std::vector<quarn_package::RegionSlice> slices) {
  return {.name = "w", .dtype = std::move(dtype), .shape = std::move(shape), .slices = slices};
}

// One lint case: change is applied to a fresh clean_application and must produce exactly the one
// warning given.
struct LintCase {
  std::function<void(quarn_package::Application&)> change;
  std::string warning;  // what follows "FILE: warning["
};

// At least one case per code.
inline std::vector<LintCase> lint_cases() {
  using quarn_package::Application;
  // Tile memory is 0x4c000..0xe8000 with the end excluded: 0xE8000 is the first address outside
  // it, and 0x4BFFF is the last address before it.
  return {
      {[](Application& a) { a.tiles[0].diagnostic_address = 0xE8000; },
       "address-outside-memory] tiles[0].diagnostic_address (tile 0): 0xe8000 is outside tile "
       "memory 0x4c000..0xe8000"},
      {[](Application& a) { a.tiles[1].entry_point = 0x4BFFF; },
       "address-outside-memory] tiles[1].entry_point (tile 1): 0x4bfff is outside tile memory "
       "0x4c000..0xe8000"},
      // The segment is 0x4c000..0x4c400: its end is outside it.
      {[](Application& a) { a.tiles[1].command_address = 0x4C400; },
       "address-outside-segments] tiles[1].command_address (tile 1): 0x4c400 lies in no "
       "segment of the tile"},
      // A segment of memory_size 0 covers nothing, not even its own address.
      {[](Application& a) {
         // A second segment with no memory_size set; the case checks it still contains no address.
         a.tiles[0].segments.push_back({.address = 0x4C500});
         a.tiles[0].command_address = 0x4C500;
       },
       "address-outside-segments] tiles[0].command_address (tile 0): 0x4c500 lies in no "
       "segment of the tile"},
      {[](Application& a) { a.inputs[0].dtype = "F32"; },
       "unknown-dtype] inputs[0] (x): dtype \"F32\" is not a known element type"},
      {[](Application& a) { a.inputs[0].dtype = ""; },
       "unknown-dtype] inputs[0] (x): dtype \"\" is not a known element type"},
      {[](Application& a) {
         // f32 of shape 2x3 is 2*3*4 = 24 bytes, more than the 16 its slices cover.
         a.inputs[0].shape = {2, 3};
       },
       "binding-size-mismatch] inputs[0] (x): shape [2, 3] of f32 is 24 bytes, but its slices "
       "end at byte 16"},
      {[](Application& a) { a.inputs[0].dtype = "bf16"; },
       "binding-size-mismatch] inputs[0] (x): shape [2, 2] of bf16 is 8 bytes, but its slices "
       "end at byte 16"},
      {[](Application& a) {
         // A shape of [] is a scalar, one element of 8 bytes for f64, against a 4-byte slice.
         a.weights = {weight("f64", {}, {{0, 0x51000, 0, 4}})};
       },
       "binding-size-mismatch] weights[0] (w): shape [] of f64 is 8 bytes, but its slices end "
       "at byte 4"},
      {[](Application& a) {
         // 4294967295 * 4294967295 * 2 elements of 4 bytes exceeds 2^64, so the size is reported
         // as more than the 64-bit maximum instead of wrapping.
         a.inputs[0].shape = {0xFFFFFFFF, 0xFFFFFFFF, 2};
       },
       "binding-size-mismatch] inputs[0] (x): shape [4294967295, 4294967295, 2] of f32 is more "
       "than 18446744073709551615 bytes, but its slices end at byte 16"},
      {[](Application& a) {
         // The weight covers 0x5010c..0x50114, and input x covers 0x50100..0x50110; they share
         // 0x5010c..0x50110.
         a.weights = {weight("u8", {8}, {{0, 0x5010C, 0, 8}})};
       },
       "binding-slices-overlap] weights[0].slices[0] (w): tile 0 bytes 0x5010c..0x50114 "
       "overlap inputs[0].slices[0] (x), at 0x50100..0x50110"},
      {[](Application& a) {
         // Slice 1 has the same address on tile 1 and is not reported. Slice 2 lies inside slice 0
         // on tile 0 and is reported at the later slice.
         a.inputs[0].slices = {{0, 0x50100, 0, 8}, {1, 0x50100, 8, 4}, {0, 0x50104, 12, 4}};
       },
       "binding-slices-overlap] inputs[0].slices[2] (x): tile 0 bytes 0x50104..0x50108 overlap "
       "inputs[0].slices[0] (x), at 0x50100..0x50108"},
      {[](Application& a) {
         // Page 0 is listed again at index 2; the warning points to its first listing.
         a.host_exchange.attach_order = {0, 1, 0};
       },
       "attach-order-repeats] host_exchange.attach_order[2] (page 0): the page is attached "
       "already at attach_order[0]"},
      {[](Application& a) { a.host_exchange.calls[0].inputs[1].page_offset = 8; },
       "host-slices-overlap] host_exchange.calls[0].inputs[1] (run): page 1 bytes 0x8..0x18 "
       "overlap inputs[0], at 0x0..0x10"},
      {[](Application& a) {
         // Two outputs with the same page range 0x100..0x110.
         a.host_exchange.calls[0].outputs = {{1, 0x100, 0, 16}, {1, 0x100, 16, 16}};
         // The batch ends are raised to 2 so that they cover both outputs.
         a.host_exchange.calls[0].output_batch_ends = {2};
       },
       "host-slices-overlap] host_exchange.calls[0].outputs[1] (run): page 1 bytes "
       "0x100..0x110 overlap outputs[0], at 0x100..0x110"},
      {[](Application& a) { a.profile_tiles.push_back({.physical_tile = 1}); },
       "plan-without-cycles-slice] profile_tiles[1] (tile 1): \"profile.cycles\" has no slice "
       "for tile 1, so `profile` would refuse every run"},
      {[](Application& a) { a.outputs[0].name = "profile.cycle"; },
       "plan-without-cycles-slice] profile_tiles[0] (tile 0): there is no \"profile.cycles\" "
       "output, so `profile` would refuse every run"},
      {[](Application& a) { a.profile_tiles[0].steps.pop_back(); },
       "plan-cycles-slice-size] profile_tiles[0] (tile 0): the \"profile.cycles\" slice for "
       "tile 0 is 12 bytes, but 1 step needs 8"},
  };
}

}  // namespace quarn_pkg_test

/*
 * Builds the demo's example data: a two-tile application assembled from the helpers below, a
 * runtime output buffer laid out like that application's outputs, and a slowed copy of a profile
 * report. The numbers are chosen to agree across records. Binding slice sizes match the host call
 * transfers and the profile plans' step counts. The counters synthetic_runtime_output writes are
 * the ones the exchange activities in profile_plans are placed between.
 */
#include "commands/demo_example.hpp"

#include <algorithm>

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

using qp::ExchangeActivityKind;
using qp::ProfileStepKind;

// Deterministic filler: byte i is seed + 7*i, wrapping at 256, so pattern(3, 0x10) gives 0x10,
// 0x17, 0x1E.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 7 * i);
  return bytes;
}

// For tile 0 the first segment's data ends at 0x4C018, so the command word at 0x4C020 and the
// diagnostic word at 0x4C030 fall in the zeroed rest below 0x4C040; for tile 1 the data ends at
// 0x4C010 and both words fall below 0x4C030.
std::vector<qp::TileImage> tiles() {
  // Tile 0 holds code and a small constant table; tile 1 only code. The bytes beyond
  // each segment's data are zero in the tile image; the command and diagnostic words lie
  // there, so that the loader reserves them.
  return {
      qp::TileImage{
          .physical_tile = 0,
          .entry_point = 0x4C000,
          .command_address = 0x4C020,
          .diagnostic_address = 0x4C030,
          .segments =
              {{.address = 0x4C000, .memory_size = 0x40, .data = pattern(24, 0x10), .flags = 5},
               {.address = 0x4C300, .memory_size = 0x20, .data = pattern(8, 0x80), .flags = 6}}},
      qp::TileImage{
          .physical_tile = 1,
          .entry_point = 0x4C000,
          .command_address = 0x4C020,
          .diagnostic_address = 0x4C028,
          .segments =
              {{.address = 0x4C000, .memory_size = 0x30, .data = pattern(16, 0x20), .flags = 5}}},
  };
}

qp::RegionSlice slice(std::uint32_t tile, std::uint32_t address, std::uint64_t offset,
                      std::uint64_t size) {
  return {.tile = tile, .tile_address = address, .file_offset = offset, .size = size};
}

// Every step gets a phase equal to its local index, epoch 0 and one metadata entry; callers fill
// in exchange activities afterwards where needed.
qp::ProfileStep step(std::uint32_t index, ProfileStepKind kind, std::string operation,
                     std::string kernel) {
  return {.local_index = index,
          .phase = index,
          .epoch = 0,
          .operation = std::move(operation),
          .kind = kind,
          .kernel = std::move(kernel),
          .metadata = {{.name = "reason", .value = "OperatorKernel"}},
          .exchange_activities = {},
          .exchange_event_cycles = 0};
}

// Tile 0 gets three steps and tile 1 two; one counter per step plus one is what sizes the
// profile.cycles slices in example_application.
std::vector<qp::TileProfilePlan> profile_plans() {
  qp::ProfileStep receive = step(0, ProfileStepKind::Exchange, "load.activations", "");
  // Activities are readings of the tile's counter, like the step's own start and end:
  // synthetic_runtime_output starts tile 0's first step at 1200 and ends it at 1350.
  receive.exchange_activities = {{ExchangeActivityKind::Receive, 1203, 1290},
                                 {ExchangeActivityKind::PartnerBusy, 1290, 1341}};
  receive.exchange_event_cycles = 52;
  return {
      {.physical_tile = 0,
       .steps = {receive, step(1, ProfileStepKind::Compute, "dense", "matmul_f32"),
                 step(2, ProfileStepKind::Synchronization, "barrier", "")}},
      {.physical_tile = 1,
       .steps = {step(0, ProfileStepKind::Compute, "dense", "matmul_f32"),
                 step(1, ProfileStepKind::Idle, "barrier", "")}},
  };
}

// load_weights moves 32 bytes, the size of the 4x2 f32 weights; run moves two 16-byte halves of
// the 2x4 f32 activations in, and 16 and 28 bytes out at file offsets 0 and 16, the sizes of the
// logits and profile.cycles slices.
qp::HostExchange host_exchange() {
  // Page 0 holds the command word; page 1 the tensors moving in and out.
  return {.startup_mark = 1,
          .command_page = 0,
          .command_offset = 0,
          .pages = {{.index = 0, .size = 4096}, {.index = 1, .size = 8192}},
          .attach_order = {0, 1},
          .calls = {
              {.name = "load_weights",
               .command = 1,
               .phases = 1,
               .inputs = {{.page = 1, .page_offset = 0, .file_offset = 0, .size = 32}},
               .outputs = {},
               .invocations = 1,
               .input_batch_ends = {1},
               .output_batch_ends = {}},
              {.name = "run",
               .command = 2,
               .phases = 4,
               .inputs = {{.page = 1, .page_offset = 0x1000, .file_offset = 0, .size = 16},
                          {.page = 1, .page_offset = 0x1010, .file_offset = 16, .size = 16}},
               .outputs = {{.page = 1, .page_offset = 0x1100, .file_offset = 0, .size = 16},
                           {.page = 1, .page_offset = 0x1200, .file_offset = 16, .size = 28}},
               .invocations = 1,
               .input_batch_ends = {1, 2},
               .output_batch_ends = {2}},
          }};
}

}  // namespace

qp::Application example_application() {
  qp::Application app;
  app.compiler_version = "quarn-cc 0.1.0 (example)";
  app.tiles = tiles();
  // Activations are 2x4 f32, 32 bytes, split 16 per tile at file offsets 0 and 16.
  app.inputs = {{.name = "activations",
                 .dtype = "f32",
                 .shape = {2, 4},
                 .slices = {slice(0, 0x50000, 0, 16), slice(1, 0x50000, 16, 16)}}};
  // Tile 0 plans 3 steps and tile 1 plans 2: 4 and 3 counters of 4 bytes.
  app.outputs = {
      {.name = "logits", .dtype = "f32", .shape = {2, 2}, .slices = {slice(0, 0x51000, 0, 16)}},
      {.name = std::string(qp::kProfileCyclesBinding),
       .dtype = "u32",
       .shape = {7},
       .slices = {slice(0, 0x52000, 0, 16), slice(1, 0x52000, 16, 12)}}};
  // 4x2 f32 weights, 32 bytes, all on tile 0.
  app.weights = {{.name = "dense.weights",
                  .dtype = "f32",
                  .shape = {4, 2},
                  .slices = {slice(0, 0x53000, 0, 32)}}};
  app.host_exchange = host_exchange();
  // Command numbers match those of the host calls run (2) and load_weights (1).
  app.entry_points = {{.name = "run", .command = 2, .external_syncs = 1},
                      {.name = "load_weights", .command = 1, .external_syncs = 0}};
  app.device_config_writes = {{.offset = 0x4018, .value = 0xC000000D},
                              {.offset = 0x401C, .value = 0x1}};
  app.profile_tiles = profile_plans();
  // main sits at both tiles' entry point 0x4C000.
  app.debug_symbols = {{.name = "main", .address = 0x4C000},
                       {.name = "matmul_f32", .address = 0x4C010}};
  // The constants region covers exactly tile 0's second segment, 0x4C300 for 0x20 bytes.
  app.debug_regions = {
      {.physical_tile = qp::kNoTile, .address = 0x4C000, .size = 0x40, .name = "linked executable"},
      {.physical_tile = 0, .address = 0x4C300, .size = 0x20, .name = "constants"}};
  return app;
}

// Lays the outputs end to end in app.outputs order and remembers where the first "profile.cycles"
// binding starts. The whole buffer is filled with 0xA5, and if that binding exists, each plan's
// counters are written over its tile's slice.
std::vector<std::uint8_t> synthetic_runtime_output(const qp::Application& app) {
  std::uint64_t total = 0;
  std::uint64_t cycles_base = 0;
  const qp::Binding* cycles = nullptr;
  for (const qp::Binding& output : app.outputs) {
    if (!cycles && output.name == qp::kProfileCyclesBinding) {
      cycles = &output;
      cycles_base = total;
    }
    total += qp::binding_size(output);
  }
  std::vector<std::uint8_t> buffer(total, 0xA5);
  // Without a cycles binding there is nothing to fill in, and the buffer is only filler.
  if (!cycles) return buffer;

  // Plans are taken in profile_tiles order, each starting 40 cycles after the one before: here
  // tile 0 at 1200 and tile 1 at 1240. A plan with no slice for its tile still moves the start on.
  std::uint32_t first_counter = 1200;
  for (const qp::TileProfilePlan& plan : app.profile_tiles) {
    // Tiles start a little apart, as they would after a real launch.
    std::uint32_t counter = first_counter;
    first_counter += 40;
    const auto slice =
        std::ranges::find(cycles->slices, plan.physical_tile, &qp::RegionSlice::tile);
    if (slice == cycles->slices.end()) continue;
    // A plan of n steps gets n + 1 counters: each step's start plus the last end. The gaps cycle
    // through 150, 247 and 344 by k % 3, so tile 0 reads 1200, 1350, 1597, 1941 and tile 1 reads
    // 1240, 1390, 1637.
    for (std::size_t k = 0; k <= plan.steps.size(); ++k) {
      const std::uint64_t at = cycles_base + slice->file_offset + 4 * k;
      // Stops a plan's writes at the buffer's end rather than running past it.
      if (at + 4 > buffer.size()) break;
      for (int byte = 0; byte < 4; ++byte)  // little-endian
        buffer[at + byte] = static_cast<std::uint8_t>(counter >> (8 * byte));
      counter += 150 + 97 * static_cast<std::uint32_t>(k % 3);
    }
  }
  return buffer;
}

// Works on a copy; with no tiles, or no compute sample in the first tile, the copy comes back
// unchanged. Only the first tile's samples move: the first compute sample's end, and both ends of
// every sample after it, shift by kEarlierExtraCycles. So a sample of 1350–1597 becomes 1350–1657
// and a following 1597–1941 becomes 1657–2001, and every later duration stays as it was.
qp::ProfileReport earlier_run(const qp::ProfileReport& report) {
  qp::ProfileReport earlier = report;
  if (earlier.tiles.empty()) return earlier;
  std::vector<qp::CycleSample>& samples = earlier.tiles.front().samples;
  const auto slower = std::ranges::find(samples, ProfileStepKind::Compute,
                                        [](const qp::CycleSample& s) { return s.step.kind; });
  if (slower == samples.end()) return earlier;
  slower->end_cycle += kEarlierExtraCycles;
  for (auto later = slower + 1; later != samples.end(); ++later) {
    later->start_cycle += kEarlierExtraCycles;
    later->end_cycle += kEarlierExtraCycles;
  }
  return earlier;
}

}  // namespace quarn_pkg

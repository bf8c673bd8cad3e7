// Building profile reports from the runtime output buffer of a profiled run.
#include <gtest/gtest.h>

#include <random>

#include "support/examples.hpp"

namespace quarn_package {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends `v` in little-endian order, lowest byte first.
void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds a step whose every field derives from `index`. `kind` cycles through the values 0 to 3,
// so neighbouring steps in a plan differ.
ProfileStep step(std::uint32_t index) {
  return ProfileStep{.local_index = index,
                     .phase = index * 3,
                     .operation = "op" + std::to_string(index),
                     .kind = static_cast<ProfileStepKind>(index % 4),
                     .kernel = "k"};
}

// An application with a prefix output of `prefix` bytes and a "profile.cycles" output
// with one slice per plan, plus the buffer that holds their counters.
struct Layout {
  // Its outputs are the prefix binding followed by the cycle binding, and `profile_tiles` holds
  // one plan per tile.
  Application app;
  Bytes buffer;
  // counters[t] holds the steps[t] + 1 values written for tile t, in buffer order.
  std::vector<std::vector<std::uint32_t>> counters;  // per plan
};

// Tile t gets steps[t] steps and steps[t] + 1 counters: one before each step and one after the
// last. For example, prefix 32 with steps {3, 2} gives slices of 16 and 12 bytes at offsets 0 and
// 16 within the cycle binding. The shape is then 7 counters and the buffer is 32 + 28 = 60 bytes.
Layout worked_layout(std::uint32_t prefix, const std::vector<std::uint32_t>& steps,
                     std::mt19937& random) {
  Layout l;
  Binding first{.name = "prefix", .dtype = "u8", .shape = {prefix}};
  // A zero prefix gets no slice, so the prefix output then takes no room before the counters.
  if (prefix != 0) first.slices.push_back({0, 0x4c000, 0, prefix});
  Binding cycles{.name = "profile.cycles", .dtype = "u32"};
  // The prefix bytes come first, so the report must find the cycle binding behind them.
  l.buffer.assign(prefix, 0xA5);
  std::uint64_t offset = 0, total = 0;
  for (std::uint32_t t = 0; t < steps.size(); ++t) {
    // Slice offsets count from the start of the cycle binding, not from the start of the buffer.
    const std::uint64_t size = 4 * (steps[t] + 1);
    cycles.slices.push_back({t, 0x4c100, offset, size});
    offset += size;
    total += steps[t] + 1;
    TileProfilePlan plan{.physical_tile = t};
    for (std::uint32_t k = 0; k < steps[t]; ++k) plan.steps.push_back(step(k));
    l.app.profile_tiles.push_back(plan);
    // Each counter starts below 2^31 and at most 16 steps add 1 to 10000 each, so every counter
    // stays under 2^32 and strictly rises.
    std::vector<std::uint32_t> values{static_cast<std::uint32_t>(random() % (1u << 31))};
    for (std::uint32_t k = 0; k < steps[t]; ++k)
      values.push_back(values.back() + 1 + random() % 10000);
    for (std::uint32_t v : values) put_u32(l.buffer, v);
    l.counters.push_back(values);
  }
  // The shape counts the counters of all tiles together.
  cycles.shape = {static_cast<std::uint32_t>(total)};
  l.app.outputs = {first, cycles};
  return l;
}

TEST(ProfileReportConstruction, WorkedLayoutPairsEveryStepWithItsCounters) {
  // A fixed seed keeps the random layouts repeatable.
  std::mt19937 random(20261211);
  for (std::uint32_t prefix : {0u, 4u, 32u}) {
    for (std::size_t tiles : {1u, 8u}) {
      std::vector<std::uint32_t> steps;
      // Each tile gets 1 to 16 steps.
      for (std::size_t t = 0; t < tiles; ++t) steps.push_back(1 + random() % 16);
      SCOPED_TRACE(::testing::Message() << "P=" << prefix << " T=" << tiles);
      const Layout l = worked_layout(prefix, steps, random);
      const auto report = l.app.profile_report(l.buffer, 1500000000);
      ASSERT_TRUE(report) << report.error();
      EXPECT_EQ(report->clock_hz, 1500000000u);
      ASSERT_EQ(report->tiles.size(), tiles);
      for (std::uint32_t t = 0; t < tiles; ++t) {
        const TileProfile& tile = report->tiles[t];
        EXPECT_EQ(tile.physical_tile, t);
        ASSERT_EQ(tile.samples.size(), steps[t]);
        for (std::uint32_t k = 0; k < steps[t]; ++k) {
          // Sample k pairs step k with counters k and k + 1, so each step's end is the next step's
          // start.
          EXPECT_EQ(tile.samples[k].step, l.app.profile_tiles[t].steps[k]);
          EXPECT_EQ(tile.samples[k].start_cycle, l.counters[t][k]);
          EXPECT_EQ(tile.samples[k].end_cycle, l.counters[t][k + 1]);
        }
      }
    }
  }
}

TEST(ProfileReportConstruction, BufferDetailsThatDoNotChangeTheReport) {
  std::mt19937 random(7);
  Layout l = worked_layout(32, {3, 2}, random);
  // The clock value of 1 is arbitrary; only equality with this first report matters below.
  const auto expected = l.app.profile_report(l.buffer, 1);
  ASSERT_TRUE(expected);
  // Other bytes and a longer buffer are not read.
  Bytes other = l.buffer;
  // Zeroing the 32 prefix bytes and appending 100 bytes of 0xEE leave the counters where they
  // were.
  std::fill(other.begin(), other.begin() + 32, 0x00);
  other.resize(other.size() + 100, 0xEE);
  EXPECT_EQ(l.app.profile_report(other, 1), expected);
  // Slices for tiles without a plan are ignored; reports follow the order of the plans.
  l.app.outputs[1].slices.push_back({77, 0x4c100, 0, 4});
  std::swap(l.app.outputs[1].slices[0], l.app.outputs[1].slices[1]);
  EXPECT_EQ(l.app.profile_report(l.buffer, 1), expected);
  // Inputs and weights named like the profile binding do not count.
  l.app.inputs.push_back(Binding{.name = "profile.cycles", .slices = {{0, 0, 0, 999}}});
  l.app.weights.push_back(Binding{.name = "profile.cycles"});
  EXPECT_EQ(l.app.profile_report(l.buffer, 1), expected);
}

TEST(ProfileReportConstruction, CountersThatWrapAreKeptAsTheyAre) {
  Application app;
  // One 12-byte slice holds three counters, enough for the two steps of tile 4.
  app.outputs = {Binding{.name = "profile.cycles", .slices = {{4, 0, 0, 12}}}};
  app.profile_tiles = {TileProfilePlan{.physical_tile = 4, .steps = {step(0), step(1)}}};
  Bytes buffer;
  // The second counter is below the first; the samples keep the raw values unchanged.
  for (std::uint32_t v : {0xFFFFFFF0u, 0x10u, 0x5u}) put_u32(buffer, v);
  const auto report = app.profile_report(buffer, 0);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->tiles[0].samples[0].start_cycle, 0xFFFFFFF0u);
  EXPECT_EQ(report->tiles[0].samples[0].end_cycle, 0x10u);
  EXPECT_EQ(report->tiles[0].samples[1].end_cycle, 0x5u);
}

TEST(ProfileReportConstruction, BindingBaseAndDuplicates) {
  Application app;
  // The cycle binding's base is 12, the end of the output before it. Its two slices therefore map
  // to buffer offsets 12 and 20.
  Bytes buffer(12, 0);  // an earlier output ending at 8 + 4
  put_u32(buffer, 100);
  put_u32(buffer, 150);
  put_u32(buffer, 9);  // a second slice for the same tile, which wins
  put_u32(buffer, 11);
  // The outputs take 12 + 16 = 28 bytes before the second "profile.cycles", which would start at
  // 28, the buffer's end. The report still succeeds, so only the first binding of that name is
  // used.
  app.outputs = {
      Binding{.name = "early", .slices = {{0, 0, 8, 4}}},
      Binding{.name = "profile.cycles", .slices = {{2, 0, 0, 8}, {2, 0, 8, 8}}},
      Binding{.name = "profile.cycles", .slices = {{2, 0, 0, 8}}},  // second: not used
  };
  app.profile_tiles = {TileProfilePlan{.physical_tile = 2, .steps = {step(0)}}};
  const auto report = app.profile_report(buffer, 0);
  ASSERT_TRUE(report) << report.error();
  // The values 9 and 11 come from the slice at offset 8, so of two slices for tile 2 the later one
  // is taken.
  EXPECT_EQ(report->tiles[0].samples[0].start_cycle, 9u);
  EXPECT_EQ(report->tiles[0].samples[0].end_cycle, 11u);
}

TEST(ProfileReportConstruction, PlanWithoutStepsTakesOneCounter) {
  Application app;
  // Even with no steps, a plan takes one counter, so its slice must be 4 bytes.
  app.outputs = {Binding{.name = "profile.cycles", .slices = {{2, 0, 0, 4}}}};
  app.profile_tiles = {TileProfilePlan{.physical_tile = 2}};
  const auto report = app.profile_report(Bytes(4, 0), 0);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->tiles, (std::vector<TileProfile>{{2, {}}}));
  // Without plans nothing is read: the binding's 4-byte slice need not fit the empty buffer, and
  // the report holds only the clock.
  app.profile_tiles.clear();
  EXPECT_EQ(app.profile_report({}, 5), (ProfileReport{.clock_hz = 5}));
}

TEST(ProfileReportConstruction, EachFailureHasItsMessage) {
  // All-ones 64-bit value, used to push offsets to the edge of overflow.
  const std::uint64_t max = ~0ull;
  auto cycles = [](std::vector<RegionSlice> slices) {
    return Binding{.name = "profile.cycles", .slices = std::move(slices)};
  };
  auto plan = [](std::uint32_t tile, std::uint32_t steps) {
    TileProfilePlan p{.physical_tile = tile};
    for (std::uint32_t k = 0; k < steps; ++k) p.steps.push_back(step(k));
    return p;
  };
  struct Case {
    const char* message;
    std::vector<Binding> outputs;
    std::vector<TileProfilePlan> plans;
    std::size_t buffer;
  };
  // Worked numbers for each case. "a" ends at (max - 1) + 1 = max and "b" adds 2, overflowing the
  // sum of output sizes even with no plans. "profile.cycle" is not the exact name, and a missing
  // binding fails even without plans. Tile 9's only slice lies in another binding. Plans with 0
  // and 3 steps need 4 and 16 bytes. A base of 16 plus offset max - 8 overflows, and so does
  // offset max - 4 plus size 8. Offset 4 plus size 8 is 12, past an 11-byte buffer.
  const Case cases[] = {
      {"output binding size overflow",
       {Binding{.name = "a", .slices = {{0, 0, max - 1, 1}}},
        Binding{.name = "b", .slices = {{0, 0, 0, 2}}}, cycles({})},
       {},
       0},
      {"application has no cycle profile binding", {Binding{.name = "profile.cycle"}}, {}, 0},
      {"application has no cycle profile binding", {}, {plan(0, 1)}, 0},
      {"cycle profile has no slice for tile 9",
       {Binding{.name = "x", .slices = {{9, 0, 0, 8}}}, cycles({{1, 0, 0, 8}})},
       {plan(9, 1)},
       64},
      {"cycle profile slice for tile 2 has size 8, expected 4",
       {cycles({{2, 0, 0, 8}})},
       {plan(2, 0)},
       64},
      {"cycle profile slice for tile 5 has size 12, expected 16",
       {cycles({{5, 0, 0, 12}})},
       {plan(5, 3)},
       64},
      {"profile output offset overflow",
       {Binding{.name = "a", .slices = {{0, 0, 0, 16}}}, cycles({{0, 0, max - 8, 8}})},
       {plan(0, 1)},
       64},
      {"profile output range overflow", {cycles({{0, 0, max - 4, 8}})}, {plan(0, 1)}, 64},
      {"profile binding exceeds runtime output", {cycles({{0, 0, 4, 8}})}, {plan(0, 1)}, 11},
      // The first plan is checked fully before the second is looked at.
      {"cycle profile has no slice for tile 1",
       {cycles({{0, 0, 0, 8}})},
       {plan(0, 1), plan(1, 1)},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Application app;
    app.outputs = c.outputs;
    app.profile_tiles = c.plans;
    // Each case gets a zero-filled buffer of its size.
    const auto report = app.profile_report(Bytes(c.buffer, 0), 1);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), PackageError::invalid(c.message));
  }
  Application ok;
  ok.outputs = {cycles({{0, 0, 4, 8}})};
  ok.profile_tiles = {plan(0, 1)};
  EXPECT_TRUE(ok.profile_report(Bytes(12, 0), 1));  // one byte more than the failing case
}

TEST(ProfileReportConstruction, ReportOfTheFullApplicationRoundTripsThroughAFile) {
  // The outputs are replaced by one cycle binding of two counters, 1000 and 1250, for tile 0.
  Application app = testing::full_application();
  app.outputs = {Binding{
      .name = "profile.cycles", .dtype = "u32", .shape = {2}, .slices = {{0, 0x4c000, 0, 8}}}};
  Bytes buffer;
  put_u32(buffer, 1000);
  put_u32(buffer, 1250);
  const auto report = app.profile_report(buffer, 1500000000);
  ASSERT_TRUE(report);
  std::vector<std::uint8_t> file;
  // The report built from the buffer must survive write and read unchanged.
  ASSERT_TRUE(report->write(file));
  EXPECT_EQ(ProfileReport::read(file), *report);
}

}  // namespace
}  // namespace quarn_package

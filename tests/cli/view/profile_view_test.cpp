// The arithmetic behind `report`, `trace` and `timeline`: modular cycle differences, time
// lines, clock conversions, activity placement, shares and the most expensive steps.
#include "profile/profile_view.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/examples.hpp"

namespace quarn_pkg {
namespace {

namespace qp = quarn_package;
using qp::ExchangeActivityKind;
using qp::ProfileStepKind;

// The top counter reading: a step from it to 0 takes 1 cycle.
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Only the step kind and the two counter readings are set; every other field keeps its default.
qp::CycleSample sample(std::uint32_t start, std::uint32_t end,
                       ProfileStepKind kind = ProfileStepKind::Compute) {
  return {.step = {.kind = kind}, .start_cycle = start, .end_cycle = end};
}

// The samples become the single tile (physical tile 3) of a report, at 1000 Hz unless given.
qp::ProfileReport one_tile(std::vector<qp::CycleSample> samples, std::uint64_t clock_hz = 1000) {
  return {.clock_hz = clock_hz, .tiles = {{.physical_tile = 3, .samples = std::move(samples)}}};
}

// elapsed_cycles is end minus start modulo 2^32. From 4294967285 it takes 11 cycles to reach 2^32,
// then 7 more, so 18. A start past the end is never negative: 7 to 4294967285 is 4294967278.
TEST(ProfileView, ElapsedCyclesAreModular) {
  struct Case {
    std::uint32_t start, end, cycles;
  };
  const Case cases[] = {
      {0, 0, 0},
      {5, 9, 4},
      {4294967285u, 7, 18},  // wraps once
      {kMax32, 0, 1},
      {7, 4294967285u, 4294967278u},  // a start just past the end is read as a long step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.end));
    EXPECT_EQ(elapsed_cycles(c.start, c.end), c.cycles);
  }
}

TEST(ProfileView, ClockConversionsNeedAClock) {
  // A zero clock gives no value instead of a division by zero.
  EXPECT_EQ(microseconds(18, 0), std::nullopt);
  EXPECT_EQ(floor_nanoseconds(18, 0), std::nullopt);
  // 18 cycles at 1.5 GHz is 18 / 1.5e9 s, which is 12 ns or 0.012 microseconds.
  EXPECT_DOUBLE_EQ(*microseconds(18, 1'500'000'000), 0.012);
  EXPECT_DOUBLE_EQ(*microseconds(3, 1), 3e6);
  struct Case {
    std::uint64_t cycles, clock_hz, ns;
  };
  const Case cases[] = {
      {0, 1'500'000'000, 0},
      {1, 1'500'000'000, 0},  // 0.67 ns: floored
      {2, 1'500'000'000, 1},
      {1500, 1'500'000'000, 1000},
      {kMax32, 1, 4294967295000000000u},  // exact beyond 64-bit intermediate products
      {std::numeric_limits<std::uint64_t>::max(), 1, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cycles) + " at " + std::to_string(c.clock_hz));
    EXPECT_EQ(floor_nanoseconds(c.cycles, c.clock_hz), c.ns);
  }
  // A share of a zero total has no value; 1 of 4 is 0.25.
  EXPECT_EQ(share(1, 0), std::nullopt);
  EXPECT_DOUBLE_EQ(*share(1, 4), 0.25);
}

TEST(ProfileView, WrappedCountersLieInOrderOnTheTimeLine) {
  // The worked report has one tile, 17, with four steps of 18 cycles each, laid at offsets 0, 18,
  // 36 and 54.
  const qp::ProfileReport report = qp::testing::worked_report();
  const ProfileView view = make_profile_view(report);
  ASSERT_EQ(view.tiles.size(), 1u);
  const TileView& tile = view.tiles[0];
  EXPECT_EQ(tile.physical_tile, 17u);
  ASSERT_EQ(tile.steps.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Each step points into report's own samples, so the view borrows from the report, which must
    // outlive it.
    EXPECT_EQ(tile.steps[i].sample, &report.tiles[0].samples[i]);
    EXPECT_EQ(tile.steps[i].cycles, 18u);
    EXPECT_EQ(tile.steps[i].offset, 18 * i);
    // Each kind index 0 to 3 collects exactly one step's 18 cycles.
    EXPECT_EQ(tile.cycles_by_kind[i], 18u);
  }
  EXPECT_EQ(tile.total_cycles, 72u);
  // With no gaps or overlaps, span equals total_cycles: 4 * 18 = 72.
  EXPECT_EQ(tile.span, 72u);
  EXPECT_EQ(view.total_cycles, 72u);
  EXPECT_EQ(view.span, 72u);
  EXPECT_EQ(view.step_count, 4u);
  EXPECT_EQ(view.clock_hz, 1'500'000'000u);
}

TEST(ProfileView, GapsOverlapsAndWrapsBetweenSteps) {
  struct Case {
    const char* name;
    std::vector<qp::CycleSample> samples;
    std::vector<std::uint64_t> offsets;
    std::uint64_t span;
  };
  // A gap keeps its length (150 to 160 puts the next step at 60). An overlap is pushed to the
  // previous end (140 becomes 50, so span 50 + 60 = 110). Wraps count modulo 2^32: 4294967290 to
  // kMax32 is 5 cycles, then 4 to reach 3, so offset 9 and span 9 + 7 = 16.
  const Case cases[] = {
      {"back to back", {sample(100, 150), sample(150, 200)}, {0, 50}, 100},
      {"a gap stays a gap", {sample(100, 150), sample(160, 200)}, {0, 60}, 100},
      {"an overlap is placed after", {sample(100, 150), sample(140, 200)}, {0, 50}, 110},
      {"a wrap between steps", {sample(4294967290u, kMax32), sample(3, 10)}, {0, 9}, 16},
      {"a wrap inside a step", {sample(4294967290u, 4), sample(4, 10)}, {0, 10}, 16},
      {"no samples", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qp::ProfileReport report = one_tile(c.samples);
    const ProfileView view = make_profile_view(report);
    std::vector<std::uint64_t> offsets;
    for (const StepView& step : view.tiles[0].steps) offsets.push_back(step.offset);
    EXPECT_EQ(offsets, c.offsets);
    // Span is the last step's offset plus its cycles; with no samples the tile still appears, with
    // span 0.
    EXPECT_EQ(view.tiles[0].span, c.span);
  }
}

TEST(ProfileView, ActivitiesArePlacedWithinTheirStep) {
  struct Case {
    const char* name;
    std::uint32_t step_start, step_end;
    std::uint32_t start, end;  // the activity's readings
    std::uint32_t begin_at, end_at;
    bool clamped;
  };
  // An activity's readings become offsets from the step start, clamped into [0, step cycles], and
  // any clamp sets clamped. In the worked example the step runs 4294967285 to 7 (18 cycles). Send
  // 2 to 6 lands at 13 to 17, and PartnerBusy 6 to 8 would end at 19, so it is cut to 18.
  const Case cases[] = {
      {"inside", 1000, 1100, 1010, 1020, 10, 20, false},
      {"the whole step", 1000, 1100, 1000, 1100, 0, 100, false},
      {"begins before", 1000, 1100, 990, 1020, 0, 20, true},
      {"ends after", 1000, 1100, 1090, 1200, 90, 100, true},
      {"all after", 1000, 1100, 2000, 2100, 100, 100, true},
      {"all before", 1000, 1100, 900, 950, 0, 0, true},
      {"ends before it begins", 1000, 1100, 1050, 1010, 50, 50, true},
      {"step wraps", 4294967290u, 10, 2, 8, 8, 14, false},
      {"just before a step that starts after a wrap", 5, 30, 4294967290u, 10, 0, 5, true},
      {"worked example's Send", 4294967285u, 7, 2, 6, 13, 17, false},
      {"worked example's PartnerBusy", 4294967285u, 7, 6, 8, 17, 18, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qp::CycleSample s = sample(c.step_start, c.step_end, ProfileStepKind::Exchange);
    s.step.exchange_activities = {{ExchangeActivityKind::Receive, c.start, c.end}};
    const qp::ProfileReport report = one_tile({s});
    const ProfileView view = make_profile_view(report);
    const ActivityView& a = view.tiles[0].steps[0].activities.at(0);
    // The placed activity points back into the report's own activity.
    EXPECT_EQ(a.activity, &report.tiles[0].samples[0].step.exchange_activities[0]);
    EXPECT_EQ(a.begin, c.begin_at);
    EXPECT_EQ(a.end, c.end_at);
    EXPECT_EQ(a.clamped, c.clamped);
  }
}

TEST(ProfileView, NestedActivitiesNeverOverlapPartly) {
  struct Placed {
    std::uint32_t begin, end;
    bool clamped;
    bool operator==(const Placed&) const = default;
  };
  struct Case {
    const char* name;
    std::vector<Placed> given;
    std::vector<Placed> nested;
  };
  // Activities are sorted by begin, the longer first at one begin. One that starts inside another
  // but ends past it is cut to the innermost open one's end and marked clamped: {4,15} inside
  // {2,10} becomes {4,10}, while {12,18} lies only within {0,20} and stays.
  const Case cases[] = {
      {"siblings", {{0, 5, false}, {5, 9, false}}, {{0, 5, false}, {5, 9, false}}},
      {"sorted by begin", {{5, 8, false}, {0, 10, false}}, {{0, 10, false}, {5, 8, false}}},
      {"longer first at one begin", {{2, 4, false}, {2, 9, false}}, {{2, 9, false}, {2, 4, false}}},
      {"a partial overlap is cut",
       {{0, 10, false}, {5, 20, false}},
       {{0, 10, false}, {5, 10, true}}},
      {"cut to the innermost",
       {{0, 20, false}, {2, 10, false}, {4, 15, false}, {12, 18, false}},
       {{0, 20, false}, {2, 10, false}, {4, 10, true}, {12, 18, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepView step;
    for (const Placed& p : c.given)
      step.activities.push_back({.begin = p.begin, .end = p.end, .clamped = p.clamped});
    std::vector<Placed> nested;
    for (const ActivityView& a : nested_activities(step))
      nested.push_back({a.begin, a.end, a.clamped});
    EXPECT_EQ(nested, c.nested);
  }
}

// Tile 5 has steps of 10 and 30 cycles, tile 2 of 40 and 10. Ranked across tiles most first, the
// two 10-cycle steps keep report order (tile 5 before tile 2). k = 0 gives nothing, and k past the
// four steps gives all four.
TEST(ProfileView, TopStepsAcrossTilesMostFirstTiesInReportOrder) {
  qp::ProfileReport report{.clock_hz = 1};
  report.tiles.push_back({.physical_tile = 5, .samples = {sample(0, 10), sample(10, 40)}});
  report.tiles.push_back({.physical_tile = 2, .samples = {sample(0, 40), sample(40, 50)}});
  const ProfileView view = make_profile_view(report);
  struct Case {
    std::size_t k;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;  // tile, cycles
  };
  const Case cases[] = {
      {0, {}},
      {1, {{2, 40}}},
      {3, {{2, 40}, {5, 30}, {5, 10}}},
      {10, {{2, 40}, {5, 30}, {5, 10}, {2, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const RankedStep& r : top_steps(view.tiles, c.k))
      got.emplace_back(r.tile->physical_tile, r.step->cycles);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace quarn_pkg

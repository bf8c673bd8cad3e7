// `quarn-pkg report NEW --baseline OLD`: two runs of one plan side by side, tiles matched
// by physical tile and steps by index; other plans are refused.
#include <functional>
#include <nlohmann/json.hpp>

#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using nlohmann::ordered_json;
using quarn_package::CycleSample;
using quarn_package::ProfileReport;
using quarn_package::ProfileStepKind;
using quarn_package::TileProfile;

// Names are derived from the index ("op" + index, kernel "k"), so expected text and JSON can
// rebuild them from the index alone.
CycleSample sample(std::uint32_t index, ProfileStepKind kind, std::uint32_t start,
                   std::uint32_t end) {
  return {.step = {.local_index = index,
                   .operation = "op" + std::to_string(index),
                   .kind = kind,
                   .kernel = "k"},
          .start_cycle = start,
          .end_cycle = end};
}

// Tile 4 with a step across the counter's wrap and one of 100 cycles; tile 6 with one
// step of 50. `later` adds `more` cycles to the second step of tile 4 and, in place of
// tile 6, profiles tile 8.
ProfileReport run_of(bool later, std::uint32_t more = 0) {
  // Step 0 starts 6 below 2^32 and ends at 10: across the 32-bit counter's wrap that is 6 + 10 =
  // 16 cycles, the 16 seen as before and after in the JSON. Step 1 lasts 100 + more cycles.
  const auto tile4 = TileProfile{.physical_tile = 4,
                                 .samples = {sample(0, ProfileStepKind::Exchange, 4294967290u, 10),
                                             sample(1, ProfileStepKind::Compute, 10, 110 + more)}};
  // With later set, tile 6 is gone and tile 8 is new, which makes one tile "removed" and one
  // "added".
  const auto other = TileProfile{.physical_tile = later ? 8u : 6u,
                                 .samples = {sample(0, ProfileStepKind::Idle, 0, 50)}};
  return {.clock_hz = 1000, .tiles = {tile4, other}};
}

class ReportBaselineTest : public CliTest {};

TEST_F(ReportBaselineTest, TheDemosRunAgainstItsEarlierRun) {
  // The demo writes both tour/example.qprof and tour/earlier.qprof used below.
  ASSERT_EQ(run({"demo", "tour"}).status, 0);
  // Percentages are change over before: -60 / 801 = -7.49% prints -7.5%, -60 / 1198 = -5.0% and
  // -60 / 307 = -19.5%.
  const Result r = run({"report", "tour/example.qprof", "--baseline", "tour/earlier.qprof"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "tour/example.qprof against baseline tour/earlier.qprof: 2 tiles, 5 steps compared\n"
            "\n"
            "  tile  before  after  change  change %\n"
            "     0     801    741     -60     -7.5%\n"
            "     1     397    397       0      0.0%\n"
            "   all    1198   1138     -60     -5.0%\n"
            "\n"
            "Top 1 step by change (1 of 5 steps changed)\n"
            "  tile  index  kind     operation  kernel      before  after  change  change %\n"
            "     0      1  Compute  dense      matmul_f32     307    247     -60    -19.5%\n");
  // Swapping the files flips the signs and the base: +60 / 741 = +8.1%. --tile 0 keeps tile 0's 3
  // steps only and --top 0 drops the step table.
  const Result reverse = run({"report", "tour/earlier.qprof", "--baseline", "tour/example.qprof",
                              "--tile", "0", "--top", "0"});
  EXPECT_EQ(reverse.status, 0) << reverse.err;
  EXPECT_EQ(reverse.out,
            "tour/earlier.qprof against baseline tour/example.qprof: 1 tile, 3 steps compared\n"
            "\n"
            "  tile  before  after  change  change %\n"
            "     0     741    801     +60     +8.1%\n"
            "   all     741    801     +60     +8.1%\n");
}

TEST_F(ReportBaselineTest, AddedAndRemovedTilesAndAWrappedCounterInJson) {
  write_bytes(path("old.qprof"), report_bytes(run_of(false)));
  ProfileReport later = run_of(true, 25);
  // The clocks differ, yet cycles are not scaled: the comparison reports 100 -> 125, not a
  // rate-adjusted figure.
  later.clock_hz = 2000;
  write_bytes(path("new.qprof"), report_bytes(later));
  const Result r = run({"report", "new.qprof", "--baseline", "old.qprof", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // percent is an ordered_json so a case can pass either a number or null.
  const auto step = [](unsigned index, const char* kind, unsigned before, unsigned after,
                       int change, ordered_json percent) {
    return ordered_json{{"index", index},
                        {"kind", kind},
                        {"operation", "op" + std::to_string(index)},
                        {"kernel", "k"},
                        {"before", before},
                        {"after", after},
                        {"change", change},
                        {"change_percent", percent}};
  };
  // A default-constructed ordered_json is null, the value of every field a tile with no
  // counterpart lacks.
  const ordered_json none;
  const ordered_json compute = step(1, "Compute", 100, 125, 25, 25.0);
  // The top entry is the compute step with "physical_tile" inserted first and its other keys
  // copied after it in their order.
  ordered_json top = {{"physical_tile", 4}};
  for (const auto& [key, value] : compute.items()) top[key] = value;
  // Tile 4: before 16 + 100 = 116, after 16 + 125 = 141, change 25, 25 / 116 = 21.55% (+21.6% in
  // text). Total adds tile 6's 50 before and tile 8's 50 after: 166 -> 191, 25 / 166 = 15.06%
  // (+15.1%). Tiles appear compared, then added, then removed.
  const ordered_json expected = {
      {"format", "quarn-pkg/report-comparison/1"},
      {"report", "new.qprof"},
      {"baseline", "old.qprof"},
      {"clock_hz", 2000},
      {"baseline_clock_hz", 1000},
      {"tiles",
       {{{"physical_tile", 4},
         {"status", "compared"},
         {"before", 116},
         {"after", 141},
         {"change", 25},
         {"change_percent", 25.0 / 116 * 100},
         {"steps", {step(0, "Exchange", 16, 16, 0, 0.0), compute}}},
        {{"physical_tile", 8},
         {"status", "added"},
         {"before", none},
         {"after", 50},
         {"change", none},
         {"change_percent", none},
         {"steps", ordered_json::array()}},
        {{"physical_tile", 6},
         {"status", "removed"},
         {"before", 50},
         {"after", none},
         {"change", none},
         {"change_percent", none},
         {"steps", ordered_json::array()}}}},
      {"total",
       {{"before", 166}, {"after", 191}, {"change", 25}, {"change_percent", 25.0 / 166 * 100}}},
      {"top", {top}}};
  // The output is parsed before comparing, so spacing and line breaks do not count.
  EXPECT_EQ(ordered_json::parse(r.out), expected) << r.out;

  const Result text = run({"report", "new.qprof", "--baseline", "old.qprof"});
  EXPECT_EQ(text.out,
            "new.qprof against baseline old.qprof: 1 tile, 2 steps compared, 1 tile added, 1 tile "
            "removed\n"
            "clock 2000 Hz, baseline 1000 Hz: cycles are compared as counted\n"
            "\n"
            "  tile  before  after  change  change %\n"
            "     4     116    141     +25    +21.6%\n"
            "     8       -     50       -         -  added\n"
            "     6      50      -       -         -  removed\n"
            "   all     166    191     +25    +15.1%\n"
            "\n"
            "Top 1 step by change (1 of 2 steps changed)\n"
            "  tile  index  kind     operation  kernel  before  after  change  change %\n"
            "     4      1  Compute  op1        k          100    125     +25    +25.0%\n");
  // With only the added tile chosen nothing is compared; the total goes 0 -> 50, and with a before
  // of 0 there is no percentage, shown as "-".
  const Result only_added = run({"report", "new.qprof", "--baseline", "old.qprof", "--tile", "8"});
  EXPECT_EQ(only_added.status, 0);
  EXPECT_EQ(only_added.out,
            "new.qprof against baseline old.qprof: 0 tiles, 0 steps compared, 1 tile added\n"
            "clock 2000 Hz, baseline 1000 Hz: cycles are compared as counted\n"
            "\n"
            "  tile  before  after  change  change %\n"
            "     8       -     50       -         -  added\n"
            "   all       0     50     +50         -\n"
            "\n"
            "Top 0 steps by change (0 of 0 steps changed)\n");
}

// Each case edits a fresh copy of run_of(false), writes it as new.qprof and compares it with the
// unedited old.qprof.
TEST_F(ReportBaselineTest, OtherPlansAndOtherFilesAreRefused) {
  write_bytes(path("old.qprof"), report_bytes(run_of(false)));
  write_package("app.qpkg", profiled_application());
  const std::string differ = "quarn-pkg: new.qprof and old.qprof profile different plans: tile 4 ";
  struct Case {
    std::function<void(ProfileReport&)> change;
    std::vector<std::string> extra;  // after "new.qprof"
    int status;
    std::string err;
  };
  // Steps are described by kind, operation, kernel (left out when empty) and local_index (shown
  // only when it differs from the step's place); a repeated physical tile is refused before
  // matching; --tile 6 skips tile 4, so its missing step passes with status 0; a package as
  // baseline is refused with 1, a missing file with 2.
  const Case cases[] = {
      {[](ProfileReport& r) { r.tiles[0].samples.pop_back(); },
       {},
       1,
       differ + "has 1 step in new.qprof, 2 in old.qprof\n"},
      {[](ProfileReport& r) { r.tiles[0].samples[1].step.kind = ProfileStepKind::Idle; },
       {},
       1,
       differ + "step 1 is Idle \"op1\" kernel \"k\" in new.qprof, Compute \"op1\" kernel \"k\" in "
                "old.qprof\n"},
      {[](ProfileReport& r) { r.tiles[0].samples[1].step.kernel = ""; },
       {},
       1,
       differ +
           "step 1 is Compute \"op1\" in new.qprof, Compute \"op1\" kernel \"k\" in old.qprof\n"},
      {[](ProfileReport& r) { r.tiles[0].samples[0].step.local_index = 7; },
       {},
       1,
       differ + "step 0 is Exchange \"op0\" kernel \"k\" local_index 7 in new.qprof, Exchange "
                "\"op0\" kernel \"k\" in old.qprof\n"},
      {[](ProfileReport& r) { r.tiles[1].physical_tile = 4; },
       {},
       1,
       "quarn-pkg: new.qprof holds tile 4 twice; tiles are matched by physical_tile\n"},
      // Only the tile asked for must match.
      {[](ProfileReport& r) { r.tiles[0].samples.pop_back(); }, {"--tile", "6"}, 0, ""},
      {[](ProfileReport&) {},
       {"--tile", "5"},
       1,
       "quarn-pkg: new.qprof and old.qprof: no tile 5 in either report\n"},
      {[](ProfileReport&) {},
       {"--baseline", "app.qpkg"},
       1,
       "quarn-pkg: app.qpkg is an application package, not a profile file (try `quarn-pkg "
       "inspect`)\n"},
      {[](ProfileReport&) {},
       {"--baseline", "missing.qprof"},
       2,
       "quarn-pkg: missing.qprof: cannot read: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ProfileReport later = run_of(false);
    c.change(later);
    write_bytes(path("new.qprof"), report_bytes(later));
    std::vector<std::string> args = {"report", "new.qprof"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The default baseline is added only when the case gives none, so a case's own --baseline is
    // not followed by a second one.
    if (std::ranges::find(args, "--baseline") == args.end())
      args.insert(args.end(), {"--baseline", "old.qprof"});
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // Only failed runs are held to an empty stdout; the successful --tile 6 run's output is not
    // checked here.
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace
}  // namespace quarn_pkg_test

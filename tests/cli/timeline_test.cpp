// `quarn-pkg timeline`: the SVG parses as XML, has one bar per step in its tile's row and
// its kind's colour, a legend and an axis, and stays within bounds for 1 tile and 1500.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>

#include "profiles.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::CycleSample;
using quarn_package::ProfileReport;
using quarn_package::ProfileStepKind;

// Fill colour for each step kind, indexed by the kind's integer value, so kind 0 (Exchange in the
// legend) takes the first. expect_bars compares each bar's fill attribute with these strings
// exactly, so the SVG must write the colours in the same form.
const char* const kKindFills[] = {"#4e79a7", "#59a14f", "#f28e2b", "#bab0ac"};

// One SVG element with its tag name, its attributes by name, and the text of all its descendants,
// so the text nested inside a bar (what it says when pointed at) counts as the bar's own text.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // all text inside it

  // Uses at and stod, so a missing attribute or a value that does not start with a number throws
  // and fails the test with an exception rather than an assertion.
  double number(const std::string& attribute) const { return std::stod(attributes.at(attribute)); }
  // Compares the whole class attribute, so an element whose class is "step wide" is not counted as
  // a step.
  bool has_class(const std::string& cls) const {
    const auto found = attributes.find("class");
    return found != attributes.end() && found->second == cls;
  }
};

// Each element is pushed before its children are visited, so the output is in document order;
// expect_bars relies on that order matching the report's tiles and steps. Text and comment nodes
// get no entry, but their text still reaches each enclosing element's text.
void collect(xmlNode* node, std::vector<Element>& out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    Element element{.name = reinterpret_cast<const char*>(node->name)};
    for (xmlAttr* a = node->properties; a; a = a->next) {
      // For an attribute node the content is its value with entities resolved; the caller owns the
      // returned buffer, hence the xmlFree below.
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
      element.attributes[reinterpret_cast<const char*>(a->name)] =
          reinterpret_cast<const char*>(value);
      xmlFree(value);
    }
    // An element's content is all its descendant text, so the root's text holds every label in the
    // picture.
    xmlChar* text = xmlNodeGetContent(node);
    element.text = reinterpret_cast<const char*>(text);
    xmlFree(text);
    out.push_back(std::move(element));
    collect(node->children, out);
  }
}

// Every element of the document in document order; fails the test when it is not XML.
std::vector<Element> parse_svg(const std::string& text) {
  std::vector<Element> elements;
  // XML_PARSE_NONET keeps the parser from fetching anything over the network; XML_PARSE_HUGE lifts
  // libxml2's size limits for large pictures such as the 1500-tile one.
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "timeline.svg", nullptr,
                              XML_PARSE_NONET | XML_PARSE_HUGE);
  // ADD_FAILURE does not stop the test; the empty result is what makes callers'
  // ASSERT_FALSE(svg.empty()) stop them.
  if (!doc) {
    ADD_FAILURE() << "not well-formed XML";
    return elements;
  }
  // The root is collected first, so svg[0] is the element whose width and height bound every bar.
  collect(xmlDocGetRootElement(doc), elements);
  xmlFreeDoc(doc);
  return elements;
}

std::vector<Element> with_class(const std::vector<Element>& elements, const std::string& cls) {
  std::vector<Element> found;
  for (const Element& e : elements)
    if (e.has_class(cls)) found.push_back(e);
  return found;
}

std::vector<std::string> texts(const std::vector<Element>& elements) {
  std::vector<std::string> found;
  for (const Element& e : elements)
    if (e.name == "text") found.push_back(e.text);
  return found;
}

// `tiles` tiles of `steps` steps each; kinds cycle through the four, counters wrap on
// some tiles.
ProfileReport grid(std::uint32_t tiles, std::uint32_t steps, std::uint64_t clock_hz) {
  // Tile t is physical tile 3t and its counter starts at 4294966000 + 97t, near the top of the
  // 32-bit range. Tile 0's four steps end at 4294966640 without wrapping; tile 13 starts at
  // 4294967261 and its first 220-cycle step ends at 185 after the wrap.
  ProfileReport report{.clock_hz = clock_hz};
  for (std::uint32_t t = 0; t < tiles; ++t) {
    report.tiles.push_back({.physical_tile = t * 3});
    std::uint32_t counter = 4294966000u + 97 * t;
    for (std::uint32_t k = 0; k < steps; ++k) {
      // Durations cycle through 100, 140, 180, 220 and 260 cycles as t + k grows, so neighbouring
      // tiles do not have identical rows.
      const std::uint32_t end = counter + 100 + 40 * ((t + k) % 5);
      report.tiles.back().samples.push_back(
          {.step = {.local_index = k,
                    .operation = "op" + std::to_string(k),
                    .kind = static_cast<ProfileStepKind>((t + k) % 4)},
           .start_cycle = counter,
           .end_cycle = end});
      // Each step starts where the previous one ended, so a row has no gaps and no overlaps for
      // expect_bars to allow for.
      counter = end;
    }
  }
  return report;
}

class TimelineTest : public CliTest {
 protected:
  std::vector<Element> timeline_of(const ProfileReport& report) {
    write_bytes(path("r.qprof"), report_bytes(report));
    const Result r = run({"timeline", "r.qprof", "-o", "t.svg"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    return parse_svg(read_text(path("t.svg")));
  }

  // One bar per step, in report order, in its tile's row, its kind's colour, inside the
  // picture and starting no earlier than the bar before it in the row.
  void expect_bars(const std::vector<Element>& svg, const ProfileReport& report) {
    ASSERT_FALSE(svg.empty());
    // The root's size is the picture's bound; no bar may reach past it.
    const double width = svg[0].number("width"), height = svg[0].number("height");
    EXPECT_EQ(width, 1200);
    const std::vector<Element> bars = with_class(svg, "step");
    std::size_t steps = 0;
    for (const auto& tile : report.tiles) steps += tile.samples.size();
    ASSERT_EQ(bars.size(), steps);
    // i walks the bars in document order while t and s walk the report, so the SVG must list tiles
    // in report order and each tile's steps in sample order.
    std::size_t i = 0;
    double previous_row = -1;
    for (std::size_t t = 0; t < report.tiles.size(); ++t) {
      // A row of -1 means no bar of this tile has been seen yet; the first bar fixes the row.
      double row = -1, previous_end = 0;
      for (const CycleSample& s : report.tiles[t].samples) {
        SCOPED_TRACE("tile " + std::to_string(t) + " step " + std::to_string(s.step.local_index));
        const Element& bar = bars[i++];
        EXPECT_EQ(bar.attributes.at("fill"), kKindFills[static_cast<int>(s.step.kind)]);
        const double x = bar.number("x"), y = bar.number("y"), w = bar.number("width");
        if (row < 0) row = y;
        EXPECT_EQ(y, row) << "a tile's bars share one row";
        EXPECT_GT(y, previous_row);
        // Coordinates carry two decimals, so x and the previous x + w can each be off by up to
        // 0.005; 0.011 covers both.
        EXPECT_GE(x, previous_end - 0.011);  // coordinates keep two decimals
        EXPECT_GE(w, 0);
        EXPECT_GT(bar.number("height"), 0);
        EXPECT_LE(x + w, width + 0.011);
        EXPECT_LE(y + bar.number("height"), height);
        previous_end = x + w;
      }
      // A tile without samples leaves row at -1 and so does not move previous_row.
      if (row >= 0) previous_row = row;
    }
  }
};

TEST_F(TimelineTest, OneTileHasItsBarsLegendAxisAndLabel) {
  // One tile of four steps at 1 GHz: kinds Exchange, Compute, Synchronization and Idle lasting
  // 100, 140, 180 and 220 cycles, so the first bar's 100 cycles are 0.100 µs.
  const ProfileReport report = grid(1, 4, 1'000'000'000);
  const std::vector<Element> svg = timeline_of(report);
  ASSERT_FALSE(svg.empty());
  EXPECT_EQ(svg[0].name, "svg");
  expect_bars(svg, report);
  EXPECT_EQ(with_class(svg, "legend").size(), 4u);
  const std::vector<std::string> text = texts(svg);
  // The legend shares come from 640 cycles in all: 100 / 640 = 15.6%, 140 / 640 = 21.9%, 180 / 640
  // = 28.1% and 220 / 640 = 34.4%.
  for (const char* expected :
       {"Exchange 15.6%", "Compute 21.9%", "Synchronization 28.1%", "Idle 34.4%", "tile 0",
        "µs from each tile's first step", "Profile timeline: r.qprof", "op0", "0.0"}) {
    EXPECT_NE(std::ranges::find(text, expected), text.end()) << expected;
  }
  // Each bar says what it is when pointed at.
  EXPECT_EQ(with_class(svg, "step")[0].text, "tile 0, step 0: Exchange op0, 100 cycles (0.100 µs)");
}

TEST_F(TimelineTest, FifteenHundredTilesCompressRowsAndThinLabels) {
  // 1500 tiles of three steps give 4500 bars, and expect_bars still checks every one.
  const ProfileReport report = grid(1500, 3, 1'500'000'000);
  const std::vector<Element> svg = timeline_of(report);
  expect_bars(svg, report);
  EXPECT_LE(svg[0].number("height"), 1700);  // one pixel a row
  std::vector<double> label_y;
  for (const Element& e : svg)
    if (e.name == "text" && e.text.starts_with("tile ")) label_y.push_back(e.number("y"));
  // 1500 rows labelled every 20th row give 1500 / 20 = 75 labels, each at least 14 units below the
  // last so they do not overlap.
  EXPECT_EQ(label_y.size(), 75u);  // every 20th row
  for (std::size_t i = 1; i < label_y.size(); ++i) EXPECT_GE(label_y[i] - label_y[i - 1], 14);
}

TEST_F(TimelineTest, UnknownClockAxisInCyclesAndNamesAreEscaped) {
  // With clock_hz 0 the axis and tooltips stay in cycles. Tile 1 (physical tile 3) step 0 has kind
  // (1 + 0) % 4 = Compute and lasts 100 + 40 × 1 = 140 cycles; after tile 0's two steps it is bar
  // index 2.
  ProfileReport report = grid(2, 2, 0);
  // After parsing, <, & and the quotes come back as written, which shows they were escaped in the
  // file; the control byte comes back as the four characters \x01.
  report.tiles[1].samples[0].step.operation = "a<b & \"c\"\x01";
  const std::vector<Element> svg = timeline_of(report);
  expect_bars(svg, report);
  const std::vector<std::string> text = texts(svg);
  EXPECT_NE(std::ranges::find(text, "cycles from each tile's first step"), text.end());
  EXPECT_EQ(with_class(svg, "step")[2].text,
            "tile 3, step 0: Compute a<b & \"c\"\\x01, 140 cycles");

  // A report with no tiles must still produce a well-formed SVG, with no bars and a message in
  // their place.
  const std::vector<Element> empty = timeline_of(ProfileReport{.clock_hz = 1});
  EXPECT_TRUE(with_class(empty, "step").empty());
  const std::vector<std::string> empty_text = texts(empty);
  EXPECT_NE(std::ranges::find(empty_text, "no tiles in this report"), empty_text.end());
}

}  // namespace
}  // namespace quarn_pkg_test

/*
 * Renders a ProfileView as one SVG string, appended to in painting order. make_layout first fixes
 * the label column width, a whole-pixel row height, how often rows are labelled, the axis length
 * and the pixels per cycle. timeline_svg then adds the background, the header and legend, row
 * bands and labels, the axis with its gridlines, and last the step bars, so bars paint over bands
 * and gridlines. Every tile shares one cycle scale, counted from that tile's first step.
 */
#include "profile/timeline_svg.hpp"

#include <algorithm>
#include <cmath>

#include "common/enum_names.hpp"
#include "common/text_format.hpp"
#include "profile/number_text.hpp"
#include "profile/svg_text.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

// Sizes are SVG user units; the canvas width is fixed and only the height grows with the number of
// tiles.
constexpr double kWidth = 1200;
constexpr double kRightMargin = 24;
constexpr double kPlotTop = 84;  // below the title, the subtitle and the legend
constexpr double kAxisHeight = 56;
// Rows shrink to keep all tiles within this height, but never below one pixel.
constexpr double kRowsHeight = 720;
constexpr double kMaxRowHeight = 24;
constexpr double kLabelGap = 14;    // the least height one row label needs
constexpr double kCharWidth = 6.6;  // a generous mean width at 11 px, for fitting text
constexpr double kTargetTicks = 8;

// Colours of one step kind: the bar fill, and a text colour that reads on that fill.
struct KindStyle {
  const char* fill;
  const char* text;  // for labels on the bar
};
// Tableau 10: told apart at a glance, also with the common colour blindnesses.
constexpr KindStyle kStyles[kStepKindCount] = {
    {"#4e79a7", "#ffffff"},  // Exchange
    {"#59a14f", "#ffffff"},  // Compute
    {"#f28e2b", "#1f1f1f"},  // Synchronization
    {"#bab0ac", "#1f1f1f"},  // Idle
};
// Used for any kind whose value lies past the table, so an unexpected kind still draws.
constexpr KindStyle kUnknownKind = {"#000000", "#ffffff"};

const KindStyle& style_of(qp::ProfileStepKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kStepKindCount ? kStyles[index] : kUnknownKind;
}

struct Layout {
  double left = 0;        // x of the time origin; row labels end left of it
  double row_height = 0;  // whole pixels, so rows stay crisp
  double inset = 0;       // room above and below a bar within its row
  std::size_t label_every = 1;
  double span_units = 1;  // the axis's length in microseconds, or cycles without a clock
  // Scales both a step's offset and its length, so a step ending at the view's span lands on the
  // plot's right edge.
  double px_per_cycle = 0;
  double plot_width() const { return kWidth - kRightMargin - left; }
  double row_top(std::size_t row) const { return kPlotTop + static_cast<double>(row) * row_height; }
};

// Labels go on round rows (every 1, 2, 5, 10, 20, 50, ...) with room for their text.
std::size_t label_step(double row_height) {
  // Row height is at least one pixel, so the search ends by 20. For example, 3 px rows try 1 × 3
  // and 2 × 3, then 5 × 3 = 15 ≥ 14, so every fifth row is labelled.
  for (std::size_t decade = 1;; decade *= 10)
    for (std::size_t factor : {1, 2, 5})
      if (static_cast<double>(decade * factor) * row_height >= kLabelGap) return decade * factor;
}

std::string row_label(const TileView& tile) { return "tile " + std::to_string(tile.physical_tile); }

// The label column is 20 px plus the estimated width of the longest "tile N" label, but at least
// 72; "tile 123456" (11 characters) gives 20 + 72.6 = 92.6.
Layout make_layout(const ProfileView& view) {
  Layout layout;
  std::size_t widest = 0;
  for (const TileView& tile : view.tiles) widest = std::max(widest, row_label(tile).size());
  layout.left = std::max(72.0, 20 + kCharWidth * static_cast<double>(widest));
  const double rows = static_cast<double>(std::max<std::size_t>(view.tiles.size(), 1));
  // Zero tiles count as one row. With 100 tiles, floor(720 / 100) = 7 px rows, an inset of 1 and a
  // label every 2 rows; with 10 tiles, 72 px is capped at 24.
  layout.row_height = std::clamp(std::floor(kRowsHeight / rows), 1.0, kMaxRowHeight);
  layout.inset = layout.row_height >= 10 ? 3 : layout.row_height >= 4 ? 1 : 0;
  layout.label_every = label_step(layout.row_height);
  // A zero span is taken as one cycle, so px_per_cycle stays finite.
  const std::uint64_t span = std::max<std::uint64_t>(view.span, 1);
  layout.span_units = microseconds(span, view.clock_hz).value_or(static_cast<double>(span));
  layout.px_per_cycle = layout.plot_width() / static_cast<double>(span);
  return layout;
}

// Only the text is escaped; attributes are written as given, so callers pass ready-made markup.
std::string text_element(double x, double y, std::string_view attributes, std::string_view text) {
  return "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" " +
         std::string(attributes) + ">" + xml_text(text) + "</text>\n";
}

std::string rect_element(std::string_view cls, double x, double y, double w, double h,
                         std::string_view fill) {
  return "<rect class=\"" + std::string(cls) + "\" x=\"" + coordinate(x) + "\" y=\"" +
         coordinate(y) + "\" width=\"" + coordinate(w) + "\" height=\"" + coordinate(h) +
         "\" fill=\"" + std::string(fill) + "\"/>\n";
}

// Cycles, plus microseconds to three decimals whenever microseconds yields a value for this clock.
std::string duration_text(std::uint64_t cycles, std::uint64_t clock_hz) {
  std::string text = count(cycles, "cycle", "cycles");
  if (const auto us = microseconds(cycles, clock_hz)) text += " (" + fixed(*us, 3) + " µs)";
  return text;
}

// Draws the bold title, a grey summary line and a legend row of swatches, each labelled with its
// kind and, when share yields one, that kind's percentage of all cycles.
void add_header(std::string& out, const ProfileView& view, std::string_view title) {
  out += text_element(16, 26, "font-size=\"16\" font-weight=\"bold\"",
                      "Profile timeline: " + std::string(title));
  const std::string clock = view.clock_hz == 0 ? "clock unknown, time in cycles"
                                               : "clock " + std::to_string(view.clock_hz) + " Hz";
  out += text_element(16, 46, "font-size=\"12\" fill=\"#555555\"",
                      count(view.tiles.size(), "tile", "tiles") + ", " +
                          count(view.step_count, "step", "steps") + "; longest tile " +
                          duration_text(view.span, view.clock_hz) + "; " + clock);
  double x = 16;
  for (std::size_t k = 0; k < kStepKindCount; ++k) {
    std::string label = enum_name(kStepKinds[k]);
    if (const auto part = share(view.cycles_by_kind[k], view.total_cycles))
      label += " " + percent_text(part);
    out += rect_element("legend", x, 56, 12, 12, kStyles[k].fill);
    out += text_element(x + 17, 66, "font-size=\"12\"", label);
    // The next swatch starts after the estimated label width: a four-character label moves x by 17
    // + 26.4 + 24 = 67.4.
    x += 17 + kCharWidth * static_cast<double>(label.size()) + 24;
  }
}

// Grey bands on odd rows help follow a row once rows are at least 6 px tall. Labels go only on
// rows that are multiples of label_every, right-aligned 8 px left of the plot, with +4 bringing 11
// px text roughly onto the row's middle.
void add_rows(std::string& out, const ProfileView& view, const Layout& layout) {
  for (std::size_t row = 0; row < view.tiles.size(); ++row) {
    const double top = layout.row_top(row);
    if (layout.row_height >= 6 && row % 2 == 1)
      out +=
          rect_element("band", layout.left, top, layout.plot_width(), layout.row_height, "#f3f4f6");
    if (row % layout.label_every != 0) continue;
    const double middle = top + layout.row_height / 2;
    out += text_element(layout.left - 8, middle + 4, "font-size=\"11\" text-anchor=\"end\"",
                        row_label(view.tiles[row]));
    // With rows thinner than a label, a mark shows which row the label belongs to.
    if (layout.label_every > 1)
      out += "<line x1=\"" + coordinate(layout.left - 5) + "\" x2=\"" + coordinate(layout.left) +
             "\" y1=\"" + coordinate(middle) + "\" y2=\"" + coordinate(middle) +
             "\" stroke=\"#555555\" stroke-width=\"1\"/>\n";
  }
}

// 1, 2 or 5 times a power of ten, at least `raw`.
double nice_step(double raw) {
  // For raw 12.5 the decade is 10, and 2 × 10 = 20 is chosen; for raw 6, 5 × 1 falls short, so 10
  // × 1 is returned.
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (factor * decade >= raw) return factor * decade;
  return 10 * decade;
}

void add_axis(std::string& out, const ProfileView& view, const Layout& layout, double bottom) {
  const double step = nice_step(layout.span_units / kTargetTicks);
  // Enough decimals to show the step: 0.5 needs 1 and 0.02 needs 2. The small epsilon keeps a step
  // of 0.1, whose log may come out slightly past 1, at one decimal.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  const double right = layout.left + layout.plot_width();
  // The tolerance lets the last tick land on the span's end despite rounding: a span of 100 gives
  // a step of 20 and ticks at 0, 20, …, 100.
  for (int k = 0; k * step <= layout.span_units * (1 + 1e-9); ++k) {
    const double x = layout.left + k * step / layout.span_units * layout.plot_width();
    const std::string at = coordinate(x);
    out += "<line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + coordinate(kPlotTop) + "\" y2=\"" +
           coordinate(bottom) + "\" stroke=\"#dddddd\" stroke-width=\"1\"/>\n";
    out += "<line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + coordinate(bottom) + "\" y2=\"" +
           coordinate(bottom + 5) + "\" stroke=\"#333333\" stroke-width=\"1\"/>\n";
    out += text_element(x, bottom + 18, "font-size=\"11\" text-anchor=\"middle\"",
                        fixed(k * step, decimals));
  }
  out += "<line x1=\"" + coordinate(layout.left) + "\" x2=\"" + coordinate(right) + "\" y1=\"" +
         coordinate(bottom) + "\" y2=\"" + coordinate(bottom) +
         "\" stroke=\"#333333\" stroke-width=\"1\"/>\n";
  const std::string unit = view.clock_hz == 0 ? "cycles" : "µs";
  out += text_element(layout.left + layout.plot_width() / 2, bottom + 40,
                      "font-size=\"12\" text-anchor=\"middle\"",
                      unit + " from each tile's first step");
}

void add_bar(std::string& out, const TileView& tile, const StepView& step, std::uint64_t clock_hz,
             const Layout& layout, double top) {
  const qp::ProfileStep& s = step.sample->step;
  const KindStyle& style = style_of(s.kind);
  const double x = layout.left + static_cast<double>(step.offset) * layout.px_per_cycle;
  const double w = static_cast<double>(step.cycles) * layout.px_per_cycle;
  const double h = layout.row_height - 2 * layout.inset;
  // Tooltip text: the kind's name, then the operation and, in parentheses, the kernel, each only
  // when not empty.
  std::string what = enum_name(s.kind) + (s.operation.empty() ? "" : " " + s.operation);
  if (!s.kernel.empty()) what += " (" + s.kernel + ")";
  std::string bar = rect_element("step", x, top, w, h, style.fill);
  bar.erase(bar.size() - 3);  // reopen "/>\n" for the tooltip
  // Thin white edges keep neighbouring steps of one kind apart where there is room.
  if (layout.row_height >= 8 && w >= 3) bar += " stroke=\"#ffffff\" stroke-width=\"0.5\"";
  out += bar + "><title>" +
         xml_text(row_label(tile) + ", step " + std::to_string(s.local_index) + ": " + what + ", " +
                  duration_text(step.cycles, clock_hz)) +
         "</title></rect>\n";
  const std::string& label = s.operation.empty() ? enum_name(s.kind) : s.operation;
  // An inside label needs rows of 16 px or more and a bar at least as wide as its estimated text
  // plus 8; a 7-character label needs 6.6 × 7 + 8 = 54.2 px.
  if (layout.row_height >= 16 && w >= kCharWidth * static_cast<double>(label.size()) + 8)
    out += text_element(x + 4, top + h / 2 + 4,
                        "font-size=\"11\" fill=\"" + std::string(style.text) + "\"", label);
}

}  // namespace

std::string timeline_svg(const ProfileView& view, std::string_view title) {
  const Layout layout = make_layout(view);
  // An empty report keeps one row's room, for the line that says so.
  const double bottom = layout.row_top(std::max<std::size_t>(view.tiles.size(), 1));
  // With 30 tiles, rows are 24 px, so bottom is 84 + 30 × 24 = 804 and the picture is 860 tall.
  const double height = bottom + kAxisHeight;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(kWidth) +
         "\" height=\"" + coordinate(height) + "\" viewBox=\"0 0 " + coordinate(kWidth) + " " +
         coordinate(height) + "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
  out += rect_element("background", 0, 0, kWidth, height, "#ffffff");
  add_header(out, view, title);
  add_rows(out, view, layout);
  add_axis(out, view, layout, bottom);
  // Each bar's top is its row's top plus the inset, which with the height left after two insets
  // centres it vertically in the row.
  for (std::size_t row = 0; row < view.tiles.size(); ++row)
    for (const StepView& step : view.tiles[row].steps)
      add_bar(out, view.tiles[row], step, view.clock_hz, layout,
              layout.row_top(row) + layout.inset);
  // Zero tiles leave one empty row, and this note is written in it.
  if (view.tiles.empty())
    out += text_element(layout.left, kPlotTop + 16, "font-size=\"12\" fill=\"#555555\"",
                        "no tiles in this report");
  out += "</svg>\n";
  return out;
}

}  // namespace quarn_pkg

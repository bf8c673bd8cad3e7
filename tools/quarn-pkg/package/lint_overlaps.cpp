// The overlap checks: binding slices on one tile, host slices of one call in one page. Both
// sort the pieces once and sweep them, so a package with millions of slices costs
// n log n, not n^2.
#include <algorithm>
#include <tuple>

#include "common/text_format.hpp"
#include "package/lint_checks.hpp"

namespace quarn_pkg::lint_checks {
namespace qp = quarn_package;
namespace {

// A stretch of bytes [start, end) in one tile or page (`group`). `id` grows with the
// package's order, so equal starts keep that order.
struct Piece {
  std::uint64_t group = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t id = 0;
};

// Calls `overlap(later, earlier)` for every piece that starts before an earlier piece of
// its group ends, naming the earlier piece that reaches furthest. Empty pieces occupy
// nothing and must not be passed.
template <class Overlap>
void sweep(std::vector<Piece>& pieces, Overlap&& overlap) {
  std::ranges::sort(pieces, [](const Piece& a, const Piece& b) {
    return std::tie(a.group, a.start, a.id) < std::tie(b.group, b.start, b.id);
  });
  const Piece* reach = nullptr;
  for (const Piece& piece : pieces) {
    const bool same_group = reach && reach->group == piece.group;
    if (same_group && piece.start < reach->end) overlap(piece, *reach);
    if (!same_group || piece.end > reach->end) reach = &piece;
  }
}

std::string range_text(const Piece& piece) { return hex(piece.start) + ".." + hex(piece.end); }

// Which binding slice a piece is; its place is spelled only when it is reported.
struct SliceRef {
  std::uint32_t list = 0;  // into binding_lists()
  std::uint32_t binding = 0;
  std::uint32_t slice = 0;
};

void check_call(const qp::HostCallView& call, const std::string& place, Warnings& out) {
  const std::pair<const char*, qp::ListView<qp::HostSliceView>> directions[] = {
      {"inputs", call.inputs()}, {"outputs", call.outputs()}};
  for (const auto& [direction, slices] : directions) {
    std::vector<Piece> pieces;
    for (std::uint32_t i = 0; i < slices.size(); ++i) {
      const qp::HostSliceView slice = slices[i];
      // Validation keeps page_offset + size within the page, so the sum cannot wrap.
      if (slice.size() > 0)
        pieces.push_back(
            {slice.page(), slice.page_offset(), slice.page_offset() + slice.size(), i});
    }
    sweep(pieces, [&](const Piece& later, const Piece& earlier) {
      out.push_back({.code = "host-slices-overlap",
                     .place = place + "." + indexed(direction, later.id),
                     .key = std::string(call.name()),
                     .reason = "page " + std::to_string(later.group) + " bytes " +
                               range_text(later) + " overlap " + indexed(direction, earlier.id) +
                               ", at " + range_text(earlier)});
    });
  }
}

}  // namespace

void check_binding_overlaps(const qp::PackageView& package, Warnings& out) {
  const std::array<BindingList, 3> lists = binding_lists(package);
  std::vector<Piece> pieces;
  std::vector<SliceRef> refs;
  for (std::uint32_t l = 0; l < lists.size(); ++l)
    for (std::uint32_t b = 0; b < lists[l].bindings.size(); ++b) {
      const auto slices = lists[l].bindings[b].slices();
      for (std::uint32_t s = 0; s < slices.size(); ++s) {
        const qp::RegionSliceView slice = slices[s];
        if (slice.size() == 0) continue;
        // Validation keeps every slice within tile memory, so the end cannot wrap.
        pieces.push_back(
            {slice.tile(), slice.tile_address(), slice.tile_address() + slice.size(), refs.size()});
        refs.push_back({l, b, s});
      }
    }
  const auto place = [&lists](const SliceRef& ref) {
    return indexed(lists[ref.list].name, ref.binding) + "." + indexed("slices", ref.slice);
  };
  const auto name = [&lists](const SliceRef& ref) {
    return std::string(lists[ref.list].bindings[ref.binding].name());
  };
  sweep(pieces, [&](const Piece& later, const Piece& earlier) {
    const SliceRef& ref = refs[later.id];
    const SliceRef& other = refs[earlier.id];
    out.push_back({.code = "binding-slices-overlap",
                   .place = place(ref),
                   .key = name(ref),
                   .reason = "tile " + std::to_string(later.group) + " bytes " + range_text(later) +
                             " overlap " + place(other) + " (" + name(other) + "), at " +
                             range_text(earlier)});
  });
}

void check_host_call_overlaps(const qp::PackageView& package, Warnings& out) {
  const auto calls = package.host_exchange().calls();
  for (std::uint32_t c = 0; c < calls.size(); ++c)
    check_call(calls[c], indexed("host_exchange.calls", c), out);
}

}  // namespace quarn_pkg::lint_checks

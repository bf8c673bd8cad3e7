// The structural rules every package obeys, written once for records and for package
// views. The rules run in a fixed order and each walks its list in stored order, so the
// first broken rule, and only its message, is what a caller sees; the messages are fixed
// texts that tools and tests match exactly.
//
// An application here is anything with the accessors of PackageView (tiles(),
// host_exchange(), ...) whose lists have size() and operator[] and whose elements have
// the record's field names as accessors: PackageView itself, and records seen through
// model/record_access.hpp. Lookups go through IndexTables, one entry per element.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/checked.hpp"
#include "model/errors.hpp"
#include "model/format.hpp"
#include "model/index_table.hpp"
#include "model/try.hpp"
#include "quarn_package/application.hpp"

namespace quarn_package::detail::rules {

// (start, end) of one occupied stretch of tile memory.
using Range = std::pair<std::uint32_t, std::uint32_t>;

// What validation keeps per element, which a read charges against its budget with the
// element (traversal/element_cost.hpp): an IndexTable entry per tile, configuration write,
// profile plan, binding and host page, and a Range per segment.
inline constexpr std::size_t kBytesPerIndexed = IndexTable::kBytesPerEntry;
inline constexpr std::size_t kBytesPerSegment = sizeof(Range);

inline constexpr std::uint32_t kConfigWriteAlignment = 4;
inline constexpr std::uint64_t kCommandWordBytes = 4;

inline bool in_tile_window(std::uint32_t start, std::uint32_t end) {
  return start >= kTileMemoryBase && end <= kTileMemoryEnd;
}

// The tiles of an application by physical tile: the set of tiles met while the tiles are
// checked, and afterwards the tile set the later rules look tiles up in.
template <class Tiles>
class TileSet {
 public:
  explicit TileSet(const Tiles& tiles) : tiles_(tiles), table_(tiles.size()) {}

  // Adds the tile at `position`; false when a tile of its id is in already.
  bool add(std::uint32_t position) {
    const std::uint32_t id = tiles_[position].physical_tile();
    return table_.insert(position, table_.hash(id), same(id));
  }
  // The position of the tile `id`, if any.
  std::optional<std::uint32_t> find(std::uint32_t id) const {
    return table_.find(table_.hash(id), same(id));
  }
  bool contains(std::uint32_t id) const { return find(id).has_value(); }

  IndexTable release() && { return std::move(table_); }

 private:
  auto same(std::uint32_t id) const {
    return [this, id](std::uint32_t q) { return tiles_[q].physical_tile() == id; };
  }
  Tiles tiles_;
  IndexTable table_;
};

template <class Writes>
[[nodiscard]] Result<void> check_config_writes(const Writes& writes) {
  IndexTable offsets(writes.size());
  for (std::uint32_t i = 0; i < writes.size(); ++i) {
    const std::uint32_t offset = writes[i].offset();
    const auto same = [&](std::uint32_t q) { return writes[q].offset() == offset; };
    if (offset % kConfigWriteAlignment != 0 || !offsets.insert(i, offsets.hash(offset), same)) {
      return invalid("unaligned or duplicate device configuration write");
    }
  }
  return {};
}

// Checks one segment and records the stretch it occupies, if any, in `ranges`.
template <class Segment>
[[nodiscard]] Result<void> check_segment(std::uint32_t tile, const Segment& segment,
                                         std::vector<Range>& ranges) {
  const std::uint32_t address = segment.address();
  const std::uint32_t memory_size = segment.memory_size();
  const std::size_t data_size = segment.data().size();
  const auto end = checked_add(address, memory_size);
  if (!end) return invalid("segment address overflow");
  if (!in_tile_window(address, *end) || data_size > memory_size) {
    return invalid(format_message("invalid segment on tile ", tile, ": address=0x", Hex{address},
                                  " end=0x", Hex{*end}, " memory_size=", memory_size,
                                  " data_size=", data_size));
  }
  if (memory_size != 0) ranges.emplace_back(address, *end);
  return {};
}

// Sorting first makes the check one pass: in sorted order any overlap shows between
// neighbours, so no pair further apart needs comparing.
[[nodiscard]] inline Result<void> check_overlaps(std::uint32_t tile, std::vector<Range>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  const auto overlap = std::adjacent_find(
      ranges.begin(), ranges.end(),
      [](const Range& first, const Range& second) { return second.first < first.second; });
  if (overlap == ranges.end()) return {};
  const Range& first = overlap[0];
  const Range& second = overlap[1];
  return invalid(format_message("overlapping segments on tile ", tile, ": 0x", Hex{first.first},
                                "..0x", Hex{first.second}, " and 0x", Hex{second.first}, "..0x",
                                Hex{second.second}));
}

// Fills `tile_set` with every tile while checking the tiles one by one; a tile is
// finished before the next one is begun.
template <class Tiles>
[[nodiscard]] Result<void> check_tiles(const Tiles& tiles, TileSet<Tiles>& tile_set) {
  std::vector<Range> ranges;  // reused across tiles so it allocates only when it grows
  for (std::uint32_t i = 0; i < tiles.size(); ++i) {
    const auto tile = tiles[i];
    const std::uint32_t id = tile.physical_tile();
    if (!tile_set.add(i)) return invalid(format_message("duplicate physical tile ", id));
    const auto segments = tile.segments();
    ranges.clear();
    ranges.reserve(segments.size());
    for (std::uint32_t k = 0; k < segments.size(); ++k) {
      QP_RETURN_IF_ERROR(check_segment(id, segments[k], ranges));
    }
    QP_RETURN_IF_ERROR(check_overlaps(id, ranges));
  }
  return {};
}

template <class Steps>
bool steps_numbered_in_order(const Steps& steps) {
  for (std::uint32_t i = 0; i < steps.size(); ++i) {
    if (steps[i].local_index() != i) return false;
  }
  return true;
}

template <class Plans, class Tiles>
[[nodiscard]] Result<void> check_profile_plans(const Plans& plans, const TileSet<Tiles>& tile_set) {
  IndexTable planned(plans.size());
  for (std::uint32_t i = 0; i < plans.size(); ++i) {
    const auto plan = plans[i];
    const std::uint32_t id = plan.physical_tile();
    const auto same = [&](std::uint32_t q) { return plans[q].physical_tile() == id; };
    if (!tile_set.contains(id) || !planned.insert(i, planned.hash(id), same) ||
        !steps_numbered_in_order(plan.steps())) {
      return invalid("invalid tile profile plan");
    }
  }
  return {};
}

template <class Region, class Tiles>
bool debug_region_valid(const Region& region, const TileSet<Tiles>& tile_set) {
  const std::uint32_t tile = region.physical_tile();
  return !region.name().empty() && region.size() != 0 &&
         checked_add(region.address(), region.size()).has_value() &&
         (tile == kNoTile || tile_set.contains(tile));
}

template <class App, class Tiles>
[[nodiscard]] Result<void> check_debug_map(const App& app, const TileSet<Tiles>& tile_set) {
  for (const auto& symbol : app.debug_symbols()) {
    if (symbol.name().empty()) return invalid("invalid package debug map");
  }
  for (const auto& region : app.debug_regions()) {
    if (!debug_region_valid(region, tile_set)) return invalid("invalid package debug map");
  }
  return {};
}

template <class Slice, class Tiles>
[[nodiscard]] Result<void> check_binding_slice(std::string_view name, const Slice& slice,
                                               const TileSet<Tiles>& tile_set) {
  const std::uint64_t size = slice.size();
  if (size > UINT32_MAX) return invalid(format_message("binding ", name, " slice is too large"));
  const std::uint32_t address = slice.tile_address();
  const auto end = checked_add(address, static_cast<std::uint32_t>(size));
  if (!end) return invalid("binding address overflow");
  if (!tile_set.contains(slice.tile()) || !in_tile_window(address, *end)) {
    return invalid(format_message("binding ", name, " references invalid tile memory"));
  }
  return {};
}

// Inputs, outputs and weights share one set of names: position i of the set is binding
// i of the three lists one after another.
template <class App, class Tiles>
[[nodiscard]] Result<void> check_all_bindings(const App& app, const TileSet<Tiles>& tile_set) {
  const decltype(app.inputs()) lists[] = {app.inputs(), app.outputs(), app.weights()};
  const auto name_at = [&lists](std::uint32_t position) {
    for (const auto& list : lists) {
      if (position < list.size()) return list[position].name();
      position -= list.size();
    }
    return std::string_view();
  };
  IndexTable names(lists[0].size() + lists[1].size() + lists[2].size());
  std::uint32_t position = 0;
  for (const auto& list : lists) {
    for (std::uint32_t i = 0; i < list.size(); ++i, ++position) {
      const auto binding = list[i];
      const std::string_view name = binding.name();
      const auto same = [&](std::uint32_t q) { return name_at(q) == name; };
      if (name.empty() || !names.insert(position, names.hash(name), same)) {
        return invalid(format_message("empty or duplicate binding ", name));
      }
      for (const auto& slice : binding.slices()) {
        QP_RETURN_IF_ERROR(check_binding_slice(name, slice, tile_set));
      }
    }
  }
  return {};
}

// Host pages by index.
template <class Pages>
class PageTable {
 public:
  explicit PageTable(const Pages& pages) : pages_(pages), table_(pages.size()) {}
  bool add(std::uint32_t position) {
    const std::uint32_t index = pages_[position].index();
    return table_.insert(position, table_.hash(index), same(index));
  }
  // The size of page `index`, if there is one.
  std::optional<std::uint64_t> size_of(std::uint32_t index) const {
    const auto found = table_.find(table_.hash(index), same(index));
    if (!found) return std::nullopt;
    return pages_[*found].size();
  }

 private:
  auto same(std::uint32_t index) const {
    return [this, index](std::uint32_t q) { return pages_[q].index() == index; };
  }
  Pages pages_;
  IndexTable table_;
};

template <class Exchange, class Pages>
[[nodiscard]] Result<void> check_page_table(const Exchange& exchange, PageTable<Pages>& pages) {
  for (std::uint32_t i = 0; i < exchange.pages().size(); ++i) {
    if (!pages.add(i)) return invalid("invalid host page table");
  }
  for (const std::uint32_t index : exchange.attach_order()) {
    if (!pages.size_of(index)) return invalid("invalid host page table");
  }
  return {};
}

// True when `size` bytes at `offset` lie inside a page of `page_size` bytes; a sum beyond
// 64 bits lies outside every page.
inline bool fits_in_page(std::uint64_t offset, std::uint64_t size, std::uint64_t page_size) {
  const auto end = checked_add(offset, size);
  return end && *end <= page_size;
}

template <class Exchange, class Pages>
[[nodiscard]] Result<void> check_command_word(const Exchange& exchange,
                                              const PageTable<Pages>& pages) {
  // The command word matters only to a protocol that has calls to announce.
  if (exchange.calls().empty()) return {};
  const auto page_size = pages.size_of(exchange.command_page());
  if (!page_size || !fits_in_page(exchange.command_offset(), kCommandWordBytes, *page_size)) {
    return invalid("invalid host startup protocol");
  }
  return {};
}

// The batch-boundary rule for one direction of one host call.
template <class Ends>
[[nodiscard]] Result<void> check_batch_ends(std::string_view call_name, std::string_view direction,
                                            const Ends& ends, std::uint64_t slice_count) {
  std::uint64_t previous = 0;
  for (const std::uint32_t boundary : ends) {
    // Batch ends index slices in memory; on a platform whose sizes are narrower than
    // 32 bits a boundary might not be an index at all.
    if (!std::in_range<std::size_t>(boundary)) return invalid("host batch index exceeds usize");
    if (boundary <= previous || boundary > slice_count) {
      return invalid(format_message("host call ", call_name, " has invalid ", direction,
                                    " batch boundary ", boundary));
    }
    previous = boundary;
  }
  if (previous != slice_count) {
    return invalid(format_message("host call ", call_name, " ", direction, " batches cover ",
                                  previous, " of ", slice_count, " slices"));
  }
  return {};
}

template <class Slices, class Pages>
[[nodiscard]] Result<void> check_host_slices(std::string_view call_name, const Slices& slices,
                                             const PageTable<Pages>& pages) {
  for (const auto& slice : slices) {
    const auto page_size = pages.size_of(slice.page());
    if (!page_size) {
      return invalid(format_message("host call ", call_name, " references missing page"));
    }
    if (!fits_in_page(slice.page_offset(), slice.size(), *page_size)) {
      return invalid(format_message("host call ", call_name, " exceeds page bounds"));
    }
  }
  return {};
}

template <class Call, class Pages>
[[nodiscard]] Result<void> check_host_call(const Call& call, const PageTable<Pages>& pages) {
  const std::string_view name = call.name();
  if (call.invocations() == 0) {
    return invalid(format_message("host call ", name, " has no invocations"));
  }
  const auto inputs = call.inputs();
  const auto outputs = call.outputs();
  QP_RETURN_IF_ERROR(check_batch_ends(name, "input", call.input_batch_ends(), inputs.size()));
  QP_RETURN_IF_ERROR(check_batch_ends(name, "output", call.output_batch_ends(), outputs.size()));
  QP_RETURN_IF_ERROR(check_host_slices(name, inputs, pages));
  return check_host_slices(name, outputs, pages);
}

template <class Exchange>
[[nodiscard]] Result<void> check_host_exchange(const Exchange& exchange) {
  PageTable pages(exchange.pages());
  QP_RETURN_IF_ERROR(check_page_table(exchange, pages));
  QP_RETURN_IF_ERROR(check_command_word(exchange, pages));
  for (const auto& call : exchange.calls()) {
    QP_RETURN_IF_ERROR(check_host_call(call, pages));
  }
  return {};
}

// Every rule, in order. On success `tiles` is the table of the application's tiles by
// physical tile, positions in tiles(), which a view keeps for its lookups.
template <class App>
[[nodiscard]] Result<void> check_application(const App& app, IndexTable& tiles) {
  const auto tile_list = app.tiles();
  if (tile_list.empty()) return invalid("application has no tiles");
  QP_RETURN_IF_ERROR(check_config_writes(app.device_config_writes()));
  // Tile ids are unique once the tiles pass, so the set of tiles met is the tile set the
  // later rules look tiles up in.
  TileSet tile_set(tile_list);
  QP_RETURN_IF_ERROR(check_tiles(tile_list, tile_set));
  QP_RETURN_IF_ERROR(check_profile_plans(app.profile_tiles(), tile_set));
  QP_RETURN_IF_ERROR(check_debug_map(app, tile_set));
  QP_RETURN_IF_ERROR(check_all_bindings(app, tile_set));
  QP_RETURN_IF_ERROR(check_host_exchange(app.host_exchange()));
  tiles = std::move(tile_set).release();
  return {};
}

}  // namespace quarn_package::detail::rules

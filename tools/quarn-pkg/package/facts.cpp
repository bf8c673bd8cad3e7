/*
 * Gathers the derived facts of a package in one pass over its tiles. Each tile's segment memory
 * sizes and stored data sizes are added to the package totals, and the tile's own facts come from
 * the package's load_base and image_size lookups by physical tile id. Bindings are then appended
 * in the fixed group order input, output, weight, each tagged with its kind and binding_size.
 */
#include "package/facts.hpp"

namespace quarn_pkg {

namespace qp = quarn_package;

namespace {

TileFacts tile_facts(const qp::PackageView& package, const qp::TileImageView& tile) {
  const std::uint32_t id = tile.physical_tile();
  TileFacts facts{.physical_tile = id,
                  .segment_count = tile.segments().size(),
                  .entry_point = tile.entry_point()};
  // A tile without segments keeps load_base empty and image_bytes 0, and the package is not asked
  // for either.
  if (tile.segments().empty()) return facts;
  if (auto base = package.load_base(id)) facts.load_base = *base;
  if (auto size = package.image_size(id)) facts.image_bytes = *size;
  return facts;
}

}  // namespace

PackageFacts package_facts(const qp::PackageView& package) {
  PackageFacts facts;
  for (const qp::TileImageView& tile : package.tiles()) {
    for (const qp::SegmentView& segment : tile.segments()) {
      facts.segment_memory_bytes += segment.memory_size();
      facts.segment_data_bytes += segment.data().size();
    }
    facts.tiles.push_back(tile_facts(package, tile));
  }
  // Listing the groups in an array fixes the order of facts.bindings as inputs, then outputs, then
  // weights, whatever order the package stores them in.
  const std::pair<const char*, qp::ListView<qp::BindingView>> groups[] = {
      {"input", package.inputs()}, {"output", package.outputs()}, {"weight", package.weights()}};
  for (const auto& [kind, bindings] : groups)
    for (const qp::BindingView& binding : bindings)
      facts.bindings.push_back({kind, binding, qp::binding_size(binding)});
  return facts;
}

}  // namespace quarn_pkg

// PackageView: the checks of Application::read on the bytes in place (the traversal of
// package/decode.hpp building nothing, then the rules of model/rules.hpp on the view),
// and tile images through the tile table those rules build.
#include "model/log_emit.hpp"
#include "model/rules.hpp"
#include "model/tile_image.hpp"
#include "model/try.hpp"
#include "package/decode.hpp"
#include "package/schema.hpp"
#include "profile/build_report.hpp"
#include "quarn_package/reader_options.hpp"
#include "quarn_package/view.hpp"
#include "view/read_checked.hpp"
#include "view/state.hpp"

namespace quarn_package {

namespace schema = detail::schema;
using detail::view::structs;

// Uses the library's default reader options from capnp_reader_options().
Result<PackageView> PackageView::open(std::span<const std::uint8_t> input) {
  return open(input, capnp_reader_options());
}

Result<PackageView> PackageView::open(std::span<const std::uint8_t> input,
                                      const ReaderOptions& options) {
  detail::log_reading_package();
  // A parse failure returns here, before any shared state is allocated.
  QP_ASSIGN_OR_RETURN(detail::wire::Message message, detail::wire::Message::parse(input, options));
  // The message takes its final place before anything points to it.
  auto state = std::make_shared<detail::PackageViewState>(std::move(message));
  const detail::wire::MessageReader m(state->message);
  QP_ASSIGN_OR_RETURN(const detail::wire::StructReader root, m.root());
  // The header is checked before the full traversal, so a message with a wrong header fails before
  // any of its objects are visited.
  QP_RETURN_IF_ERROR(detail::check_header(m, root));
  detail::Skip nothing;
  // The Skip sink makes the traversal check every object without building a model; the accessors
  // rely on this later when they read with no budget or nesting count.
  QP_RETURN_IF_ERROR(detail::decode_application(m, root, nothing));
  // Root and tiles are stored before the view is made, because check_application reads them
  // through the view.
  state->root = root;
  state->tiles = structs(root, schema::Application::tiles);
  PackageView view(state);
  // check_application fills state->tile_table as it checks. The table is written through the local
  // non-const `state`, which the view already shares, so tile() sees it even though the view holds
  // the state as const.
  QP_RETURN_IF_ERROR(detail::rules::check_application(view, state->tile_table));
  // Logged only after the rules pass, using the view's own accessors.
  detail::log_package_read(view.tiles().size(), view.compiler_version());
  return view;
}

// Copies share one state, so the message and tile table live as long as any copy of the view.
PackageView::PackageView(std::shared_ptr<const detail::PackageViewState> state)
    : state_(std::move(state)) {}

std::size_t PackageView::message_bytes() const { return state_->message.message_bytes(); }

std::string_view PackageView::compiler_version() const {
  return detail::view::text(state_->root, schema::Application::compiler_version);
}
ListView<TileImageView> PackageView::tiles() const {
  // Uses the ListRef cached at open, while the other list accessors read their field again on each
  // call.
  return ListView<TileImageView>(state_->tiles);
}
ListView<BindingView> PackageView::inputs() const {
  // A field that cannot be read gives an empty list, never an error.
  return ListView<BindingView>(structs(state_->root, schema::Application::inputs));
}
ListView<BindingView> PackageView::outputs() const {
  return ListView<BindingView>(structs(state_->root, schema::Application::outputs));
}
ListView<BindingView> PackageView::weights() const {
  return ListView<BindingView>(structs(state_->root, schema::Application::weights));
}
HostExchangeView PackageView::host_exchange() const {
  return HostExchangeView(detail::view::child(state_->root, schema::Application::host_exchange));
}
ListView<EntryPointView> PackageView::entry_points() const {
  return ListView<EntryPointView>(structs(state_->root, schema::Application::entry_points));
}
ListView<DeviceConfigWriteView> PackageView::device_config_writes() const {
  return ListView<DeviceConfigWriteView>(
      structs(state_->root, schema::Application::device_config_writes));
}
ListView<TileProfilePlanView> PackageView::profile_tiles() const {
  return ListView<TileProfilePlanView>(structs(state_->root, schema::Application::profile_tiles));
}
ListView<DebugSymbolView> PackageView::debug_symbols() const {
  return ListView<DebugSymbolView>(structs(state_->root, schema::Application::debug_symbols));
}
ListView<DebugRegionView> PackageView::debug_regions() const {
  return ListView<DebugRegionView>(structs(state_->root, schema::Application::debug_regions));
}

Result<TileImageView> PackageView::tile(std::uint32_t physical_tile) const {
  const ListView<TileImageView> tiles(state_->tiles);
  const detail::IndexTable& table = state_->tile_table;
  // find probes from the hash and passes each candidate position q to the lambda. Comparing the
  // stored physical_tile settles hash collisions.
  const auto position = table.find(table.hash(physical_tile), [&](std::uint32_t q) {
    return tiles[q].physical_tile() == physical_tile;
  });
  // A tile absent from the table gives the unknown_tile error instead of an empty view.
  if (!position) return detail::tile_image::unknown_tile(physical_tile);
  return tiles[*position];
}

namespace {

// Shared by load_base and image_size, so both report an unknown tile the same way and derive the
// extent from the tile's segments.
[[nodiscard]] Result<detail::tile_image::Extent> extent_of(const PackageView& view,
                                                           std::uint32_t physical_tile) {
  QP_ASSIGN_OR_RETURN(const TileImageView tile, view.tile(physical_tile));
  return detail::tile_image::extent(physical_tile, tile.segments());
}

}  // namespace

Result<std::uint32_t> PackageView::load_base(std::uint32_t physical_tile) const {
  // Each call repeats the lookup and the extent computation; image_size does the same work again.
  QP_ASSIGN_OR_RETURN(const auto extent, extent_of(*this, physical_tile));
  return extent.load_base;
}

Result<std::uint64_t> PackageView::image_size(std::uint32_t physical_tile) const {
  QP_ASSIGN_OR_RETURN(const auto extent, extent_of(*this, physical_tile));
  return extent.size;
}

// Returns a new vector, whereas tile_image_into writes into a buffer the caller supplies.
Result<std::vector<std::uint8_t>> PackageView::tile_image(std::uint32_t physical_tile) const {
  QP_ASSIGN_OR_RETURN(const TileImageView tile, this->tile(physical_tile));
  return detail::tile_image::build(physical_tile, tile.segments());
}

Result<void> PackageView::tile_image_into(std::uint32_t physical_tile,
                                          std::span<std::uint8_t> destination) const {
  QP_ASSIGN_OR_RETURN(const TileImageView tile, this->tile(physical_tile));
  return detail::tile_image::fill(physical_tile, tile.segments(), destination);
}

Application PackageView::to_application() const {
  Application app;
  // The same traversal as Application::read's, which open() has seen pass on these bytes.
  (void)detail::decode_application(detail::wire::MessageReader::unmetered(state_->message),
                                   detail::wire::StructReader::checked(state_->root), app);
  return app;
}

Result<ProfileReport> PackageView::profile_report(std::span<const std::uint8_t> output,
                                                  std::uint64_t clock_hz) const {
  // Passes the view itself, so the report builder can reach the package's tiles and other fields
  // through it.
  return detail::profile_report::build(*this, output, clock_hz);
}

}  // namespace quarn_package

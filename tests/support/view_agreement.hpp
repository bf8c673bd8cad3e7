// Whether the views agree with the copying readers on some bytes: open fails exactly when
// read fails, with an equal error; on success to_application() (to_report()) and the
// records rebuilt through every accessor equal read's result, and every tile image,
// whole or written into caller memory, equals Application::tile_image. Shared by the
// differential test and the view fuzz target; each returns what differs, or "".
#pragma once

#include <quarn_package/package.hpp>

#include "support/text_of.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace quarn_package::testing {

// The records as the accessors read them, field by field.
inline ProfileStep step_from(const ProfileStepView& s) {
  ProfileStep step{.local_index = s.local_index(),
                   .phase = s.phase(),
                   .epoch = s.epoch(),
                   .operation = std::string(s.operation()),
                   .kind = s.kind(),
                   .kernel = std::string(s.kernel()),
                   .exchange_event_cycles = s.exchange_event_cycles()};
  for (const auto& m : s.metadata()) {
    step.metadata.push_back({std::string(m.name()), std::string(m.value())});
  }
  // Metadata pairs and then exchange activities are appended in list order, so a view that
  // reorders or drops an element gives a step that differs from read's result.
  for (const auto& a : s.exchange_activities()) {
    step.exchange_activities.push_back({a.kind(), a.start_cycle(), a.end_cycle()});
  }
  return step;
}

// Each slice view becomes a HostSlice by position, in the aggregate's field order: page, page
// offset, file offset, size.
inline std::vector<HostSlice> host_slices_from(const ListView<HostSliceView>& slices) {
  std::vector<HostSlice> out;
  for (const auto& s : slices)
    out.push_back({s.page(), s.page_offset(), s.file_offset(), s.size()});
  return out;
}

// Each binding is emplaced before its slices are filled. The slices are pushed through the
// returned reference, which is used only before the next emplace_back could reallocate `out`.
inline std::vector<Binding> bindings_from(const ListView<BindingView>& bindings) {
  std::vector<Binding> out;
  for (const auto& b : bindings) {
    Binding& binding = out.emplace_back(Binding{.name = std::string(b.name()),
                                                .dtype = std::string(b.dtype()),
                                                .shape = b.shape().to_vector()});
    for (const auto& s : b.slices()) {
      binding.slices.push_back({s.tile(), s.tile_address(), s.file_offset(), s.size()});
    }
  }
  return out;
}

// The scalars and the attach order come straight from the view. Pages and calls are then appended
// in list order, and each call's input and output slices go through host_slices_from.
inline HostExchange host_exchange_from(const HostExchangeView& e) {
  HostExchange exchange{.startup_mark = e.startup_mark(),
                        .command_page = e.command_page(),
                        .command_offset = e.command_offset(),
                        .attach_order = e.attach_order().to_vector()};
  for (const auto& p : e.pages()) exchange.pages.push_back({p.index(), p.size()});
  for (const auto& c : e.calls()) {
    exchange.calls.push_back({.name = std::string(c.name()),
                              .command = c.command(),
                              .phases = c.phases(),
                              .inputs = host_slices_from(c.inputs()),
                              .outputs = host_slices_from(c.outputs()),
                              .invocations = c.invocations(),
                              .input_batch_ends = c.input_batch_ends().to_vector(),
                              .output_batch_ends = c.output_batch_ends().to_vector()});
  }
  return exchange;
}

// The application is rebuilt through the accessors alone, never through to_application.
// package_disagreement compares both paths with Application::read, so a fault in either path
// shows.
inline Application application_from(const PackageView& view) {
  Application app{.compiler_version = std::string(view.compiler_version())};
  for (const auto& t : view.tiles()) {
    TileImage& tile =
        app.tiles.emplace_back(TileImage{.physical_tile = t.physical_tile(),
                                         .entry_point = t.entry_point(),
                                         .command_address = t.command_address(),
                                         .diagnostic_address = t.diagnostic_address()});
    // Segment data is copied out of the view's byte range into an owned vector, so the record no
    // longer refers to the input bytes.
    for (const auto& s : t.segments()) {
      tile.segments.push_back(
          {s.address(), s.memory_size(), {s.data().begin(), s.data().end()}, s.flags()});
    }
  }
  // Inputs, outputs and weights share one list shape, so one conversion serves all three.
  app.inputs = bindings_from(view.inputs());
  app.outputs = bindings_from(view.outputs());
  app.weights = bindings_from(view.weights());
  app.host_exchange = host_exchange_from(view.host_exchange());
  for (const auto& e : view.entry_points()) {
    app.entry_points.push_back({std::string(e.name()), e.command(), e.external_syncs()});
  }
  for (const auto& w : view.device_config_writes()) {
    app.device_config_writes.push_back({w.offset(), w.value()});
  }
  for (const auto& p : view.profile_tiles()) {
    TileProfilePlan& plan = app.profile_tiles.emplace_back(TileProfilePlan{p.physical_tile()});
    for (const auto& s : p.steps()) plan.steps.push_back(step_from(s));
  }
  for (const auto& s : view.debug_symbols()) {
    app.debug_symbols.push_back({std::string(s.name()), s.address()});
  }
  for (const auto& r : view.debug_regions()) {
    app.debug_regions.push_back({r.physical_tile(), r.address(), r.size(), std::string(r.name())});
  }
  return app;
}

// This mirrors application_from for reports: each sample's step goes through the same step_from
// that package steps use.
inline ProfileReport report_from(const ProfileView& view) {
  ProfileReport report{.clock_hz = view.clock_hz()};
  for (const auto& t : view.tiles()) {
    TileProfile& tile = report.tiles.emplace_back(TileProfile{t.physical_tile()});
    for (const auto& s : t.samples()) {
      tile.samples.push_back({step_from(s.step()), s.start_cycle(), s.end_cycle()});
    }
  }
  return report;
}

// The tile images of at most `max_tiles` tiles (an image can be far larger than its
// package), and an id no tile has.
inline std::string tile_disagreement(const Application& app, const PackageView& view,
                                     std::size_t max_tiles) {
  // Only the first `max_tiles` tiles are checked, because one image can be far larger than the
  // package.
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < app.tiles.size() && i < max_tiles; ++i) {
    ids.push_back(app.tiles[i].physical_tile);
  }
  // This finds the smallest id held by no tile, so both sides are also checked on a missing tile.
  // With tiles 0, 1 and 3, the loop stops at 2.
  std::uint32_t unused = 0;
  while (std::any_of(app.tiles.begin(), app.tiles.end(),
                     [&](const TileImage& t) { return t.physical_tile == unused; })) {
    ++unused;
  }
  ids.push_back(unused);
  for (const std::uint32_t id : ids) {
    const std::string tile = "tile " + std::to_string(id) + ": ";
    // Application::tile_image is the reference. The view's result is compared with it whole, so an
    // error must match as well as a success.
    const auto image = app.tile_image(id);
    if (view.tile_image(id) != image) return tile + "tile_image differs";
    const auto size = view.image_size(id);
    // Where no image can be made, image_size and tile_image_into must fail with exactly that
    // error. The empty destination is enough here, because the call is expected to fail.
    if (!image) {
      if (size || size.error() != image.error()) return tile + "image_size does not fail alike";
      std::vector<std::uint8_t> none;
      if (view.tile_image_into(id, none) != std::unexpected(image.error())) {
        return tile + "tile_image_into does not fail alike";
      }
      continue;
    }
    if (size != image->size()) return tile + "image_size differs";
    // This is the segment list of the tile whose id is `id`. The find_if position is turned into
    // an index into app.tiles.
    const auto& segments =
        app.tiles[static_cast<std::size_t>(
                      std::find_if(app.tiles.begin(), app.tiles.end(),
                                   [&](const TileImage& t) { return t.physical_tile == id; }) -
                      app.tiles.begin())]
            .segments;
    // The load base must be the lowest segment address: segments at 0x4C100 and 0x4C000 give
    // 0x4C000.
    const auto lowest =
        std::min_element(segments.begin(), segments.end(),
                         [](const Segment& a, const Segment& b) { return a.address < b.address; });
    if (view.load_base(id) != lowest->address) return tile + "load_base differs";
    std::vector<std::uint8_t> into(image->size(), 0xA5);  // not zero: gaps must be zeroed
    if (!view.tile_image_into(id, into) || into != *image) return tile + "tile_image_into differs";
    // With one byte more than the image needs, the call must fail with Kind::Invalid rather than
    // write a partial image.
    into.push_back(0);
    const auto wrong = view.tile_image_into(id, into);
    if (wrong || wrong.error().kind() != PackageError::Kind::Invalid) {
      return tile + "a destination of the wrong size is not refused";
    }
  }
  return "";
}

// Whether open and read both succeed, or both fail with equal errors.
template <class Record, class View>
std::string outcome_disagreement(const Result<Record>& read, const Result<View>& view) {
  // This reports which side accepted the bytes, and prints the error of the side that refused
  // them.
  if (read.has_value() != view.has_value()) {
    return read ? "open refused what read reads: " + text_of(view.error())
                : "open accepted what read refuses: " + text_of(read.error());
  }
  // When both sides fail, their errors must be equal, and not merely both present.
  if (!read && read.error() != view.error()) {
    return "read refused with " + text_of(read.error()) + ", open with " + text_of(view.error());
  }
  return "";
}

// `max_tiles` is passed on to tile_disagreement and bounds how many tile images are built.
inline std::string package_disagreement(std::span<const std::uint8_t> bytes,
                                        std::size_t max_tiles = 64) {
  const Result<Application> read = Application::read(bytes);
  const Result<PackageView> view = PackageView::open(bytes);
  // An empty outcome with a failed read means both refused alike, which is agreement. The
  // remaining checks need a successful read, so they are skipped then.
  if (std::string outcome = outcome_disagreement(read, view); !outcome.empty() || !read) {
    return outcome;
  }
  // The view's bulk conversion, then the accessor rebuild, then the tile images are checked. The
  // first difference found is returned.
  if (view->to_application() != *read) return "to_application differs from read";
  if (application_from(*view) != *read) return "the accessors differ from read";
  if (const std::string tiles = tile_disagreement(*read, *view, max_tiles); !tiles.empty()) {
    return tiles;
  }
  // Any bytes will do as a runtime output; the input itself is at hand.
  if (view->profile_report(bytes, 1000) != read->profile_report(bytes, 1000)) {
    return "profile_report differs";
  }
  return "";
}

// Reports have no tile images, so only the outcome, to_report and the accessor rebuild are
// compared with ProfileReport::read.
inline std::string profile_disagreement(std::span<const std::uint8_t> bytes) {
  const Result<ProfileReport> read = ProfileReport::read(bytes);
  const Result<ProfileView> view = ProfileView::open(bytes);
  if (std::string outcome = outcome_disagreement(read, view); !outcome.empty() || !read) {
    return outcome;
  }
  if (view->to_report() != *read) return "to_report differs from read";
  if (report_from(*view) != *read) return "the accessors differ from read";
  return "";
}

}  // namespace quarn_package::testing

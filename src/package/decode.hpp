// The one traversal of a package message: the header, then every field in the order of
// the record's fields, each text and data blob copied once when a record is built.
// Application::read instantiates it to build the record; PackageView::open to build
// nothing, so both find the same faults in the same order and charge the same budget;
// PackageView::to_application to build the record again from the checked bytes.
#pragma once

#include <string_view>

#include "model/errors.hpp"
#include "model/log_emit.hpp"
#include "model/try.hpp"
#include "package/schema.hpp"
#include "profile_common/step_codec.hpp"
#include "quarn_package/application.hpp"
#include "traversal/traverse.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail {

// Reads one segment into a Segment record or, when kBuilds<Out> is false, into nothing. The data
// blob is fetched in both modes, so a bad data pointer fails the view path and the record path
// alike. Only the copy of the blob and the scalar fields depend on building.
template <class Out>
[[nodiscard]] Result<void> read_segment(const wire::MessageReader& m, const wire::StructReader& s,
                                        Out& segment) {
  using S = schema::Segment;
  QP_ASSIGN_OR_RETURN(const auto data, m.read_data(s, S::data));
  if constexpr (kBuilds<Out>) {
    segment.address = s.get(S::address);
    segment.memory_size = s.get(S::memory_size);
    // The record gets its own copy of the bytes, made here once. The span `data` refers into the
    // message, which the record returned by the reader outlives.
    segment.data.assign(data.begin(), data.end());
    segment.flags = s.get(S::flags);
  }
  return {};
}

// Scalars first, then the segment list. The scalars are plain data reads with no error path, so
// only the list can fail here, and it is read in both modes.
template <class Out>
[[nodiscard]] Result<void> read_tile(const wire::MessageReader& m, const wire::StructReader& t,
                                     Out& tile) {
  using T = schema::TileImage;
  if constexpr (kBuilds<Out>) {
    tile.physical_tile = t.get(T::physical_tile);
    tile.entry_point = t.get(T::entry_point);
    tile.command_address = t.get(T::command_address);
    tile.diagnostic_address = t.get(T::diagnostic_address);
  }
  // part(tile, &TileImage::segments) names the member the list fills, and each element goes
  // through read_segment.
  return read_struct_list<Segment>(
      m, t, T::segments, part(tile, &TileImage::segments),
      [&m](const wire::StructReader& s, auto& segment) { return read_segment(m, s, segment); });
}

// Fields are read in the order name, dtype, shape, slices, the order write_bindings sets them. The
// first failing field ends the read, and the fields after it are not looked at.
template <class Out>
[[nodiscard]] Result<void> read_binding(const wire::MessageReader& m, const wire::StructReader& b,
                                        Out& binding) {
  using B = schema::Binding;
  using R = schema::RegionSlice;
  QP_RETURN_IF_ERROR(read_text(m, b, B::name, part(binding, &Binding::name)));
  QP_RETURN_IF_ERROR(read_text(m, b, B::dtype, part(binding, &Binding::dtype)));
  QP_RETURN_IF_ERROR(read_u32_list(m, b, B::shape, part(binding, &Binding::shape)));
  return read_struct_list<RegionSlice>(
      m, b, B::slices, part(binding, &Binding::slices),
      [](const wire::StructReader& s, auto& slice) -> Result<void> {
        if constexpr (kBuilds<std::remove_cvref_t<decltype(slice)>>) {
          // The braced list fills RegionSlice's members in declaration order. That order has to
          // stay tile, tile_address, file_offset, size for the four values to land in the right
          // members.
          slice = {s.get(R::tile), s.get(R::tile_address), s.get(R::file_offset),
                   s.get(R::size_bytes)};
        }
        return {};
      });
}

// Reads one list of bindings. It serves inputs, outputs and weights alike, which differ only in
// the root pointer field passed in.
template <class Out>
[[nodiscard]] Result<void> read_bindings(const wire::MessageReader& m,
                                         const wire::StructReader& root, wire::PointerField field,
                                         Out& out) {
  return read_struct_list<Binding>(
      m, root, field, out,
      [&m](const wire::StructReader& b, auto& binding) { return read_binding(m, b, binding); });
}

// Reads the input or output slices of one host call, chosen by `field`. A slice has only data
// fields, so the lambda cannot fail and only the list read itself can.
template <class Out>
[[nodiscard]] Result<void> read_host_slices(const wire::MessageReader& m,
                                            const wire::StructReader& call,
                                            wire::PointerField field, Out& out) {
  using S = schema::HostSlice;
  return read_struct_list<
      HostSlice>(m, call, field, out, [](const wire::StructReader& s, auto& slice) -> Result<void> {
    if constexpr (kBuilds<std::remove_cvref_t<decltype(slice)>>) {
      // The same positional rule as for RegionSlice applies: page, page_offset, file_offset, size.
      slice = {s.get(S::page), s.get(S::page_offset), s.get(S::file_offset), s.get(S::size_bytes)};
    }
    return {};
  });
}

// Reads the text first, then the three scalars, then both slice lists and both batch-end lists, in
// the record's order rather than the order write_host_exchange creates them in. Each list is found
// through its own pointer field, so reading in record order works whatever order the writer placed
// them in.
template <class Out>
[[nodiscard]] Result<void> read_host_call(const wire::MessageReader& m, const wire::StructReader& c,
                                          Out& call) {
  using C = schema::HostCall;
  QP_RETURN_IF_ERROR(read_text(m, c, C::name, part(call, &HostCall::name)));
  if constexpr (kBuilds<Out>) {
    call.command = c.get(C::command);
    call.phases = c.get(C::phases);
    // schema::HostCall declares invocations with a default of 1, and that default travels with the
    // field into get.
    call.invocations = c.get(C::invocations);
  }
  QP_RETURN_IF_ERROR(read_host_slices(m, c, C::inputs, part(call, &HostCall::inputs)));
  QP_RETURN_IF_ERROR(read_host_slices(m, c, C::outputs, part(call, &HostCall::outputs)));
  QP_RETURN_IF_ERROR(
      read_u32_list(m, c, C::input_batch_ends, part(call, &HostCall::input_batch_ends)));
  return read_u32_list(m, c, C::output_batch_ends, part(call, &HostCall::output_batch_ends));
}

// Reads the single host-exchange struct under the root, then its pages, attach order and calls, in
// that order.
template <class Out>
[[nodiscard]] Result<void> read_host_exchange(const wire::MessageReader& m,
                                              const wire::StructReader& root, Out& exchange) {
  using E = schema::HostExchange;
  using P = schema::HostPage;
  // This read happens in both modes, so a bad host_exchange pointer fails here for the view as for
  // the record.
  QP_ASSIGN_OR_RETURN(const wire::StructReader e,
                      m.read_struct(root, schema::Application::host_exchange));
  if constexpr (kBuilds<Out>) {
    exchange.startup_mark = e.get(E::startup_mark);
    exchange.command_page = e.get(E::command_page);
    exchange.command_offset = e.get(E::command_offset);
  }
  QP_RETURN_IF_ERROR(
      read_struct_list<HostPage>(m, e, E::pages, part(exchange, &HostExchange::pages),
                                 [](const wire::StructReader& p, auto& page) -> Result<void> {
                                   if constexpr (kBuilds<std::remove_cvref_t<decltype(page)>>) {
                                     // Braced positionally: index, then size.
                                     page = {p.get(P::index), p.get(P::size_bytes)};
                                   }
                                   return {};
                                 }));
  QP_RETURN_IF_ERROR(
      read_u32_list(m, e, E::attach_order, part(exchange, &HostExchange::attach_order)));
  // Calls come last. Each one runs read_host_call, which can fail on its name or on any of its
  // four lists.
  return read_struct_list<HostCall>(
      m, e, E::calls, part(exchange, &HostExchange::calls),
      [&m](const wire::StructReader& c, auto& call) { return read_host_call(m, c, call); });
}

// The name text is read first, so a bad name stops the read before command and external_syncs are
// copied.
template <class Out>
[[nodiscard]] Result<void> read_entry_points(const wire::MessageReader& m,
                                             const wire::StructReader& root, Out& out) {
  using E = schema::EntryPoint;
  return read_struct_list<EntryPoint>(
      m, root, schema::Application::entry_points, out,
      [&m](const wire::StructReader& e, auto& entry) -> Result<void> {
        QP_RETURN_IF_ERROR(read_text(m, e, E::name, part(entry, &EntryPoint::name)));
        if constexpr (kBuilds<std::remove_cvref_t<decltype(entry)>>) {
          entry.command = e.get(E::command);
          entry.external_syncs = e.get(E::external_syncs);
        }
        return {};
      });
}

// A device config write carries only two 32-bit values, so an element cannot fail and only the
// list pointer is checked.
template <class Out>
[[nodiscard]] Result<void> read_config_writes(const wire::MessageReader& m,
                                              const wire::StructReader& root, Out& out) {
  using W = schema::DeviceConfigWrite;
  return read_struct_list<DeviceConfigWrite>(
      m, root, schema::Application::device_config_writes, out,
      [](const wire::StructReader& w, auto& write) -> Result<void> {
        if constexpr (kBuilds<std::remove_cvref_t<decltype(write)>>) {
          write = {w.get(W::offset), w.get(W::value)};
        }
        return {};
      });
}

// Each plan is a tile number plus a list of steps. The steps are decoded by read_profile_step from
// profile_common/step_codec.hpp, the counterpart of the writer's write_profile_step.
template <class Out>
[[nodiscard]] Result<void> read_profile_plans(const wire::MessageReader& m,
                                              const wire::StructReader& root, Out& out) {
  using P = schema::TileProfilePlan;
  return read_struct_list<TileProfilePlan>(
      m, root, schema::Application::profile_tiles, out,
      [&m](const wire::StructReader& p, auto& plan) {
        if constexpr (kBuilds<std::remove_cvref_t<decltype(plan)>>) {
          plan.physical_tile = p.get(P::physical_tile);
        }
        return read_struct_list<ProfileStep>(m, p, P::steps, part(plan, &TileProfilePlan::steps),
                                             [&m](const wire::StructReader& s, auto& step) {
                                               return read_profile_step(m, s, step);
                                             });
      });
}

// Reads symbols, then regions. It takes the whole application because it fills two of its members,
// debug_symbols and debug_regions.
template <class Out>
[[nodiscard]] Result<void> read_debug_info(const wire::MessageReader& m,
                                           const wire::StructReader& root, Out& app) {
  using A = schema::Application;
  using Sym = schema::DebugSymbol;
  using Reg = schema::DebugRegion;
  QP_RETURN_IF_ERROR(read_struct_list<DebugSymbol>(
      m, root, A::debug_symbols, part(app, &Application::debug_symbols),
      [&m](const wire::StructReader& s, auto& symbol) -> Result<void> {
        QP_RETURN_IF_ERROR(read_text(m, s, Sym::name, part(symbol, &DebugSymbol::name)));
        if constexpr (kBuilds<std::remove_cvref_t<decltype(symbol)>>) {
          symbol.address = s.get(Sym::address);
        }
        return {};
      }));
  return read_struct_list<DebugRegion>(
      m, root, A::debug_regions, part(app, &Application::debug_regions),
      [&m](const wire::StructReader& r, auto& region) {
        if constexpr (kBuilds<std::remove_cvref_t<decltype(region)>>) {
          region.physical_tile = r.get(Reg::physical_tile);
          region.address = r.get(Reg::address);
          region.size = r.get(Reg::size_bytes);
        }
        // A region's name is read after its scalars, matching write_debug_info, which sets it
        // last. A symbol's name comes first on both sides.
        return read_text(m, r, Reg::name, part(region, &DebugRegion::name));
      });
}

// The header fields, in the order they are checked; only a mismatch is "incompatible",
// a broken or non-UTF-8 target is an error of its own.
[[nodiscard]] inline Result<void> check_header(const wire::MessageReader& m,
                                               const wire::StructReader& root) {
  using A = schema::Application;
  // One error serves every header mismatch, so the result does not say which header field
  // differed.
  const auto incompatible = [] { return invalid("incompatible package header"); };
  // The version is compared before any pointer is followed, so a package of another schema version
  // fails without its target being read.
  if (root.get(A::schema_version) != schema::kSchemaVersion) return incompatible();
  QP_ASSIGN_OR_RETURN(const auto target, m.read_text(root, A::target));
  // A target that is not UTF-8 returns check_utf8's own error here, not the incompatible-header
  // one.
  QP_RETURN_IF_ERROR(check_utf8(target));
  // The bytes are viewed as chars for the comparison with kTarget, with no copy made.
  if (std::string_view(reinterpret_cast<const char*>(target.data()), target.size()) !=
      schema::kTarget) {
    return incompatible();
  }
  // Base and size must equal kTileMemoryBase and kTileMemorySize, the constants write_application
  // stores.
  if (root.get(A::tile_memory_base) != kTileMemoryBase) return incompatible();
  if (root.get(A::tile_memory_size) != kTileMemorySize) return incompatible();
  return {};
}

// Every field of the root after the header, in the record's order, into `app` (a default
// application) or Skip.
template <class Out>
[[nodiscard]] Result<void> decode_application(const wire::MessageReader& m,
                                              const wire::StructReader& root, Out& app) {
  using A = schema::Application;
  // Compiler version first. Each call below returns on its first fault, so a later field is never
  // examined once an earlier one fails.
  QP_RETURN_IF_ERROR(
      read_text(m, root, A::compiler_version, part(app, &Application::compiler_version)));
  QP_RETURN_IF_ERROR(read_struct_list<TileImage>(
      m, root, A::tiles, part(app, &Application::tiles),
      [&m](const wire::StructReader& t, auto& tile) { return read_tile(m, t, tile); }));
  QP_RETURN_IF_ERROR(read_bindings(m, root, A::inputs, part(app, &Application::inputs)));
  QP_RETURN_IF_ERROR(read_bindings(m, root, A::outputs, part(app, &Application::outputs)));
  QP_RETURN_IF_ERROR(read_bindings(m, root, A::weights, part(app, &Application::weights)));
  // The host exchange is one struct rather than a list, and read_host_exchange fetches it from the
  // root itself.
  QP_RETURN_IF_ERROR(read_host_exchange(m, root, part(app, &Application::host_exchange)));
  QP_RETURN_IF_ERROR(read_entry_points(m, root, part(app, &Application::entry_points)));
  QP_RETURN_IF_ERROR(read_config_writes(m, root, part(app, &Application::device_config_writes)));
  QP_RETURN_IF_ERROR(read_profile_plans(m, root, part(app, &Application::profile_tiles)));
  return read_debug_info(m, root, app);
}

// The two events of a package read, emitted by Application::read and PackageView::open.
inline void log_reading_package() { log_emit(log::Level::Info, "reading application package"); }
// Returns before the field list is built when Info is off. In reader.cpp, tiles and compiler come
// from the record after validation has passed.
inline void log_package_read(std::uint64_t tiles, std::string_view compiler) {
  if (!log_enabled(log::Level::Info)) return;
  log_emit(log::Level::Info, "application package read",
           {{"tiles", tiles}, {"compiler", compiler}});
}

}  // namespace quarn_package::detail

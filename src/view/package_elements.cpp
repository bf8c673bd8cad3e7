// The element views of packages: each field read in place through the schema tables.
#include "package/schema.hpp"
#include "profile/build_report.hpp"
#include "profile_common/schema.hpp"
#include "profile_common/step_codec.hpp"
#include "quarn_package/view.hpp"
#include "view/read_checked.hpp"

namespace quarn_package {

namespace schema = detail::schema;
using detail::view::number;
using detail::view::numbers;
using detail::view::structs;
using detail::view::text;

std::vector<std::uint32_t> U32ListView::to_vector() const {
  // Copies the values out through the view's own iterators, so the vector can be used
  // independently of the view and the message it reads.
  return std::vector<std::uint32_t>(begin(), end());
}

// Every accessor in this file reads its field from ref_ on each call, at the place the schema
// table names, rather than holding a copy in the view.
std::uint32_t SegmentView::address() const { return number(ref_, schema::Segment::address); }
std::uint32_t SegmentView::memory_size() const {
  return number(ref_, schema::Segment::memory_size);
}
std::span<const std::uint8_t> SegmentView::data() const {
  return detail::view::data(ref_, schema::Segment::data);
}
std::uint32_t SegmentView::flags() const { return number(ref_, schema::Segment::flags); }

std::uint32_t TileImageView::physical_tile() const {
  return number(ref_, schema::TileImage::physical_tile);
}
std::uint32_t TileImageView::entry_point() const {
  return number(ref_, schema::TileImage::entry_point);
}
std::uint32_t TileImageView::command_address() const {
  return number(ref_, schema::TileImage::command_address);
}
std::uint32_t TileImageView::diagnostic_address() const {
  return number(ref_, schema::TileImage::diagnostic_address);
}
// Returns a list view built from the pointer field schema::TileImage::segments, with each element
// read as a SegmentView.
ListView<SegmentView> TileImageView::segments() const {
  return ListView<SegmentView>(structs(ref_, schema::TileImage::segments));
}

// When build runs on a PackageView, tile() is the key of its slice map, compared with each plan's
// physical_tile.
std::uint32_t RegionSliceView::tile() const { return number(ref_, schema::RegionSlice::tile); }
std::uint32_t RegionSliceView::tile_address() const {
  return number(ref_, schema::RegionSlice::tile_address);
}
// Offsets and sizes are 64-bit where tiles and addresses are 32-bit; binding_size saturates
// file_offset + size, and plan_counters checks base + file_offset for overflow.
std::uint64_t RegionSliceView::file_offset() const {
  return number(ref_, schema::RegionSlice::file_offset);
}
std::uint64_t RegionSliceView::size() const {
  return number(ref_, schema::RegionSlice::size_bytes);
}

// find_cycle_binding compares this name with kProfileCyclesBinding and takes the first binding
// that matches, summing the extents of the bindings before it as its base.
std::string_view BindingView::name() const { return text(ref_, schema::Binding::name); }
std::string_view BindingView::dtype() const { return text(ref_, schema::Binding::dtype); }
U32ListView BindingView::shape() const {
  return U32ListView(numbers(ref_, schema::Binding::shape));
}
// For binding_size the order of slices matters only through their maximum, but for the profile
// report it decides which slice each tile keeps.
ListView<RegionSliceView> BindingView::slices() const {
  return ListView<RegionSliceView>(structs(ref_, schema::Binding::slices));
}

std::uint64_t binding_size(const BindingView& binding) {
  // Same saturating maximum as for records: slices at offset 0 of size 8 and at offset 16 of size
  // 4 give max(8, 20) = 20.
  return detail::profile_report::binding_size(binding.slices());
}

std::uint32_t HostPageView::index() const { return number(ref_, schema::HostPage::index); }
// Page and host slice sizes and offsets are read as 64-bit values, while host call counts are
// 32-bit.
std::uint64_t HostPageView::size() const { return number(ref_, schema::HostPage::size_bytes); }

std::uint32_t HostSliceView::page() const { return number(ref_, schema::HostSlice::page); }
std::uint64_t HostSliceView::page_offset() const {
  return number(ref_, schema::HostSlice::page_offset);
}
std::uint64_t HostSliceView::file_offset() const {
  return number(ref_, schema::HostSlice::file_offset);
}
std::uint64_t HostSliceView::size() const { return number(ref_, schema::HostSlice::size_bytes); }

std::string_view HostCallView::name() const { return text(ref_, schema::HostCall::name); }
std::uint32_t HostCallView::command() const { return number(ref_, schema::HostCall::command); }
std::uint32_t HostCallView::phases() const { return number(ref_, schema::HostCall::phases); }
ListView<HostSliceView> HostCallView::inputs() const {
  return ListView<HostSliceView>(structs(ref_, schema::HostCall::inputs));
}
ListView<HostSliceView> HostCallView::outputs() const {
  return ListView<HostSliceView>(structs(ref_, schema::HostCall::outputs));
}
std::uint32_t HostCallView::invocations() const {
  return number(ref_, schema::HostCall::invocations);
}
U32ListView HostCallView::input_batch_ends() const {
  return U32ListView(numbers(ref_, schema::HostCall::input_batch_ends));
}
U32ListView HostCallView::output_batch_ends() const {
  return U32ListView(numbers(ref_, schema::HostCall::output_batch_ends));
}

std::uint32_t HostExchangeView::startup_mark() const {
  return number(ref_, schema::HostExchange::startup_mark);
}
std::uint32_t HostExchangeView::command_page() const {
  return number(ref_, schema::HostExchange::command_page);
}
std::uint64_t HostExchangeView::command_offset() const {
  return number(ref_, schema::HostExchange::command_offset);
}
ListView<HostPageView> HostExchangeView::pages() const {
  return ListView<HostPageView>(structs(ref_, schema::HostExchange::pages));
}
U32ListView HostExchangeView::attach_order() const {
  return U32ListView(numbers(ref_, schema::HostExchange::attach_order));
}
ListView<HostCallView> HostExchangeView::calls() const {
  return ListView<HostCallView>(structs(ref_, schema::HostExchange::calls));
}

std::string_view EntryPointView::name() const { return text(ref_, schema::EntryPoint::name); }
std::uint32_t EntryPointView::command() const { return number(ref_, schema::EntryPoint::command); }
std::uint32_t EntryPointView::external_syncs() const {
  return number(ref_, schema::EntryPoint::external_syncs);
}

std::uint32_t DeviceConfigWriteView::offset() const {
  return number(ref_, schema::DeviceConfigWrite::offset);
}
std::uint32_t DeviceConfigWriteView::value() const {
  return number(ref_, schema::DeviceConfigWrite::value);
}

std::string_view ProfileMetadataView::name() const { return text(ref_, schema::Metadata::name); }
std::string_view ProfileMetadataView::value() const { return text(ref_, schema::Metadata::value); }

// The kinds were checked to be enumerants when the view was opened.
ExchangeActivityKind ProfileExchangeActivityView::kind() const {
  // The stored 16-bit number is the enumerant's own value, since the schema counts come from the
  // records' enumerations, so a plain cast yields the kind.
  return static_cast<ExchangeActivityKind>(number(ref_, schema::ExchangeActivity::kind));
}
std::uint32_t ProfileExchangeActivityView::start_cycle() const {
  return number(ref_, schema::ExchangeActivity::start_cycle);
}
std::uint32_t ProfileExchangeActivityView::end_cycle() const {
  return number(ref_, schema::ExchangeActivity::end_cycle);
}

std::uint32_t ProfileStepView::local_index() const {
  return number(ref_, schema::Step::local_index);
}
std::uint32_t ProfileStepView::phase() const { return number(ref_, schema::Step::phase); }
std::uint32_t ProfileStepView::epoch() const { return number(ref_, schema::Step::epoch); }
std::string_view ProfileStepView::operation() const { return text(ref_, schema::Step::operation); }
ProfileStepKind ProfileStepView::kind() const {
  // read_profile_step rejects any stored kind at or above kStepKinds with a SchemaEnum error, so
  // after a successful traversal only in-range numbers reach this cast.
  return static_cast<ProfileStepKind>(number(ref_, schema::Step::kind));
}
std::string_view ProfileStepView::kernel() const { return text(ref_, schema::Step::kernel); }
ListView<ProfileMetadataView> ProfileStepView::metadata() const {
  return ListView<ProfileMetadataView>(structs(ref_, schema::Step::metadata));
}
ListView<ProfileExchangeActivityView> ProfileStepView::exchange_activities() const {
  return ListView<ProfileExchangeActivityView>(structs(ref_, schema::Step::exchange_activities));
}
std::uint32_t ProfileStepView::exchange_event_cycles() const {
  return number(ref_, schema::Step::exchange_event_cycles);
}
ProfileStep ProfileStepView::to_record() const {
  // The step is filled in place, as the readers fill theirs, and stays default when the view
  // refers to no message.
  ProfileStep step;
  if (ref_.message == nullptr) return step;
  // The same decoding as the readers'; open() has seen it succeed on these bytes.
  (void)detail::read_profile_step(detail::wire::MessageReader::unmetered(*ref_.message),
                                  detail::wire::StructReader::checked(ref_), step);
  // The returned error is discarded; read_profile_step sets the scalar fields only after every
  // text and list has been read, so those stay default unless the whole read succeeds.
  return step;
}

// build looks up the cycle slice whose tile equals this number, and fails with "no slice for tile"
// when there is none.
std::uint32_t TileProfilePlanView::physical_tile() const {
  return number(ref_, schema::TileProfilePlan::physical_tile);
}
// build needs steps().size() + 1 counters of 4 bytes for a plan: 3 steps take 4 counters, a slice
// of exactly 16 bytes, and sample k spans counters k and k + 1.
ListView<ProfileStepView> TileProfilePlanView::steps() const {
  return ListView<ProfileStepView>(structs(ref_, schema::TileProfilePlan::steps));
}

std::string_view DebugSymbolView::name() const { return text(ref_, schema::DebugSymbol::name); }
std::uint32_t DebugSymbolView::address() const {
  return number(ref_, schema::DebugSymbol::address);
}

std::uint32_t DebugRegionView::physical_tile() const {
  return number(ref_, schema::DebugRegion::physical_tile);
}
std::uint32_t DebugRegionView::address() const {
  return number(ref_, schema::DebugRegion::address);
}
// Debug region sizes are 32-bit, unlike the 64-bit sizes of binding and host slices.
std::uint32_t DebugRegionView::size() const {
  return number(ref_, schema::DebugRegion::size_bytes);
}
std::string_view DebugRegionView::name() const { return text(ref_, schema::DebugRegion::name); }

}  // namespace quarn_package

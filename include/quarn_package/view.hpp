// Zero-copy views of application packages and profile files: check the bytes once, then
// read them where they lie.
//
// PackageView::open makes every check that Application::read makes (framing, pointers, the
// read budget, the header, the UTF-8 of every text, the enumerants, then every rule of
// validate), on the caller's bytes in place, in the same order: it fails exactly when read
// fails, with an equal PackageError, and emits the same two events. It copies no data;
// besides validation's working sets it keeps only a table of the tiles. Afterwards every
// accessor reads the bytes where they lie: texts as std::string_view, segment data as
// std::span, lists and structs as small value views, numbers decoded on access. As the
// bytes were all checked, accessors cannot fail on structure and return plain values.
// ProfileView does the same for profile files.
//
// A loader maps a package (MappedFile), opens a view, and copies each tile's image
// straight into the tile's destination with tile_image_into; the data pages it never
// copies are never even read.
//
// Lifetimes: views borrow. The input bytes must outlive the view and everything it hands
// out. Element views (TileImageView, ...) and lists also refer to the PackageView or
// ProfileView they came from (any copy of it will do), which must live as well. Copying or
// moving a view is cheap: copies share the checked message and the tile table.
//
// Memory: open allocates at most 2 x the input's size + 64 KiB, whatever the input:
// validation's working sets and the tile table are 6 bytes per element, and no element
// costs less than a word of the read budget (twice the message's words).
//
// Threads: a view is immutable; any number of threads may read one at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_package/application.hpp"
#include "quarn_package/detail/message_ref.hpp"
#include "quarn_package/error.hpp"
#include "quarn_package/profile.hpp"
#include "quarn_package/reader_options.hpp"
#include "quarn_package/step.hpp"

namespace quarn_package {

namespace detail {
struct PackageViewState;
struct ProfileViewState;
}  // namespace detail

namespace detail {

// Walks a list view by index. It holds a copy of the (small) list, so it stays valid
// however long the list it came from lives.
template <class List, class Value>
class IndexIterator {
 public:
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::forward_iterator_tag;
  IndexIterator() = default;
  IndexIterator(const List& list, std::uint32_t i) : list_(list), i_(i) {}
  Value operator*() const { return list_[i_]; }
  IndexIterator& operator++() {
    ++i_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator before = *this;
    ++i_;
    return before;
  }
  bool operator==(const IndexIterator& other) const { return i_ == other.i_; }

 private:
  List list_;
  std::uint32_t i_ = 0;
};

// What every element view holds: the struct it reads. Constructed by the library.
class StructView {
 public:
  StructView() = default;  // every field at its default
  explicit StructView(StructRef ref) : ref_(ref) {}

 protected:
  StructRef ref_;
};

}  // namespace detail

// A list of structs of the message, each element seen as `Element`. Indexing past the end
// gives the element every field of which is at its default.
template <class Element>
class ListView {
 public:
  using iterator = detail::IndexIterator<ListView, Element>;

  ListView() = default;  // empty
  // For the library: the list behind a field.
  explicit ListView(detail::ListRef ref) : ref_(ref) {}

  std::uint32_t size() const { return ref_.count; }
  bool empty() const { return ref_.count == 0; }
  Element operator[](std::uint32_t i) const { return Element(ref_.element(i)); }
  iterator begin() const { return {*this, 0}; }
  iterator end() const { return {*this, ref_.count}; }

 private:
  detail::ListRef ref_;
};

// A list of unsigned 32-bit numbers of the message. Indexing past the end gives 0.
class U32ListView {
 public:
  using iterator = detail::IndexIterator<U32ListView, std::uint32_t>;

  U32ListView() = default;  // empty
  // For the library: the list behind a field.
  explicit U32ListView(detail::ListRef ref) : ref_(ref) {}

  std::uint32_t size() const { return ref_.count; }
  bool empty() const { return ref_.count == 0; }
  std::uint32_t operator[](std::uint32_t i) const { return ref_.u32(i); }
  iterator begin() const { return {*this, 0}; }
  iterator end() const { return {*this, ref_.count}; }
  // A copy of the numbers.
  std::vector<std::uint32_t> to_vector() const;

 private:
  detail::ListRef ref_;
};

// The element views below read the fields of the record of the same name (Segment,
// TileImage, ...); each accessor is named after its field. Each is constructed by the
// library from the struct it reads; a default-constructed one reads every field as its
// default (zero, empty text, empty list).

// A Segment in place; data() is the segment's bytes in the input.
class SegmentView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t address() const;
  std::uint32_t memory_size() const;
  std::span<const std::uint8_t> data() const;
  std::uint32_t flags() const;
};

// A TileImage in place.
class TileImageView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t physical_tile() const;
  std::uint32_t entry_point() const;
  std::uint32_t command_address() const;
  std::uint32_t diagnostic_address() const;
  ListView<SegmentView> segments() const;
};

// A RegionSlice in place.
class RegionSliceView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t tile() const;
  std::uint32_t tile_address() const;
  std::uint64_t file_offset() const;
  std::uint64_t size() const;
};

// A Binding in place.
class BindingView : public detail::StructView {
 public:
  using StructView::StructView;
  std::string_view name() const;
  std::string_view dtype() const;
  U32ListView shape() const;
  ListView<RegionSliceView> slices() const;
};

// binding_size of a binding in place: the largest file_offset + size over its slices, each
// sum saturating at 2^64 - 1; 0 without slices.
std::uint64_t binding_size(const BindingView& binding);

// A HostPage in place.
class HostPageView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t index() const;
  std::uint64_t size() const;
};

// A HostSlice in place.
class HostSliceView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t page() const;
  std::uint64_t page_offset() const;
  std::uint64_t file_offset() const;
  std::uint64_t size() const;
};

// A HostCall in place; invocations() is decoded as the file stores it (1 when absent).
class HostCallView : public detail::StructView {
 public:
  using StructView::StructView;
  std::string_view name() const;
  std::uint32_t command() const;
  std::uint32_t phases() const;
  ListView<HostSliceView> inputs() const;
  ListView<HostSliceView> outputs() const;
  std::uint32_t invocations() const;
  U32ListView input_batch_ends() const;
  U32ListView output_batch_ends() const;
};

// The HostExchange in place; all defaults when the package has none.
class HostExchangeView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t startup_mark() const;
  std::uint32_t command_page() const;
  std::uint64_t command_offset() const;
  ListView<HostPageView> pages() const;
  U32ListView attach_order() const;
  ListView<HostCallView> calls() const;
};

// An EntryPoint in place.
class EntryPointView : public detail::StructView {
 public:
  using StructView::StructView;
  std::string_view name() const;
  std::uint32_t command() const;
  std::uint32_t external_syncs() const;
};

// A DeviceConfigWrite in place.
class DeviceConfigWriteView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t offset() const;
  std::uint32_t value() const;
};

// A ProfileMetadata entry in place.
class ProfileMetadataView : public detail::StructView {
 public:
  using StructView::StructView;
  std::string_view name() const;
  std::string_view value() const;
};

// A ProfileExchangeActivity in place.
class ProfileExchangeActivityView : public detail::StructView {
 public:
  using StructView::StructView;
  ExchangeActivityKind kind() const;
  std::uint32_t start_cycle() const;
  std::uint32_t end_cycle() const;
};

// A ProfileStep in place.
class ProfileStepView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t local_index() const;
  std::uint32_t phase() const;
  std::uint32_t epoch() const;
  std::string_view operation() const;
  ProfileStepKind kind() const;
  std::string_view kernel() const;
  ListView<ProfileMetadataView> metadata() const;
  ListView<ProfileExchangeActivityView> exchange_activities() const;
  std::uint32_t exchange_event_cycles() const;
  // A copy as a record, equal to what the copying readers build.
  ProfileStep to_record() const;
};

// A TileProfilePlan in place.
class TileProfilePlanView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t physical_tile() const;
  ListView<ProfileStepView> steps() const;
};

// A DebugSymbol in place.
class DebugSymbolView : public detail::StructView {
 public:
  using StructView::StructView;
  std::string_view name() const;
  std::uint32_t address() const;
};

// A DebugRegion in place.
class DebugRegionView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t physical_tile() const;
  std::uint32_t address() const;
  std::uint32_t size() const;
  std::string_view name() const;
};

// An application package, checked and read in place. The accessors mirror the fields of
// Application.
class PackageView {
 public:
  // Checks the package at the front of `input` where it lies (no alignment required,
  // nothing after the message looked at): the same checks, errors and events as
  // Application::read. Allocates at most 2 x input.size() + 64 KiB.
  [[nodiscard]] static Result<PackageView> open(std::span<const std::uint8_t> input);
  // The same under the caller's limits, as Application::read takes them. They bound the
  // checks of open; the accessors afterwards read what open has checked, without limits.
  [[nodiscard]] static Result<PackageView> open(std::span<const std::uint8_t> input,
                                                const ReaderOptions& options);

  // Bytes of the framed message at the front of the input.
  std::size_t message_bytes() const;

  std::string_view compiler_version() const;
  ListView<TileImageView> tiles() const;
  ListView<BindingView> inputs() const;
  ListView<BindingView> outputs() const;
  ListView<BindingView> weights() const;
  HostExchangeView host_exchange() const;
  ListView<EntryPointView> entry_points() const;
  ListView<DeviceConfigWriteView> device_config_writes() const;
  ListView<TileProfilePlanView> profile_tiles() const;
  ListView<DebugSymbolView> debug_symbols() const;
  ListView<DebugRegionView> debug_regions() const;

  // The tile of a physical tile id, in constant time; "unknown tile {}" when there is none.
  [[nodiscard]] Result<TileImageView> tile(std::uint32_t physical_tile) const;
  // The lowest segment address of a tile: where byte 0 of its image belongs. Errors as
  // tile_image's.
  [[nodiscard]] Result<std::uint32_t> load_base(std::uint32_t physical_tile) const;
  // The size in bytes of a tile's image. Errors as tile_image's.
  [[nodiscard]] Result<std::uint64_t> image_size(std::uint32_t physical_tile) const;
  // The same bytes, errors and trace event as Application::tile_image of to_application().
  [[nodiscard]] Result<std::vector<std::uint8_t>> tile_image(std::uint32_t physical_tile) const;
  // Writes a tile's image straight into `destination`, which must be exactly
  // image_size(physical_tile) bytes (else an Invalid error, nothing written): each data
  // byte is written once, and only the gaps between segments and the bytes past each
  // segment's data are zeroed. Emits tile_image's trace event.
  [[nodiscard]] Result<void> tile_image_into(std::uint32_t physical_tile,
                                             std::span<std::uint8_t> destination) const;

  // A copy of everything as records: equal to what Application::read returns for the
  // same bytes. Emits no event.
  Application to_application() const;
  // The same result as Application::profile_report on to_application(), read in place.
  [[nodiscard]] Result<ProfileReport> profile_report(std::span<const std::uint8_t> output,
                                                     std::uint64_t clock_hz) const;

 private:
  explicit PackageView(std::shared_ptr<const detail::PackageViewState> state);
  std::shared_ptr<const detail::PackageViewState> state_;
};

// A CycleSample in place; step() reads as the all-default step when the file has none.
class CycleSampleView : public detail::StructView {
 public:
  using StructView::StructView;
  ProfileStepView step() const;
  std::uint32_t start_cycle() const;
  std::uint32_t end_cycle() const;
};

// A TileProfile in place.
class TileProfileView : public detail::StructView {
 public:
  using StructView::StructView;
  std::uint32_t physical_tile() const;
  ListView<CycleSampleView> samples() const;
};

// A profile file, checked and read in place. The accessors mirror ProfileReport.
class ProfileView {
 public:
  // Checks the profile file at the front of `input` where it lies: fails exactly when
  // ProfileReport::read fails, with an equal error. Allocates at most 64 KiB.
  [[nodiscard]] static Result<ProfileView> open(std::span<const std::uint8_t> input);
  // The same under the caller's limits, as ProfileReport::read takes them.
  [[nodiscard]] static Result<ProfileView> open(std::span<const std::uint8_t> input,
                                                const ReaderOptions& options);

  // Bytes of the framed message at the front of the input.
  std::size_t message_bytes() const;
  // The version the file states, 1 to 5.
  std::uint32_t schema_version() const;
  std::uint64_t clock_hz() const;
  ListView<TileProfileView> tiles() const;

  // A copy as records: equal to what ProfileReport::read returns for the same bytes.
  ProfileReport to_report() const;

 private:
  explicit ProfileView(std::shared_ptr<const detail::ProfileViewState> state);
  std::shared_ptr<const detail::ProfileViewState> state_;
};

}  // namespace quarn_package

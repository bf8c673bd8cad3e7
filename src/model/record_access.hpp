// Records seen through the accessors of the package views, so that the code written once
// for both (the rules, tile images, profile report construction) reads records too:
// `records::of(app).tiles()[0].physical_tile()` reads what `view.tiles()[0].physical_tile()`
// reads. Each accessor returns what the view's does: numbers, std::string_view,
// std::span<const std::uint8_t>, lists with size() and operator[].
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_package/application.hpp"
#include "quarn_package/view.hpp"

namespace quarn_package::detail::records {

// Only declared: each record type gets its own specialisation below. Calling of() on a record
// without one fails to compile, because Of<Record> is then an incomplete type.
template <class Record>
class Of;

// A list of records, element by element as Of<Record>.
template <class Record>
class List {
 public:
  using iterator = IndexIterator<List, Of<Record>>;

  // Keeps the vector's address, not a copy. The List, and every Of it hands out, must not outlive
  // the record that owns the vector, or be used after that vector reallocates.
  explicit List(const std::vector<Record>& items) : items_(&items) {}

  // Narrowed to 32 bits to match the std::uint32_t indices the rules loop with, as they do over a
  // view's lists.
  std::uint32_t size() const { return static_cast<std::uint32_t>(items_->size()); }
  bool empty() const { return items_->empty(); }
  // No bounds check, so i must be below size(). Each call wraps the element's address in a fresh
  // Of, which holds only a pointer.
  Of<Record> operator[](std::uint32_t i) const { return Of<Record>((*items_)[i]); }

  // begin and end give IndexIterator the list with the first index and one past the last. This
  // lets the rules' range-for loops over slices, calls and debug entries cover every element.
  iterator begin() const { return {*this, 0}; }
  iterator end() const { return {*this, size()}; }

 private:
  const std::vector<Record>* items_;
};

template <>
class Of<Segment> {
 public:
  explicit Of(const Segment& r) : r_(&r) {}
  std::uint32_t address() const { return r_->address; }
  std::uint32_t memory_size() const { return r_->memory_size; }
  // A span over the record's bytes, not a copy. check_segment compares its size with memory_size,
  // so data_size 8 with memory_size 4 is rejected.
  std::span<const std::uint8_t> data() const { return r_->data; }

 private:
  const Segment* r_;
};

template <>
class Of<TileImage> {
 public:
  explicit Of(const TileImage& r) : r_(&r) {}
  std::uint32_t physical_tile() const { return r_->physical_tile; }
  // Nested lists point into the same record. So records::of(app).tiles()[0].segments() stays
  // usable for as long as app lives unchanged.
  List<Segment> segments() const { return List<Segment>(r_->segments); }

 private:
  const TileImage* r_;
};

template <>
class Of<DeviceConfigWrite> {
 public:
  explicit Of(const DeviceConfigWrite& r) : r_(&r) {}
  std::uint32_t offset() const { return r_->offset; }

 private:
  const DeviceConfigWrite* r_;
};

template <>
class Of<ProfileStep> {
 public:
  explicit Of(const ProfileStep& r) : r_(&r) {}
  std::uint32_t local_index() const { return r_->local_index; }
  // The one accessor that yields a whole record instead of a field: it returns a copy of the step.
  ProfileStep to_record() const { return *r_; }

 private:
  const ProfileStep* r_;
};

template <>
class Of<TileProfilePlan> {
 public:
  explicit Of(const TileProfilePlan& r) : r_(&r) {}
  std::uint32_t physical_tile() const { return r_->physical_tile; }
  List<ProfileStep> steps() const { return List<ProfileStep>(r_->steps); }

 private:
  const TileProfilePlan* r_;
};

template <>
class Of<DebugSymbol> {
 public:
  explicit Of(const DebugSymbol& r) : r_(&r) {}
  std::string_view name() const { return r_->name; }

 private:
  const DebugSymbol* r_;
};

template <>
class Of<DebugRegion> {
 public:
  explicit Of(const DebugRegion& r) : r_(&r) {}
  std::uint32_t physical_tile() const { return r_->physical_tile; }
  std::uint32_t address() const { return r_->address; }
  std::uint32_t size() const { return r_->size; }
  std::string_view name() const { return r_->name; }

 private:
  const DebugRegion* r_;
};

template <>
class Of<RegionSlice> {
 public:
  explicit Of(const RegionSlice& r) : r_(&r) {}
  std::uint32_t tile() const { return r_->tile; }
  std::uint32_t tile_address() const { return r_->tile_address; }
  // Both 64-bit, as in the view. check_binding_slice rejects a size above UINT32_MAX before adding
  // it to the 32-bit tile address.
  std::uint64_t file_offset() const { return r_->file_offset; }
  std::uint64_t size() const { return r_->size; }

 private:
  const RegionSlice* r_;
};

template <>
class Of<Binding> {
 public:
  explicit Of(const Binding& r) : r_(&r) {}
  std::string_view name() const { return r_->name; }
  List<RegionSlice> slices() const { return List<RegionSlice>(r_->slices); }

 private:
  const Binding* r_;
};

template <>
class Of<HostPage> {
 public:
  explicit Of(const HostPage& r) : r_(&r) {}
  std::uint32_t index() const { return r_->index; }
  std::uint64_t size() const { return r_->size; }

 private:
  const HostPage* r_;
};

template <>
class Of<HostSlice> {
 public:
  explicit Of(const HostSlice& r) : r_(&r) {}
  std::uint32_t page() const { return r_->page; }
  std::uint64_t page_offset() const { return r_->page_offset; }
  std::uint64_t size() const { return r_->size; }

 private:
  const HostSlice* r_;
};

template <>
class Of<HostCall> {
 public:
  explicit Of(const HostCall& r) : r_(&r) {}
  std::string_view name() const { return r_->name; }
  std::uint32_t invocations() const { return r_->invocations; }
  List<HostSlice> inputs() const { return List<HostSlice>(r_->inputs); }
  List<HostSlice> outputs() const { return List<HostSlice>(r_->outputs); }
  // The rules require these ends to rise strictly and finish at the slice count. For example, ends
  // {2, 5} over 5 inputs give the batches 0..2 and 2..5.
  std::span<const std::uint32_t> input_batch_ends() const { return r_->input_batch_ends; }
  std::span<const std::uint32_t> output_batch_ends() const { return r_->output_batch_ends; }

 private:
  const HostCall* r_;
};

template <>
class Of<HostExchange> {
 public:
  explicit Of(const HostExchange& r) : r_(&r) {}
  std::uint32_t command_page() const { return r_->command_page; }
  std::uint64_t command_offset() const { return r_->command_offset; }
  List<HostPage> pages() const { return List<HostPage>(r_->pages); }
  // Each entry is a page index. check_page_table requires every entry to name a page in pages().
  std::span<const std::uint32_t> attach_order() const { return r_->attach_order; }
  List<HostCall> calls() const { return List<HostCall>(r_->calls); }

 private:
  const HostExchange* r_;
};

template <>
class Of<Application> {
 public:
  explicit Of(const Application& r) : r_(&r) {}
  List<TileImage> tiles() const { return List<TileImage>(r_->tiles); }
  List<Binding> inputs() const { return List<Binding>(r_->inputs); }
  List<Binding> outputs() const { return List<Binding>(r_->outputs); }
  List<Binding> weights() const { return List<Binding>(r_->weights); }
  // A single wrapped record, not a List, since an application has exactly one host exchange
  // member.
  Of<HostExchange> host_exchange() const { return Of<HostExchange>(r_->host_exchange); }
  List<DeviceConfigWrite> device_config_writes() const {
    return List<DeviceConfigWrite>(r_->device_config_writes);
  }
  List<TileProfilePlan> profile_tiles() const { return List<TileProfilePlan>(r_->profile_tiles); }
  List<DebugSymbol> debug_symbols() const { return List<DebugSymbol>(r_->debug_symbols); }
  List<DebugRegion> debug_regions() const { return List<DebugRegion>(r_->debug_regions); }

 private:
  const Application* r_;
};

// The accessor view of a record.
template <class Record>
Of<Record> of(const Record& record) {
  // Record is deduced from the argument, so records::of(app) on an Application yields
  // Of<Application>. The result holds the argument's address, so passing a temporary leaves it
  // dangling once the full expression ends.
  return Of<Record>(record);
}

}  // namespace quarn_package::detail::records

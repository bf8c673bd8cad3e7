// Layout of every struct of the package schema (schema/application.capnp): section sizes
// and the place of each field. The writer and the reader both work from these tables; the
// steps of profile plans are those of profile_common/schema.hpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "wire/layout.hpp"

namespace quarn_package::detail::schema {

using wire::DataField;
using wire::fits;
using wire::PointerField;
using wire::StructSize;

// Header values every package carries.
inline constexpr std::uint32_t kSchemaVersion = 5;
inline constexpr std::string_view kTarget = "quarn7";

// StructSize gives data words, then pointer count. Data offsets are in bytes, so the three 32-bit
// fields at 0, 4 and 8 need 12 bytes and take two 8-byte words, and pointers 0 to 11 make the
// twelve.
struct Application {
  static constexpr StructSize size{2, 12};
  static constexpr DataField<std::uint32_t> schema_version{0};
  static constexpr PointerField compiler_version{0};
  static constexpr PointerField target{1};
  static constexpr DataField<std::uint32_t> tile_memory_base{4};
  static constexpr DataField<std::uint32_t> tile_memory_size{8};
  static constexpr PointerField tiles{2};
  static constexpr PointerField inputs{3};
  static constexpr PointerField outputs{4};
  static constexpr PointerField weights{5};
  static constexpr PointerField host_exchange{6};
  static constexpr PointerField entry_points{7};
  static constexpr PointerField device_config_writes{8};
  static constexpr PointerField profile_tiles{9};
  static constexpr PointerField debug_symbols{10};
  static constexpr PointerField debug_regions{11};
  // Each check names the data field with the highest offset and the highest pointer, so a field
  // added past either end fails to compile until the size grows.
  static_assert(fits(size, tile_memory_size) && fits(size, debug_regions));
};

// Data fields at bytes 0 to 15 fill two words, and the one pointer holds the segment list.
struct TileImage {
  static constexpr StructSize size{2, 1};
  static constexpr DataField<std::uint32_t> physical_tile{0};
  static constexpr DataField<std::uint32_t> entry_point{4};
  static constexpr PointerField segments{0};
  static constexpr DataField<std::uint32_t> command_address{8};
  static constexpr DataField<std::uint32_t> diagnostic_address{12};
  static_assert(fits(size, diagnostic_address) && fits(size, segments));
};

// flags at byte 8 leaves bytes 12 to 15 of the second word unused. The data blob is the single
// pointer.
struct Segment {
  static constexpr StructSize size{2, 1};
  static constexpr DataField<std::uint32_t> address{0};
  static constexpr DataField<std::uint32_t> memory_size{4};
  static constexpr PointerField data{0};
  static constexpr DataField<std::uint32_t> flags{8};
  static_assert(fits(size, flags) && fits(size, data));
};

struct RegionSlice {
  // Three words and no pointers: the two 32-bit fields share the first word, and the two 64-bit
  // fields take one word each.
  static constexpr StructSize size{3, 0};
  static constexpr DataField<std::uint32_t> tile{0};
  static constexpr DataField<std::uint32_t> tile_address{4};
  static constexpr DataField<std::uint64_t> file_offset{8};
  static constexpr DataField<std::uint64_t> size_bytes{16};  // the schema field `size`
  static_assert(fits(size, size_bytes));
};

struct Binding {
  // Only pointers (two texts and two lists) and no data section.
  static constexpr StructSize size{0, 4};
  static constexpr PointerField name{0};
  static constexpr PointerField dtype{1};
  static constexpr PointerField shape{2};
  static constexpr PointerField slices{3};
  static_assert(fits(size, slices));
};

struct HostPage {
  // index sits at byte 0 and the 64-bit size at 8, so bytes 4 to 7 are padding that keeps the
  // 64-bit field on a word boundary.
  static constexpr StructSize size{2, 0};
  static constexpr DataField<std::uint32_t> index{0};
  static constexpr DataField<std::uint64_t> size_bytes{8};  // the schema field `size`
  static_assert(fits(size, size_bytes));
};

struct HostSlice {
  // page_offset starts at 8, not 4, for the same alignment, giving 32 bytes in all, which is four
  // words.
  static constexpr StructSize size{4, 0};
  static constexpr DataField<std::uint32_t> page{0};
  static constexpr DataField<std::uint64_t> page_offset{8};
  static constexpr DataField<std::uint64_t> file_offset{16};
  static constexpr DataField<std::uint64_t> size_bytes{24};  // the schema field `size`
  static_assert(fits(size, size_bytes));
};

struct HostCall {
  // command, phases and invocations take bytes 0 to 11 of two words. The five pointers are the
  // name, both slice lists and both batch-end lists.
  static constexpr StructSize size{2, 5};
  static constexpr PointerField name{0};
  static constexpr DataField<std::uint32_t> command{0};
  static constexpr DataField<std::uint32_t> phases{4};
  static constexpr PointerField inputs{1};
  static constexpr PointerField outputs{2};
  // Stored exclusive-or its default of 1.
  static constexpr DataField<std::uint32_t> invocations{8, 1};
  static constexpr PointerField input_batch_ends{3};
  static constexpr PointerField output_batch_ends{4};
  static_assert(fits(size, invocations) && fits(size, output_batch_ends));
};

struct HostExchange {
  // The two 32-bit fields fill the first word and command_offset the second. Three pointers hold
  // pages, attach_order and calls.
  static constexpr StructSize size{2, 3};
  static constexpr DataField<std::uint32_t> startup_mark{0};
  static constexpr DataField<std::uint32_t> command_page{4};
  static constexpr DataField<std::uint64_t> command_offset{8};
  static constexpr PointerField pages{0};
  static constexpr PointerField attach_order{1};
  static constexpr PointerField calls{2};
  static_assert(fits(size, command_offset) && fits(size, calls));
};

struct EntryPoint {
  // One word holds both 32-bit fields, and the name is the only pointer.
  static constexpr StructSize size{1, 1};
  static constexpr PointerField name{0};
  static constexpr DataField<std::uint32_t> command{0};
  static constexpr DataField<std::uint32_t> external_syncs{4};
  static_assert(fits(size, external_syncs) && fits(size, name));
};

struct DeviceConfigWrite {
  // One word for offset and value and no pointers, so an element of this list has nothing to
  // follow.
  static constexpr StructSize size{1, 0};
  static constexpr DataField<std::uint32_t> offset{0};
  static constexpr DataField<std::uint32_t> value{4};
  static_assert(fits(size, value));
};

struct TileProfilePlan {
  static constexpr StructSize size{1, 1};
  static constexpr DataField<std::uint32_t> physical_tile{0};
  static constexpr PointerField steps{0};
  static_assert(fits(size, physical_tile) && fits(size, steps));
};

struct DebugSymbol {
  static constexpr StructSize size{1, 1};
  static constexpr PointerField name{0};
  static constexpr DataField<std::uint32_t> address{0};
  static_assert(fits(size, address) && fits(size, name));
};

struct DebugRegion {
  // Three 32-bit fields over bytes 0 to 11 need a second word, and the name is the one pointer.
  static constexpr StructSize size{2, 1};
  static constexpr DataField<std::uint32_t> physical_tile{0};
  static constexpr DataField<std::uint32_t> address{4};
  static constexpr DataField<std::uint32_t> size_bytes{8};  // the schema field `size`
  static constexpr PointerField name{0};
  static_assert(fits(size, size_bytes) && fits(size, name));
};

}  // namespace quarn_package::detail::schema

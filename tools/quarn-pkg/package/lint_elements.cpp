// The checks of single elements: tile addresses, binding sizes, the attach order and the
// profile plans' cycle slices.
#include <unordered_map>

#include "common/text_format.hpp"
#include "package/lint_checks.hpp"

namespace quarn_pkg::lint_checks {
namespace qp = quarn_package;
namespace {

// The all-ones 64-bit value stands for a slice end that overflowed, and is the bound named in a
// "more than" reason.
constexpr std::uint64_t kMaxBytes = ~std::uint64_t{0};
// Longer shapes are cut short in reasons, which must stay one readable line.
constexpr std::uint32_t kShownDimensions = 8;

bool in_some_segment(const qp::TileImageView& tile, std::uint32_t address) {
  for (const qp::SegmentView segment : tile.segments())
    if (address >= segment.address() && address - segment.address() < segment.memory_size())
      return true;
  return false;
}

// The largest end of a slice, each end saturating: binding_size, read in place.
std::uint64_t slices_end(const qp::BindingView& binding) {
  // A binding with no slices ends at 0.
  std::uint64_t end = 0;
  for (const qp::RegionSliceView slice : binding.slices()) {
    std::uint64_t slice_end = 0;
    // An end that wraps saturates to kMaxBytes, so it can never equal a valid shape size.
    if (__builtin_add_overflow(slice.file_offset(), slice.size(), &slice_end))
      slice_end = kMaxBytes;
    end = std::max(end, slice_end);
  }
  return end;
}

// Element count times element size; none when that exceeds 64 bits. A dimension of 0
// makes the tensor empty, however large the others are.
std::optional<std::uint64_t> shape_bytes(const qp::U32ListView& shape, std::uint32_t element) {
  // Zeros are found in a first pass so that a shape such as [0, 4294967295, 4294967295] gives 0
  // bytes rather than an overflow. An empty shape keeps the element size, that is, one element.
  for (const std::uint32_t dimension : shape)
    if (dimension == 0) return 0;
  std::uint64_t bytes = element;
  for (const std::uint32_t dimension : shape)
    if (__builtin_mul_overflow(bytes, dimension, &bytes)) return std::nullopt;
  return bytes;
}

std::string shape_text(const qp::U32ListView& shape) {
  std::string text = "[";
  // Only the first kShownDimensions dimensions are spelled; a 10-dimensional shape ends in ", ...
  // (10 dimensions)".
  for (std::uint32_t i = 0; i < shape.size() && i < kShownDimensions; ++i)
    text += (i > 0 ? ", " : "") + std::to_string(shape[i]);
  if (shape.size() > kShownDimensions)
    text += ", ... (" + std::to_string(shape.size()) + " dimensions)";
  return text + "]";
}

struct Finding {
  std::string_view code;
  std::string reason;
};

// At most one finding per binding: an unknown dtype returns early, so its size is not checked.
std::optional<Finding> check_binding(const qp::BindingView& binding) {
  const std::string dtype(binding.dtype());
  const std::optional<std::uint32_t> element = element_bytes(dtype);
  if (!element)
    return Finding{"unknown-dtype", "dtype \"" + dtype + "\" is not a known element type"};
  const std::optional<std::uint64_t> bytes = shape_bytes(binding.shape(), *element);
  const std::uint64_t end = slices_end(binding);
  // An overflowed shape is nullopt and never equals the end, so it is always reported. Example:
  // f32 [2, 3] whose slices end at 24 gives no finding; if they end at 20, a mismatch is reported.
  if (bytes == end) return std::nullopt;
  return Finding{"binding-size-mismatch",
                 "shape " + shape_text(binding.shape()) + " of " + dtype + " is " +
                     (bytes ? std::to_string(*bytes) : "more than " + std::to_string(kMaxBytes)) +
                     " bytes, but its slices end at byte " + std::to_string(end)};
}

// The slice sizes of "profile.cycles" by tile, as `profile` finds them: the first output
// of that name, and of two slices for one tile the later one.
std::optional<std::unordered_map<std::uint32_t, std::uint64_t>> cycles_slice_sizes(
    const qp::PackageView& package) {
  // Only the first output named like this is read; later outputs of the same name are ignored.
  for (const qp::BindingView output : package.outputs()) {
    if (output.name() != qp::kProfileCyclesBinding) continue;
    std::unordered_map<std::uint32_t, std::uint64_t> sizes;
    // Assigning overwrites, so the last slice for a tile wins. An output with no slices gives an
    // empty map, and every plan is then reported as having no slice.
    for (const qp::RegionSliceView slice : output.slices()) sizes[slice.tile()] = slice.size();
    return sizes;
  }
  return std::nullopt;
}

}  // namespace

std::string indexed(std::string_view list, std::uint64_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

std::array<BindingList, 3> binding_lists(const qp::PackageView& package) {
  return {BindingList{"inputs", package.inputs()}, BindingList{"outputs", package.outputs()},
          BindingList{"weights", package.weights()}};
}

void check_tile_addresses(const qp::PackageView& package, Warnings& out) {
  const auto tiles = package.tiles();
  for (std::uint32_t t = 0; t < tiles.size(); ++t) {
    const qp::TileImageView tile = tiles[t];
    const std::pair<const char*, std::uint32_t> addresses[] = {
        {"entry_point", tile.entry_point()},
        {"command_address", tile.command_address()},
        {"diagnostic_address", tile.diagnostic_address()}};
    for (const auto& [field, address] : addresses) {
      std::string_view code;
      std::string reason;
      // The memory range is half-open, so kTileMemoryEnd itself is outside it. The segment test
      // runs only for addresses inside tile memory, so each address gets at most one warning.
      if (address < qp::kTileMemoryBase || address >= qp::kTileMemoryEnd) {
        code = "address-outside-memory";
        reason = hex(address) + " is outside tile memory " + hex(qp::kTileMemoryBase) + ".." +
                 hex(qp::kTileMemoryEnd);
      } else if (!in_some_segment(tile, address)) {
        code = "address-outside-segments";
        reason = hex(address) + " lies in no segment of the tile";
      } else {
        continue;
      }
      out.push_back({.code = code,
                     .place = indexed("tiles", t) + "." + field,
                     .key = "tile " + std::to_string(tile.physical_tile()),
                     .reason = std::move(reason)});
    }
  }
}

void check_binding_sizes(const qp::PackageView& package, Warnings& out) {
  for (const BindingList& list : binding_lists(package))
    for (std::uint32_t b = 0; b < list.bindings.size(); ++b) {
      const qp::BindingView binding = list.bindings[b];
      if (std::optional<Finding> finding = check_binding(binding))
        out.push_back({.code = finding->code,
                       .place = indexed(list.name, b),
                       .key = std::string(binding.name()),
                       .reason = std::move(finding->reason)});
    }
}

void check_attach_order(const qp::PackageView& package, Warnings& out) {
  const qp::U32ListView order = package.host_exchange().attach_order();
  std::unordered_map<std::uint32_t, std::uint32_t> first_at;
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    // try_emplace keeps the index of the first occurrence, so every repeat points back to it.
    // Example: order [1, 2, 1, 1] warns at [2] and [3], both citing attach_order[0].
    const auto [first, inserted] = first_at.try_emplace(order[i], i);
    if (inserted) continue;
    out.push_back(
        {.code = "attach-order-repeats",
         .place = indexed("host_exchange.attach_order", i),
         .key = "page " + std::to_string(order[i]),
         .reason = "the page is attached already at " + indexed("attach_order", first->second)});
  }
}

void check_profile_plans(const qp::PackageView& package, Warnings& out) {
  const auto plans = package.profile_tiles();
  // Without plans nothing is checked, even when there is no cycles output.
  if (plans.empty()) return;
  const std::string cycles = "\"" + std::string(qp::kProfileCyclesBinding) + "\"";
  const auto sizes = cycles_slice_sizes(package);
  for (std::uint32_t p = 0; p < plans.size(); ++p) {
    const qp::TileProfilePlanView plan = plans[p];
    const std::string tile = "tile " + std::to_string(plan.physical_tile());
    // Every warning starts as plan-without-cycles-slice; only the size branch switches the code.
    LintWarning warning{
        .code = "plan-without-cycles-slice", .place = indexed("profile_tiles", p), .key = tile};
    if (!sizes) {
      warning.reason = "there is no " + cycles + " output, so `profile` would refuse every run";
    } else if (const auto slice = sizes->find(plan.physical_tile()); slice == sizes->end()) {
      warning.reason =
          cycles + " has no slice for " + tile + ", so `profile` would refuse every run";
    } else {
      const std::uint64_t steps = plan.steps().size();
      // One 4-byte counter before each step and one after the last. Example: 3 steps need 4 × 4 =
      // 16 bytes.
      const std::uint64_t expected = 4 * (steps + 1);
      if (slice->second == expected) continue;
      warning.code = "plan-cycles-slice-size";
      warning.reason = "the " + cycles + " slice for " + tile + " is " +
                       std::to_string(slice->second) + " bytes, but " +
                       count(steps, "step needs", "steps need") + " " + std::to_string(expected);
    }
    out.push_back(std::move(warning));
  }
}

}  // namespace quarn_pkg::lint_checks

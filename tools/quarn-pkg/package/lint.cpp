/*
 * Holds the tables of lint codes and known element types and runs every lint check over a package.
 * lint() hands one warning vector through the six check functions of lint_checks in a fixed order,
 * and each appends to it, so the order of the calls is the order of the output. kCodes lists its
 * codes in that same order, so --help reads in the order findings appear. Both tables are
 * constexpr arrays searched linearly by projecting a name field.
 */
#include "package/lint.hpp"

#include <algorithm>
#include <array>

#include "package/lint_checks.hpp"

namespace quarn_pkg {
namespace {

// Each entry's meaning is one sentence for --help and the README; a code added to a check must
// also be added here, or is_lint_code will refuse it for --allow.
constexpr std::array kCodes = {
    LintCode{"address-outside-memory",
             "a tile's entry_point, command_address or diagnostic_address lies outside tile "
             "memory (0x4c000..0xe8000)"},
    LintCode{"address-outside-segments",
             "such an address lies in tile memory but in no segment of its tile (a segment "
             "covers address..address+memory_size; one of memory_size 0 covers nothing)"},
    LintCode{"unknown-dtype", "a binding's dtype is none of the element types lint knows"},
    LintCode{"binding-size-mismatch",
             "a binding's shape (its element count; an empty shape is one element) times the "
             "size of its dtype differs from binding_size, where its slices end"},
    LintCode{"binding-slices-overlap",
             "two binding slices on one tile share bytes of tile memory, within one binding "
             "or across inputs, outputs and weights"},
    LintCode{"attach-order-repeats", "host_exchange.attach_order names a page a second time"},
    LintCode{"host-slices-overlap",
             "two input slices, or two output slices, of one host call share bytes of one "
             "page (an output may reuse an input's bytes, so inputs and outputs are not "
             "compared)"},
    LintCode{"plan-without-cycles-slice",
             "a profile plan's tile has no slice in the \"profile.cycles\" output, or there "
             "is no such output: `quarn-pkg profile` would refuse every run"},
    LintCode{"plan-cycles-slice-size",
             "the \"profile.cycles\" slice of a planned tile is not 4 x (steps + 1) bytes, a "
             "counter before each step and one after the last: `quarn-pkg profile` would "
             "refuse every run"},
};

// Sizes are bytes per element; check_binding multiplies the shape's element count by these.
constexpr std::array kElementTypes = {
    ElementType{"bool", 1}, ElementType{"u8", 1},  ElementType{"i8", 1},   ElementType{"u16", 2},
    ElementType{"i16", 2},  ElementType{"f16", 2}, ElementType{"bf16", 2}, ElementType{"u32", 4},
    ElementType{"i32", 4},  ElementType{"f32", 4}, ElementType{"u64", 8},  ElementType{"i64", 8},
    ElementType{"f64", 8},
};

}  // namespace

std::span<const LintCode> lint_codes() { return kCodes; }

bool is_lint_code(std::string_view name) {
  // A linear find over the code names, matched exactly; unknown names give false.
  return std::ranges::find(kCodes, name, &LintCode::name) != kCodes.end();
}

std::span<const ElementType> element_types() { return kElementTypes; }

// An unknown dtype gives no size, and check_binding reports it as unknown-dtype instead of
// checking the binding's size.
std::optional<std::uint32_t> element_bytes(std::string_view dtype) {
  const auto found = std::ranges::find(kElementTypes, dtype, &ElementType::dtype);
  if (found == kElementTypes.end()) return std::nullopt;
  return found->bytes;
}

// Example: place "inputs[0]" with key "x" gives "inputs[0] (x)"; with an empty key it gives
// "inputs[0]".
std::string place_text(const LintWarning& warning) {
  return warning.key.empty() ? warning.place : warning.place + " (" + warning.key + ")";
}

std::vector<LintWarning> lint(const quarn_package::PackageView& package) {
  using namespace lint_checks;
  Warnings warnings;
  // Checks run tiles, bindings, binding overlaps, attach order, host calls and then profile plans,
  // matching kCodes and the order promised in lint.hpp.
  check_tile_addresses(package, warnings);
  check_binding_sizes(package, warnings);
  check_binding_overlaps(package, warnings);
  check_attach_order(package, warnings);
  check_host_call_overlaps(package, warnings);
  check_profile_plans(package, warnings);
  return warnings;
}

}  // namespace quarn_pkg

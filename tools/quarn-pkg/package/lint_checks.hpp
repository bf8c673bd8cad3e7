// The checks behind lint(), one function per group of fields; each appends its warnings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <quarn_package/view.hpp>

#include "package/lint.hpp"

namespace quarn_pkg::lint_checks {

using Warnings = std::vector<LintWarning>;

// "inputs[3]"
std::string indexed(std::string_view list, std::uint64_t index);

// The three lists of bindings, in the order the package holds them.
struct BindingList {
  std::string_view name;  // "inputs", "outputs", "weights"
  quarn_package::ListView<quarn_package::BindingView> bindings;
};
std::array<BindingList, 3> binding_lists(const quarn_package::PackageView& package);

// address-outside-memory, address-outside-segments.
void check_tile_addresses(const quarn_package::PackageView& package, Warnings& out);
// unknown-dtype, binding-size-mismatch.
void check_binding_sizes(const quarn_package::PackageView& package, Warnings& out);
// binding-slices-overlap.
void check_binding_overlaps(const quarn_package::PackageView& package, Warnings& out);
// attach-order-repeats.
void check_attach_order(const quarn_package::PackageView& package, Warnings& out);
// host-slices-overlap.
void check_host_call_overlaps(const quarn_package::PackageView& package, Warnings& out);
// plan-without-cycles-slice, plan-cycles-slice-size.
void check_profile_plans(const quarn_package::PackageView& package, Warnings& out);

}  // namespace quarn_pkg::lint_checks

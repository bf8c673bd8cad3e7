// One application per message of the validation rules: the full example with one fault,
// the stable code the tool gives the refusal, and the element of the JSON form that
// `from-json` names for it. Faults sit at later positions where they can, so that the
// element is found by its place, not taken to be the first.
#pragma once

#include <string_view>

#include <quarn_package/package.hpp>

#include "support/examples.hpp"

namespace quarn_pkg_test {

struct RuleFault {
  std::string_view code;
  void (*change)(quarn_package::Application&);
  std::string_view element;  // empty: the rule concerns no single element
};

inline quarn_package::Binding binding(std::string name,
                                      std::vector<quarn_package::RegionSlice> slices = {}) {
  return quarn_package::Binding{std::move(name), "", {}, std::move(slices)};
}

inline quarn_package::Application faulty(void (*change)(quarn_package::Application&)) {
  quarn_package::Application app = quarn_package::testing::full_application();
  change(app);
  return app;
}

namespace rule_faults {
using quarn_package::Application;
using quarn_package::testing::segment;
using quarn_package::testing::tile;

inline constexpr RuleFault kAll[] = {
    {"no-tiles", [](Application& a) { a.tiles.clear(); }, ""},
    {"bad-config-write",
     [](Application& a) { a.device_config_writes.push_back(a.device_config_writes[0]); },
     "device_config_writes[1]"},
    {"duplicate-tile",
     [](Application& a) {
       a.tiles.push_back(tile(1, {}));
       a.tiles.push_back(tile(0, {}));
     },
     "tiles[2]"},
    {"segment-overflow",
     [](Application& a) {
       a.tiles.push_back(tile(1, {segment(0x4c000, 8), segment(0xfffffff0, 0x20)}));
     },
     "tiles[1].segments[1]"},
    {"invalid-segment", [](Application& a) { a.tiles[0].segments.push_back(segment(0x4bffc, 8)); },
     "tiles[0].segments[1]"},
    {"segment-overlap",
     [](Application& a) {
       a.tiles.push_back(tile(1, {segment(0x4c000, 8), segment(0x4c004, 8)}));
     },
     "tiles[1]"},
    {"invalid-profile-plan", [](Application& a) { a.profile_tiles.push_back(a.profile_tiles[0]); },
     "profile_tiles[1]"},
    {"invalid-debug-map",
     [](Application& a) {
       a.debug_regions.push_back({9, 0x4c000, 8, "elsewhere"});
     },
     "debug_regions[1]"},
    {"duplicate-binding",
     [](Application& a) {
       a.inputs = {binding("x")};
       a.outputs = {binding("y"), binding("x")};
     },
     "outputs[1]"},
    {"binding-slice-too-large",
     [](Application& a) {
       a.weights = {binding("w", {{0, 0x4c000, 0, 8}, {0, 0x4c000, 0, 0x100000000}})};
     },
     "weights[0].slices[1]"},
    {"binding-overflow",
     [](Application& a) {
       a.inputs = {binding("x", {{0, 0xfffffff0, 0, 0x20}})};
     },
     "inputs[0].slices[0]"},
    {"binding-outside-memory",
     [](Application& a) {
       a.inputs = {binding("a"), binding("b", {{9, 0x4c000, 0, 8}})};
     },
     "inputs[1].slices[0]"},
    {"invalid-page-table",
     [](Application& a) {
       a.host_exchange.attach_order = {0, 1, 5};
     },
     "host_exchange.attach_order[2]"},
    {"invalid-command-word", [](Application& a) { a.host_exchange.command_offset = 4093; }, ""},
    {"no-invocations",
     [](Application& a) {
       a.host_exchange.calls.push_back(a.host_exchange.calls[0]);
       a.host_exchange.calls[1].invocations = 0;
     },
     "host_exchange.calls[1]"},
    {"invalid-batch-boundary",
     [](Application& a) { a.host_exchange.calls[0].output_batch_ends = {2}; },
     "host_exchange.calls[0].output_batch_ends"},
    {"batches-incomplete", [](Application& a) { a.host_exchange.calls[0].input_batch_ends = {1}; },
     "host_exchange.calls[0].input_batch_ends"},
    // Both calls are named "batched": the second is found by its place.
    {"missing-page",
     [](Application& a) {
       a.host_exchange.calls.push_back(a.host_exchange.calls[0]);
       a.host_exchange.calls[1].outputs[0].page = 7;
     },
     "host_exchange.calls[1]"},
    {"page-bounds", [](Application& a) { a.host_exchange.calls[0].outputs[0].size = 8193; },
     "host_exchange.calls[0]"},
};
}  // namespace rule_faults

}  // namespace quarn_pkg_test

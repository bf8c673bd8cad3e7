// Field-level differences between two applications.
#pragma once

#include <string>
#include <vector>

#include <quarn_package/package.hpp>

#include "common/json.hpp"

namespace quarn_pkg {

// The names the lines give the two sides: "only in b.qpkg".
struct DiffSides {
  std::string a;
  std::string b;
};

// One line of the diff, "PATH: TEXT", and its JSON object for `diff --json`.
struct FieldDifference {
  std::string path;
  std::string text;
  Json json;
  // Says how a list was compared rather than how the packages differ; not counted.
  bool note = false;
};

// The differences in field order. Paths are those of the JSON form, except that the
// elements of a keyed list are named by their key, "tiles[physical_tile=3]",
// "inputs[name=\"x\"]", and matched by it: tiles and profile plans by physical_tile,
// segments by address, bindings, entry points and host calls by name. An element of one
// side only is one line; common elements in another order are one line for the list. A
// list in which a key repeats is compared by position, after a note saying so, as is every
// list without a key. Addresses are written in hex; segment data differences are address
// ranges with the count of differing bytes.
std::vector<FieldDifference> field_differences(const quarn_package::Application& a,
                                               const quarn_package::Application& b,
                                               const DiffSides& sides);

}  // namespace quarn_pkg

// The `inspect` views of a package: aligned tables for people, one JSON document for
// programs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <quarn_package/package.hpp>

#include "common/json.hpp"

namespace quarn_pkg {

struct InspectLayout {
  bool full = false;      // long tables whole; else their first rows and how many are left out
  bool segments = false;  // a table of each tile's segments after the tiles
};

// Prints the header facts and one table per kind of record, from the structure alone: no
// segment data is read.
void print_inspect(std::ostream& os, const std::string& file, std::uint64_t file_bytes,
                   const quarn_package::PackageView& package, InspectLayout layout);

// {"summary": derived facts, "application": the JSON form}; `with_data` false leaves
// out the segment bytes.
Json inspect_json(std::uint64_t file_bytes, const quarn_package::PackageView& package,
                  bool with_data);

}  // namespace quarn_pkg

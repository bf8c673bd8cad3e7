// Field-level differences between two applications.
#pragma once

#include <string>
#include <vector>

#include <quarn_package/package.hpp>

namespace quarn_pkg {

// One line per differing field, in field order, named by its path in the JSON form, such
// as "tiles[0].segments[1].memory_size: 8 != 16"; values are written as the JSON form
// writes them. Lists of different lengths compare their common elements and then report
// the lengths; byte vectors report their first differing byte.
std::vector<std::string> field_differences(const quarn_package::Application& a,
                                           const quarn_package::Application& b);

}  // namespace quarn_pkg

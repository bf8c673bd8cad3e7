// The names of the library's enumerants, as the JSON form and every view spell them.
#pragma once

#include <string>

#include <quarn_package/package.hpp>

namespace quarn_pkg {

// "Exchange", "Compute", ...; a value the enumeration does not name as its number.
std::string enum_name(quarn_package::ProfileStepKind kind);
std::string enum_name(quarn_package::ExchangeActivityKind kind);

}  // namespace quarn_pkg

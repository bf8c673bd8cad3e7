/*
 * Gives the library's enumerants as text: the name the library reports for a value, or its decimal
 * number when that name is empty, e.g. an unnamed 7 gives "7".
 */
#include "common/enum_names.hpp"

#include <quarn_package/fields.hpp>

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

template <qp::DescribedEnum Enum>
std::string name_of(Enum value) {
  const std::string_view name = qp::enumerant_name(value);
  if (name.empty()) return std::to_string(static_cast<unsigned>(value));
  return std::string(name);
}

}  // namespace

std::string enum_name(qp::ProfileStepKind kind) { return name_of(kind); }
std::string enum_name(qp::ExchangeActivityKind kind) { return name_of(kind); }

}  // namespace quarn_pkg

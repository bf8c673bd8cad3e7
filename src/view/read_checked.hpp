// How views read a message that open() has checked: through the same reader as every
// other read, without a budget to exhaust or nesting to count, since the traversal in
// open() has visited every object already. A read that fails, which those checks rule
// out, reads as the field's default.
#pragma once

#include <span>
#include <string_view>

#include "quarn_package/detail/message_ref.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail::view {

template <class T>
T number(const StructRef& s, wire::DataField<T> field) {
  return wire::load_field(s, field);
}

// The list of structs at `field`.
ListRef structs(const StructRef& s, wire::PointerField field);
// The list of unsigned 32-bit numbers at `field`.
ListRef numbers(const StructRef& s, wire::PointerField field);
// The struct at `field`.
StructRef child(const StructRef& s, wire::PointerField field);
std::string_view text(const StructRef& s, wire::PointerField field);
std::span<const std::uint8_t> data(const StructRef& s, wire::PointerField field);

}  // namespace quarn_package::detail::view

/*
 * Reads pointer fields of a message that open() has already checked, sending each read through
 * read_or_default. That helper builds an unmetered reader over the struct's message and a checked
 * reader of the struct, then runs the given read. A struct with no message, or a read that fails,
 * yields the value type's default, so none of these accessors returns an error.
 */
#include "view/read_checked.hpp"

#include <utility>

namespace quarn_package::detail::view {
namespace {

// `read` on a reader of the struct's message, or the default when the struct has no
// message (the all-default struct) or the read fails.
template <class Read>
auto read_or_default(const StructRef& s, Read&& read) {
  using Value = typename decltype(read(std::declval<const wire::MessageReader&>(),
                                       std::declval<const wire::StructReader&>()))::value_type;
  // Value is the value_type of what the read returns, so a default here is an empty list, a struct
  // with no message, or an empty byte span.
  if (s.message == nullptr) return Value{};
  const auto m = wire::MessageReader::unmetered(*s.message);
  const auto result = read(m, wire::StructReader::checked(s));
  // Value(*result) unwraps the successful read; any error is dropped, not passed on.
  return result ? Value(*result) : Value{};
}

}  // namespace

ListRef structs(const StructRef& s, wire::PointerField field) {
  return read_or_default(s, [field](const auto& m, const auto& parent) {
    return m.read_list(parent, field, wire::ListExpectation::Structs);
  });
}

ListRef numbers(const StructRef& s, wire::PointerField field) {
  return read_or_default(s, [field](const auto& m, const auto& parent) {
    return m.read_list(parent, field, wire::ListExpectation::U32);
  });
}

StructRef child(const StructRef& s, wire::PointerField field) {
  return read_or_default(
      s, [field](const auto& m, const auto& parent) { return m.read_struct(parent, field); });
}

std::string_view text(const StructRef& s, wire::PointerField field) {
  const auto bytes = read_or_default(
      s, [field](const auto& m, const auto& parent) { return m.read_text(parent, field); });
  // Text comes back as bytes and is reinterpreted as chars without a copy, so the string_view
  // stays valid only while the message that owns these bytes lives.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> data(const StructRef& s, wire::PointerField field) {
  return read_or_default(
      s, [field](const auto& m, const auto& parent) { return m.read_data(parent, field); });
}

}  // namespace quarn_package::detail::view

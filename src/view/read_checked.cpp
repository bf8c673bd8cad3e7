#include "view/read_checked.hpp"

namespace quarn_package::detail::view {
namespace {

template <class T>
T value_or_default(const Result<T>& read) {
  return read ? *read : T{};
}

}  // namespace

ListRef structs(const StructRef& s, wire::PointerField field) {
  if (s.message == nullptr) return {};
  const auto m = wire::MessageReader::unmetered(*s.message);
  return value_or_default(
      m.read_list(wire::StructReader::checked(s), field, wire::ListExpectation::Structs));
}

ListRef numbers(const StructRef& s, wire::PointerField field) {
  if (s.message == nullptr) return {};
  const auto m = wire::MessageReader::unmetered(*s.message);
  return value_or_default(
      m.read_list(wire::StructReader::checked(s), field, wire::ListExpectation::U32));
}

StructRef child(const StructRef& s, wire::PointerField field) {
  if (s.message == nullptr) return {};
  const auto m = wire::MessageReader::unmetered(*s.message);
  return value_or_default(m.read_struct(wire::StructReader::checked(s), field));
}

std::string_view text(const StructRef& s, wire::PointerField field) {
  if (s.message == nullptr) return {};
  const auto m = wire::MessageReader::unmetered(*s.message);
  const auto bytes = value_or_default(m.read_text(wire::StructReader::checked(s), field));
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> data(const StructRef& s, wire::PointerField field) {
  if (s.message == nullptr) return {};
  const auto m = wire::MessageReader::unmetered(*s.message);
  return value_or_default(m.read_data(wire::StructReader::checked(s), field));
}

}  // namespace quarn_package::detail::view

// Records in which every field, at every depth, holds a value of its own that is not its
// default, built over the field descriptions: a field that some conversion forgets comes
// back at its default and shows as a difference. Built for each record alike, so a field
// added to a record is covered without a change here. Such records break the rules of
// validate (tile ids, windows, batch ends), so they are for code that does not validate.
#pragma once

#include <quarn_package/package.hpp>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace quarn_package::testing {

class EveryField {
 public:
  // Values count up from `first`: records made from different firsts differ in every
  // field.
  explicit EveryField(std::uint64_t first = 1) : next_(first) {}

  // A T with every field set; lists hold two elements.
  template <class T>
  T make() {
    T value{};
    fill(value);
    return value;
  }

 private:
  template <class T>
  void fill(T& value) {
    if constexpr (DescribedRecord<T>) {
      for_each_field<T>([&](const auto& field) { fill(field.of(value)); });
    } else if constexpr (DescribedEnum<T>) {
      // Every enumerant but the first (the default), in turn.
      constexpr auto& enumerants = EnumNames<T>::enumerants;
      value = enumerants[1 + next_++ % (enumerants.size() - 1)].first;
    } else if constexpr (std::is_same_v<T, std::string>) {
      value = "text " + std::to_string(next_++);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      const auto n = next_++;
      value = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0xA5};
    } else if constexpr (std::is_unsigned_v<T>) {
      value = static_cast<T>(next_++);
    } else {
      value.resize(2);
      for (auto& item : value) fill(item);
    }
  }

  std::uint64_t next_;
};

template <class T>
T every_field_set(std::uint64_t first = 1) {
  return EveryField(first).make<T>();
}

}  // namespace quarn_package::testing

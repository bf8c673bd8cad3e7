// Layout of the structs of schema/profile_common.capnp, which packages (the steps of
// profile plans) and profile files (the steps of samples) share: section sizes and the
// place of each field. The step codec (step_codec.hpp) works from these tables.
#pragma once

#include <cstdint>

#include "quarn_package/fields.hpp"
#include "wire/layout.hpp"

namespace quarn_package::detail::schema {

struct Step {
  static constexpr wire::StructSize size{3, 4};
  static constexpr wire::DataField<std::uint32_t> local_index{0};
  static constexpr wire::DataField<std::uint32_t> phase{4};
  static constexpr wire::DataField<std::uint32_t> epoch{8};
  static constexpr wire::PointerField operation{0};
  static constexpr wire::DataField<std::uint16_t> kind{12};
  static constexpr wire::PointerField kernel{1};
  static constexpr wire::PointerField metadata{2};
  static constexpr wire::PointerField exchange_activities{3};
  static constexpr wire::DataField<std::uint32_t> exchange_event_cycles{16};
  static_assert(wire::fits(size, exchange_event_cycles) && wire::fits(size, exchange_activities));
};

struct Metadata {
  static constexpr wire::StructSize size{0, 2};
  static constexpr wire::PointerField name{0};
  static constexpr wire::PointerField value{1};
  static_assert(wire::fits(size, value));
};

struct ExchangeActivity {
  static constexpr wire::StructSize size{2, 0};
  static constexpr wire::DataField<std::uint16_t> kind{0};
  static constexpr wire::DataField<std::uint32_t> start_cycle{4};
  static constexpr wire::DataField<std::uint32_t> end_cycle{8};
  static_assert(wire::fits(size, end_cycle));
};

// Enumerant counts of StepKind and ExchangeActivityKind: those of the records' enumerations,
// whose numbers are the ones stored.
inline constexpr auto kStepKinds =
    static_cast<std::uint16_t>(EnumNames<ProfileStepKind>::enumerants.size());
inline constexpr auto kExchangeActivityKinds =
    static_cast<std::uint16_t>(EnumNames<ExchangeActivityKind>::enumerants.size());

}  // namespace quarn_package::detail::schema

// The fields of every record, described once: each record's name and, in declaration
// order, each field's name and the member that holds it; each enumeration's name and its
// enumerants' names. Code that treats every field alike is written once over these
// descriptions instead of once per field: the debug text form (operator<<), quarn-pkg's
// JSON form in both directions and its field-by-field diff, bindings to other languages.
//
// A field's kind shows in its type: an unsigned integer (std::uint32_t, std::uint64_t),
// a text (std::string), a byte vector (std::vector<std::uint8_t>), a list of numbers
// (std::vector<std::uint32_t>), an enumeration (described by EnumNames), a nested record
// (described by RecordFields) or a list of records (std::vector of one).
//
// Visiting the fields of a record:
//
//   quarn_package::for_each_field<Segment>([&](const auto& field) {
//     std::cout << field.name << " = " << field.of(segment) << '\n';
//   });
//
// Binding a record's attributes in pybind11 without code per field:
//
//   py::class_<Segment> cls(m, RecordFields<Segment>::name.data());
//   for_each_field<Segment>([&](const auto& f) { cls.def_readwrite(f.name.data(), f.member); });
//
// Every name is a string literal, so name.data() is NUL-terminated.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quarn_package/application.hpp"
#include "quarn_package/profile.hpp"
#include "quarn_package/step.hpp"

namespace quarn_package {

// One field of a record: its name and the member that holds it.
template <class Record, class Value>
struct Field {
  using record_type = Record;
  using value_type = Value;

  std::string_view name;
  Value Record::*member;

  // The field's value in `record`.
  constexpr const Value& of(const Record& record) const { return record.*member; }
  constexpr Value& of(Record& record) const { return record.*member; }
};

template <class Record, class Value>
constexpr Field<Record, Value> field(std::string_view name, Value Record::*member) {
  return {name, member};
}

// Specialised below for every record: `name`, the record's name, and `fields`, a tuple of
// one Field per data member in declaration order.
template <class Record>
struct RecordFields;

// Specialised below for both enumerations: `name`, the enumeration's name, and
// `enumerants`, every enumerant with its name, in the order of their numbers.
template <class Enum>
struct EnumNames;

// A record with a description.
template <class T>
concept DescribedRecord = requires {
  RecordFields<T>::fields;
};

// An enumeration with a description.
template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires {
  EnumNames<T>::enumerants;
};

// Calls visit(field) for every field of Record, in declaration order.
template <DescribedRecord Record, class Visit>
constexpr void for_each_field(Visit&& visit) {
  std::apply([&visit](const auto&... fields) { (visit(fields), ...); },
             RecordFields<Record>::fields);
}

// The name of an enumerant ("Compute"), or an empty view for a value the enumeration
// does not name.
template <DescribedEnum Enum>
constexpr std::string_view enumerant_name(Enum value) {
  for (const auto& [enumerant, name] : EnumNames<Enum>::enumerants) {
    if (enumerant == value) return name;
  }
  return {};
}

// The enumerant of a name, if the enumeration has one of that name.
template <DescribedEnum Enum>
constexpr std::optional<Enum> enumerant_named(std::string_view name) {
  for (const auto& [enumerant, enumerant_name] : EnumNames<Enum>::enumerants) {
    if (enumerant_name == name) return enumerant;
  }
  return std::nullopt;
}

namespace detail {

// Converts to anything: T{AnyValue{}, ...} compiles with as many values as T has fields.
struct AnyValue {
  template <class T>
  constexpr operator T() const;  // never defined: only asked about in requires-expressions
};

template <class T, std::size_t... I>
constexpr bool braces_take(std::index_sequence<I...>) {
  return requires { T{(static_cast<void>(I), AnyValue{})...}; };
}

// The number of data members of the aggregate T.
template <class T, std::size_t N = 0>
constexpr std::size_t member_count() {
  if constexpr (braces_take<T>(std::make_index_sequence<N + 1>{})) {
    return member_count<T, N + 1>();
  } else {
    return N;
  }
}

// True when the description of Record has an entry for each of its data members.
template <class Record>
constexpr bool describes_every_member() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<Record>::fields)>> ==
         member_count<Record>();
}

}  // namespace detail

// ---- profile steps (quarn_package/step.hpp) ----

template <>
struct EnumNames<ProfileStepKind> {
  static constexpr std::string_view name = "ProfileStepKind";
  static constexpr std::array<std::pair<ProfileStepKind, std::string_view>, 4> enumerants{{
      {ProfileStepKind::Exchange, "Exchange"},
      {ProfileStepKind::Compute, "Compute"},
      {ProfileStepKind::Synchronization, "Synchronization"},
      {ProfileStepKind::Idle, "Idle"},
  }};
};

template <>
struct EnumNames<ExchangeActivityKind> {
  static constexpr std::string_view name = "ExchangeActivityKind";
  static constexpr std::array<std::pair<ExchangeActivityKind, std::string_view>, 3> enumerants{{
      {ExchangeActivityKind::Send, "Send"},
      {ExchangeActivityKind::Receive, "Receive"},
      {ExchangeActivityKind::PartnerBusy, "PartnerBusy"},
  }};
};

template <>
struct RecordFields<ProfileMetadata> {
  static constexpr std::string_view name = "ProfileMetadata";
  static constexpr auto fields = std::tuple{
      field("name", &ProfileMetadata::name),
      field("value", &ProfileMetadata::value),
  };
};

template <>
struct RecordFields<ProfileExchangeActivity> {
  static constexpr std::string_view name = "ProfileExchangeActivity";
  static constexpr auto fields = std::tuple{
      field("kind", &ProfileExchangeActivity::kind),
      field("start_cycle", &ProfileExchangeActivity::start_cycle),
      field("end_cycle", &ProfileExchangeActivity::end_cycle),
  };
};

template <>
struct RecordFields<ProfileStep> {
  static constexpr std::string_view name = "ProfileStep";
  static constexpr auto fields = std::tuple{
      field("local_index", &ProfileStep::local_index),
      field("phase", &ProfileStep::phase),
      field("epoch", &ProfileStep::epoch),
      field("operation", &ProfileStep::operation),
      field("kind", &ProfileStep::kind),
      field("kernel", &ProfileStep::kernel),
      field("metadata", &ProfileStep::metadata),
      field("exchange_activities", &ProfileStep::exchange_activities),
      field("exchange_event_cycles", &ProfileStep::exchange_event_cycles),
  };
};

// ---- applications (quarn_package/application.hpp) ----

template <>
struct RecordFields<Segment> {
  static constexpr std::string_view name = "Segment";
  static constexpr auto fields = std::tuple{
      field("address", &Segment::address),
      field("memory_size", &Segment::memory_size),
      field("data", &Segment::data),
      field("flags", &Segment::flags),
  };
};

template <>
struct RecordFields<TileImage> {
  static constexpr std::string_view name = "TileImage";
  static constexpr auto fields = std::tuple{
      field("physical_tile", &TileImage::physical_tile),
      field("entry_point", &TileImage::entry_point),
      field("command_address", &TileImage::command_address),
      field("diagnostic_address", &TileImage::diagnostic_address),
      field("segments", &TileImage::segments),
  };
};

template <>
struct RecordFields<RegionSlice> {
  static constexpr std::string_view name = "RegionSlice";
  static constexpr auto fields = std::tuple{
      field("tile", &RegionSlice::tile),
      field("tile_address", &RegionSlice::tile_address),
      field("file_offset", &RegionSlice::file_offset),
      field("size", &RegionSlice::size),
  };
};

template <>
struct RecordFields<Binding> {
  static constexpr std::string_view name = "Binding";
  static constexpr auto fields = std::tuple{
      field("name", &Binding::name),
      field("dtype", &Binding::dtype),
      field("shape", &Binding::shape),
      field("slices", &Binding::slices),
  };
};

template <>
struct RecordFields<HostPage> {
  static constexpr std::string_view name = "HostPage";
  static constexpr auto fields = std::tuple{
      field("index", &HostPage::index),
      field("size", &HostPage::size),
  };
};

template <>
struct RecordFields<HostSlice> {
  static constexpr std::string_view name = "HostSlice";
  static constexpr auto fields = std::tuple{
      field("page", &HostSlice::page),
      field("page_offset", &HostSlice::page_offset),
      field("file_offset", &HostSlice::file_offset),
      field("size", &HostSlice::size),
  };
};

template <>
struct RecordFields<HostCall> {
  static constexpr std::string_view name = "HostCall";
  static constexpr auto fields = std::tuple{
      field("name", &HostCall::name),
      field("command", &HostCall::command),
      field("phases", &HostCall::phases),
      field("inputs", &HostCall::inputs),
      field("outputs", &HostCall::outputs),
      field("invocations", &HostCall::invocations),
      field("input_batch_ends", &HostCall::input_batch_ends),
      field("output_batch_ends", &HostCall::output_batch_ends),
  };
};

template <>
struct RecordFields<HostExchange> {
  static constexpr std::string_view name = "HostExchange";
  static constexpr auto fields = std::tuple{
      field("startup_mark", &HostExchange::startup_mark),
      field("command_page", &HostExchange::command_page),
      field("command_offset", &HostExchange::command_offset),
      field("pages", &HostExchange::pages),
      field("attach_order", &HostExchange::attach_order),
      field("calls", &HostExchange::calls),
  };
};

template <>
struct RecordFields<EntryPoint> {
  static constexpr std::string_view name = "EntryPoint";
  static constexpr auto fields = std::tuple{
      field("name", &EntryPoint::name),
      field("command", &EntryPoint::command),
      field("external_syncs", &EntryPoint::external_syncs),
  };
};

template <>
struct RecordFields<DeviceConfigWrite> {
  static constexpr std::string_view name = "DeviceConfigWrite";
  static constexpr auto fields = std::tuple{
      field("offset", &DeviceConfigWrite::offset),
      field("value", &DeviceConfigWrite::value),
  };
};

template <>
struct RecordFields<TileProfilePlan> {
  static constexpr std::string_view name = "TileProfilePlan";
  static constexpr auto fields = std::tuple{
      field("physical_tile", &TileProfilePlan::physical_tile),
      field("steps", &TileProfilePlan::steps),
  };
};

template <>
struct RecordFields<DebugSymbol> {
  static constexpr std::string_view name = "DebugSymbol";
  static constexpr auto fields = std::tuple{
      field("name", &DebugSymbol::name),
      field("address", &DebugSymbol::address),
  };
};

template <>
struct RecordFields<DebugRegion> {
  static constexpr std::string_view name = "DebugRegion";
  static constexpr auto fields = std::tuple{
      field("physical_tile", &DebugRegion::physical_tile),
      field("address", &DebugRegion::address),
      field("size", &DebugRegion::size),
      field("name", &DebugRegion::name),
  };
};

template <>
struct RecordFields<Application> {
  static constexpr std::string_view name = "Application";
  static constexpr auto fields = std::tuple{
      field("compiler_version", &Application::compiler_version),
      field("tiles", &Application::tiles),
      field("inputs", &Application::inputs),
      field("outputs", &Application::outputs),
      field("weights", &Application::weights),
      field("host_exchange", &Application::host_exchange),
      field("entry_points", &Application::entry_points),
      field("device_config_writes", &Application::device_config_writes),
      field("profile_tiles", &Application::profile_tiles),
      field("debug_symbols", &Application::debug_symbols),
      field("debug_regions", &Application::debug_regions),
  };
};

// ---- profile reports (quarn_package/profile.hpp) ----

template <>
struct RecordFields<CycleSample> {
  static constexpr std::string_view name = "CycleSample";
  static constexpr auto fields = std::tuple{
      field("step", &CycleSample::step),
      field("start_cycle", &CycleSample::start_cycle),
      field("end_cycle", &CycleSample::end_cycle),
  };
};

template <>
struct RecordFields<TileProfile> {
  static constexpr std::string_view name = "TileProfile";
  static constexpr auto fields = std::tuple{
      field("physical_tile", &TileProfile::physical_tile),
      field("samples", &TileProfile::samples),
  };
};

template <>
struct RecordFields<ProfileReport> {
  static constexpr std::string_view name = "ProfileReport";
  static constexpr auto fields = std::tuple{
      field("clock_hz", &ProfileReport::clock_hz),
      field("tiles", &ProfileReport::tiles),
  };
};

namespace detail {

// A record that gains a member fails here, naming the record, until its description
// names the member too.
template <class Record>
constexpr bool described() {
  static_assert(describes_every_member<Record>(),
                "the record has a member that its RecordFields description does not name");
  return true;
}
template <class... Records>
constexpr bool all_described() {
  return (described<Records>() && ...);
}

}  // namespace detail

static_assert(
    detail::all_described<ProfileMetadata, ProfileExchangeActivity, ProfileStep, Segment, TileImage,
                          RegionSlice, Binding, HostPage, HostSlice, HostCall, HostExchange,
                          EntryPoint, DeviceConfigWrite, TileProfilePlan, DebugSymbol, DebugRegion,
                          Application, CycleSample, TileProfile, ProfileReport>());

}  // namespace quarn_package

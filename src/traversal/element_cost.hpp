// What one element of a list of structs costs against the read budget at least, in words:
// the bytes of the record a read builds from it, with what validation keeps for it, over
// 16. With a budget of twice the message's words, a read builds at most 32 bytes of
// records per word of message, 4 times its size, however its elements are encoded (an
// element of a zero-sized list takes no bytes at all). An honest element is the schema's
// struct, so its cost stays within the budget its own words bring: at most twice its words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "model/rules.hpp"
#include "package/schema.hpp"
#include "profile/schema.hpp"
#include "profile_common/schema.hpp"
#include "quarn_package/application.hpp"
#include "quarn_package/profile.hpp"

namespace quarn_package::detail {

// The schema struct a record is read from, and what validation keeps per element.
struct Element {
  wire::StructSize wire;
  std::size_t kept_bytes;
};

template <class Record>
constexpr Element element_of() {
  if constexpr (std::is_same_v<Record, TileImage>) {
    return {schema::TileImage::size, rules::kBytesPerIndexed};
  } else if constexpr (std::is_same_v<Record, Segment>) {
    return {schema::Segment::size, rules::kBytesPerSegment};
  } else if constexpr (std::is_same_v<Record, RegionSlice>) {
    return {schema::RegionSlice::size, 0};
  } else if constexpr (std::is_same_v<Record, Binding>) {
    return {schema::Binding::size, rules::kBytesPerIndexed};
  } else if constexpr (std::is_same_v<Record, HostPage>) {
    return {schema::HostPage::size, rules::kBytesPerIndexed};
  } else if constexpr (std::is_same_v<Record, HostSlice>) {
    return {schema::HostSlice::size, 0};
  } else if constexpr (std::is_same_v<Record, HostCall>) {
    return {schema::HostCall::size, 0};
  } else if constexpr (std::is_same_v<Record, EntryPoint>) {
    return {schema::EntryPoint::size, 0};
  } else if constexpr (std::is_same_v<Record, DeviceConfigWrite>) {
    return {schema::DeviceConfigWrite::size, rules::kBytesPerIndexed};
  } else if constexpr (std::is_same_v<Record, TileProfilePlan>) {
    return {schema::TileProfilePlan::size, rules::kBytesPerIndexed};
  } else if constexpr (std::is_same_v<Record, DebugSymbol>) {
    return {schema::DebugSymbol::size, 0};
  } else if constexpr (std::is_same_v<Record, DebugRegion>) {
    return {schema::DebugRegion::size, 0};
  } else if constexpr (std::is_same_v<Record, ProfileStep>) {
    return {schema::Step::size, 0};
  } else if constexpr (std::is_same_v<Record, ProfileMetadata>) {
    return {schema::Metadata::size, 0};
  } else if constexpr (std::is_same_v<Record, ProfileExchangeActivity>) {
    return {schema::ExchangeActivity::size, 0};
  } else if constexpr (std::is_same_v<Record, TileProfile>) {
    return {schema::TileProfile::size, 0};
  } else if constexpr (std::is_same_v<Record, CycleSample>) {
    return {schema::CycleSample::size, 0};
  } else {
    static_assert(sizeof(Record) == 0, "not a record read from a list of structs");
  }
}

// Bytes a read builds per word of budget, at most, when no element's cost is capped.
inline constexpr std::size_t kBytesPerBudgetWord = 16;

template <class Record>
constexpr std::size_t uncapped_element_words() {
  return (sizeof(Record) + element_of<Record>().kept_bytes + kBytesPerBudgetWord - 1) /
         kBytesPerBudgetWord;
}

// Capped at what an honest element brings into the budget. Only a CycleSample meets the
// cap: it holds its whole step (a struct pointer that may be null), so a profile file read
// builds up to sizeof(CycleSample) bytes from 16 bytes of file.
template <class Record>
inline constexpr std::uint32_t kElementWords = static_cast<std::uint32_t>(std::min<std::size_t>(
    uncapped_element_words<Record>(), 2 * std::size_t{element_of<Record>().wire.total_words()}));

// Every record of a package stays under the cap, so Application::read builds at most
// kBytesPerBudgetWord bytes per word of budget.
template <class... Records>
constexpr bool uncapped() {
  return ((uncapped_element_words<Records>() <= kElementWords<Records>)&&...);
}
static_assert(uncapped<TileImage, Segment, RegionSlice, Binding, HostPage, HostSlice, HostCall,
                       EntryPoint, DeviceConfigWrite, TileProfilePlan, DebugSymbol, DebugRegion,
                       ProfileStep, ProfileMetadata, ProfileExchangeActivity, TileProfile>());

}  // namespace quarn_package::detail

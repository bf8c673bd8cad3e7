// The pieces of the one traversal of a message that both readers and both views run. A
// traversal reads every pointer, text and enumerant in the record's order, so that every
// structural fault is found, in the same order, with the same budget charged, whether it
// fills a record (Application::read, ProfileReport::read, a view's to_application) or
// fills nothing (a view's open). `Out` is the record to fill, or Skip.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/try.hpp"
#include "traversal/element_cost.hpp"
#include "wire/reader.hpp"
#include "wire/utf8.hpp"

namespace quarn_package::detail {

// What a traversal that builds nothing fills.
struct Skip {};

template <class Out>
inline constexpr bool kBuilds = !std::is_same_v<Out, Skip>;

// The member of `out` that `member` names; Skip when nothing is built.
template <class Out, class Member>
auto& part(Out& out, Member member) {
  if constexpr (kBuilds<Out>) {
    return out.*member;
  } else {
    return out;
  }
}

// A text field, checked to be UTF-8, into `out`. Forced inline: texts are the most
// frequent field of a package, and left to itself the compiler calls it.
template <class Out>
[[nodiscard]] [[gnu::always_inline]] inline Result<void> read_text(const wire::MessageReader& m,
                                                                   const wire::StructReader& s,
                                                                   wire::PointerField field,
                                                                   Out& out) {
  QP_ASSIGN_OR_RETURN(const auto bytes, m.read_text(s, field));
  if constexpr (kBuilds<Out>) {
    return assign_utf8(bytes, out);
  } else {
    return check_utf8(bytes);
  }
}

template <class Out>
Result<void> read_u32_list(const wire::MessageReader& m, const wire::StructReader& parent,
                           wire::PointerField field, Out& out) {
  QP_ASSIGN_OR_RETURN(const wire::ListReader list,
                      m.read_list(parent, field, wire::ListExpectation::U32));
  if constexpr (kBuilds<Out>) {
    out.resize(list.size());
    for (std::uint32_t i = 0; i < list.size(); ++i) out[i] = list.u32(i);
  }
  return {};
}

// The struct list at `field`, each element charged as a `Record` and passed to `fill`
// with the record to fill in place (appended to `out`), or with Skip.
template <class Record, class Out, class Fill>
[[nodiscard]] Result<void> read_struct_list(const wire::MessageReader& m,
                                            const wire::StructReader& parent,
                                            wire::PointerField field, Out& out, Fill&& fill) {
  QP_ASSIGN_OR_RETURN(
      const wire::ListReader list,
      m.read_list(parent, field, wire::ListExpectation::structs(kElementWords<Record>)));
  if constexpr (kBuilds<Out>) {
    static_assert(std::is_same_v<Out, std::vector<Record>>);
    out.reserve(list.size());
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      QP_RETURN_IF_ERROR(fill(list.struct_at(i), out.emplace_back()));
    }
  } else {
    Skip skip;
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      QP_RETURN_IF_ERROR(fill(list.struct_at(i), skip));
    }
  }
  return {};
}

}  // namespace quarn_package::detail

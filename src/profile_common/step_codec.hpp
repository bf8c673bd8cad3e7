// Encoding and decoding of one profile step; packages and profile files share them.
#pragma once

#include "model/try.hpp"
#include "profile_common/schema.hpp"
#include "quarn_package/step.hpp"
#include "traversal/traverse.hpp"
#include "wire/builder.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail {

// Fills a Step struct from `step`, creating its texts and lists in a fixed order; in the
// header, as it runs with both the planning and the writing builders.
template <bool kWriting>
void write_profile_step(wire::StructBuilder<kWriting> out, const ProfileStep& step) {
  using S = schema::Step;
  out.set(S::local_index, step.local_index);
  out.set(S::phase, step.phase);
  out.set(S::epoch, step.epoch);
  out.set_text(S::operation, step.operation);
  out.set(S::kind, static_cast<std::uint16_t>(step.kind));
  out.set_text(S::kernel, step.kernel);
  out.set(S::exchange_event_cycles, step.exchange_event_cycles);
  auto metadata = out.init_struct_list(S::metadata, schema::Metadata::size, step.metadata.size());
  for (std::uint32_t i = 0; i < metadata.size(); ++i) {
    metadata[i].set_text(schema::Metadata::name, step.metadata[i].name);
    metadata[i].set_text(schema::Metadata::value, step.metadata[i].value);
  }
  using A = schema::ExchangeActivity;
  auto activities =
      out.init_struct_list(S::exchange_activities, A::size, step.exchange_activities.size());
  for (std::uint32_t i = 0; i < activities.size(); ++i) {
    const ProfileExchangeActivity& a = step.exchange_activities[i];
    activities[i].set(A::kind, static_cast<std::uint16_t>(a.kind));
    activities[i].set(A::start_cycle, a.start_cycle);
    activities[i].set(A::end_cycle, a.end_cycle);
  }
}

// Fills `out`, a default step (or Skip), from a Step struct: Capnp for structural faults,
// Utf8 for bad text, SchemaEnum for an unknown kind. Records are filled in place, so that
// no step or text is built elsewhere and moved.
template <class Out>
[[nodiscard]] Result<void> read_profile_step(const wire::MessageReader& m,
                                             const wire::StructReader& in, Out& out) {
  using S = schema::Step;
  using M = schema::Metadata;
  using A = schema::ExchangeActivity;
  QP_RETURN_IF_ERROR(read_text(m, in, S::operation, part(out, &ProfileStep::operation)));
  const std::uint16_t kind = in.get(S::kind);
  if (kind >= schema::kStepKinds) return std::unexpected(PackageError::schema_enum(kind));
  QP_RETURN_IF_ERROR(read_text(m, in, S::kernel, part(out, &ProfileStep::kernel)));
  QP_RETURN_IF_ERROR(read_struct_list<ProfileMetadata>(
      m, in, S::metadata, part(out, &ProfileStep::metadata),
      [&m](const wire::StructReader& entry, auto& metadata) -> Result<void> {
        QP_RETURN_IF_ERROR(read_text(m, entry, M::name, part(metadata, &ProfileMetadata::name)));
        return read_text(m, entry, M::value, part(metadata, &ProfileMetadata::value));
      }));
  QP_RETURN_IF_ERROR(read_struct_list<ProfileExchangeActivity>(
      m, in, S::exchange_activities, part(out, &ProfileStep::exchange_activities),
      [](const wire::StructReader& a, auto& activity) -> Result<void> {
        const std::uint16_t activity_kind = a.get(A::kind);
        if (activity_kind >= schema::kExchangeActivityKinds) {
          return std::unexpected(PackageError::schema_enum(activity_kind));
        }
        if constexpr (kBuilds<std::remove_cvref_t<decltype(activity)>>) {
          activity = {static_cast<ExchangeActivityKind>(activity_kind), a.get(A::start_cycle),
                      a.get(A::end_cycle)};
        }
        return {};
      }));
  if constexpr (kBuilds<Out>) {
    out.local_index = in.get(S::local_index);
    out.phase = in.get(S::phase);
    out.epoch = in.get(S::epoch);
    out.kind = static_cast<ProfileStepKind>(kind);
    out.exchange_event_cycles = in.get(S::exchange_event_cycles);
  }
  return {};
}

}  // namespace quarn_package::detail

// The one traversal of a profile file: the schema version, then every tile, sample and
// step in file order. ProfileReport::read instantiates it to build the report,
// ProfileView::open to build nothing, ProfileView::to_report to build it from checked bytes.
#pragma once

#include <string>

#include "model/errors.hpp"
#include "model/try.hpp"
#include "profile/schema.hpp"
#include "profile_common/step_codec.hpp"
#include "quarn_package/profile.hpp"
#include "traversal/traverse.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail {

template <class Out>
[[nodiscard]] Result<void> read_cycle_sample(const wire::MessageReader& m,
                                             const wire::StructReader& s, Out& sample) {
  using C = schema::CycleSample;
  QP_ASSIGN_OR_RETURN(const wire::StructReader step, m.read_struct(s, C::step));
  QP_RETURN_IF_ERROR(read_profile_step(m, step, part(sample, &CycleSample::step)));
  if constexpr (kBuilds<Out>) {
    sample.start_cycle = s.get(C::start_cycle);
    sample.end_cycle = s.get(C::end_cycle);
  }
  return {};
}

// The root `Profile` struct into `report` (a default report) or Skip.
template <class Out>
[[nodiscard]] Result<void> decode_profile(const wire::MessageReader& m,
                                          const wire::StructReader& root, Out& report) {
  using P = schema::Profile;
  using T = schema::TileProfile;
  const std::uint32_t version = root.get(P::schema_version);
  if (version < schema::kOldestProfileSchemaVersion || version > schema::kProfileSchemaVersion) {
    return invalid("unsupported profile schema version " + std::to_string(version));
  }
  QP_RETURN_IF_ERROR(
      read_struct_list<TileProfile>(m, root, P::tiles, part(report, &ProfileReport::tiles),
                                    [&m](const wire::StructReader& t, auto& tile) -> Result<void> {
                                      QP_RETURN_IF_ERROR(read_struct_list<CycleSample>(
                                          m, t, T::samples, part(tile, &TileProfile::samples),
                                          [&m](const wire::StructReader& s, auto& sample) {
                                            return read_cycle_sample(m, s, sample);
                                          }));
                                      if constexpr (kBuilds<std::remove_cvref_t<decltype(tile)>>) {
                                        tile.physical_tile = t.get(T::physical_tile);
                                      }
                                      return {};
                                    }));
  if constexpr (kBuilds<Out>) report.clock_hz = root.get(P::clock_hz);
  return {};
}

}  // namespace quarn_package::detail

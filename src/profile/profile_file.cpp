// Profile files: write a ProfileReport as one message with root Profile, and read one
// through the traversal of profile/decode.hpp.
#include "model/try.hpp"
#include "profile/decode.hpp"
#include "profile/schema.hpp"
#include "profile_common/schema.hpp"
#include "profile_common/step_codec.hpp"
#include "quarn_package/profile.hpp"
#include "quarn_package/reader_options.hpp"
#include "wire/builder.hpp"
#include "wire/reader.hpp"

namespace quarn_package {
namespace {

using detail::wire::MessageReader;
using detail::wire::StructReader;
namespace schema = detail::schema;

// Creation order: root, tiles list, then per tile its samples list followed by each
// sample's step and that step's contents.
void write_profile(auto root, const ProfileReport& report) {
  using P = schema::Profile;
  using T = schema::TileProfile;
  using C = schema::CycleSample;
  // Always the newest version; decode_profile accepts any version from kOldestProfileSchemaVersion
  // up to this one and rejects all others.
  root.set(P::schema_version, schema::kProfileSchemaVersion);
  root.set(P::clock_hz, report.clock_hz);
  auto tiles = root.init_struct_list(P::tiles, T::size, report.tiles.size());
  // The loop runs over the created list's size, which is the number of tiles in the report.
  for (std::uint32_t i = 0; i < tiles.size(); ++i) {
    const TileProfile& tile = report.tiles[i];
    tiles[i].set(T::physical_tile, tile.physical_tile);
    auto samples = tiles[i].init_struct_list(T::samples, C::size, tile.samples.size());
    for (std::uint32_t k = 0; k < samples.size(); ++k) {
      samples[k].set(C::start_cycle, tile.samples[k].start_cycle);
      samples[k].set(C::end_cycle, tile.samples[k].end_cycle);
      // The step is created last for each sample and is written by the step codec that packages
      // use for plan steps, so sample steps share the Step layout.
      detail::write_profile_step(samples[k].init_struct(C::step, schema::Step::size),
                                 tile.samples[k].step);
    }
  }
}

// write_profile takes its root as auto, so one filling function serves whichever builder
// build_message hands the callback.
[[nodiscard]] Result<void> encode(const ProfileReport& report, std::vector<std::uint8_t>& output) {
  return detail::wire::build_message(output, schema::Profile::size,
                                     [&report](auto root) { write_profile(root, report); });
}

// Fails on the first fault found: parsing under options, then the root pointer, then the traversal
// in file order.
[[nodiscard]] Result<ProfileReport> decode(std::span<const std::uint8_t> input,
                                           const ReaderOptions& options) {
  using detail::wire::Message;
  QP_ASSIGN_OR_RETURN(const Message message, Message::parse(input, options));
  const MessageReader m(message);
  QP_ASSIGN_OR_RETURN(const StructReader root, m.root());
  // A default report, as decode_profile expects: its list reads append tiles and samples with
  // emplace_back.
  ProfileReport report;
  QP_RETURN_IF_ERROR(detail::decode_profile(m, root, report));
  return report;
}

}  // namespace

Result<void> ProfileReport::write(std::vector<std::uint8_t>& output) const {
  return encode(*this, output);
}

Result<void> ProfileReport::write(std::ostream& output) const {
  // The whole message is encoded in memory first, so an encoding failure writes nothing to the
  // stream.
  std::vector<std::uint8_t> bytes;
  QP_RETURN_IF_ERROR(encode(*this, bytes));
  return detail::wire::write_to_stream(output, bytes);
}

// The overloads without options read with capnp_reader_options().
Result<ProfileReport> ProfileReport::read(std::span<const std::uint8_t> input) {
  return decode(input, capnp_reader_options());
}

Result<ProfileReport> ProfileReport::read(std::istream& input) {
  return read(input, capnp_reader_options());
}

Result<ProfileReport> ProfileReport::read(std::span<const std::uint8_t> input,
                                          const ReaderOptions& options) {
  return decode(input, options);
}

Result<ProfileReport> ProfileReport::read(std::istream& input, const ReaderOptions& options) {
  // Takes one message's bytes from the stream, then decodes them as the span overload does.
  QP_ASSIGN_OR_RETURN(const auto bytes, detail::wire::read_message_bytes(input));
  return decode(bytes, options);
}

}  // namespace quarn_package

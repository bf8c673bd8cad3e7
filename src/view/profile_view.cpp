// ProfileView: the checks of ProfileReport::read on the bytes in place (the traversal of
// profile/decode.hpp building nothing), and its element views.
#include "model/try.hpp"
#include "profile/decode.hpp"
#include "profile/schema.hpp"
#include "quarn_package/reader_options.hpp"
#include "quarn_package/view.hpp"
#include "view/read_checked.hpp"
#include "view/state.hpp"

namespace quarn_package {

namespace schema = detail::schema;
using detail::view::number;
using detail::view::structs;

// Uses the default reader options from capnp_reader_options().
Result<ProfileView> ProfileView::open(std::span<const std::uint8_t> input) {
  return open(input, capnp_reader_options());
}

Result<ProfileView> ProfileView::open(std::span<const std::uint8_t> input,
                                      const ReaderOptions& options) {
  // A parse failure returns before any state is allocated.
  QP_ASSIGN_OR_RETURN(detail::wire::Message message, detail::wire::Message::parse(input, options));
  // The message takes its final place before anything points to it.
  auto state = std::make_shared<detail::ProfileViewState>(std::move(message));
  const detail::wire::MessageReader m(state->message);
  QP_ASSIGN_OR_RETURN(const detail::wire::StructReader root, m.root());
  detail::Skip nothing;
  // Unlike PackageView::open, there is no header check and no rules pass: once this traversal
  // succeeds, the view is returned.
  QP_RETURN_IF_ERROR(detail::decode_profile(m, root, nothing));
  // The root is stored only after decoding succeeds, so a failed open leaves no view behind.
  state->root = root;
  return ProfileView(std::move(state));
}

ProfileView::ProfileView(std::shared_ptr<const detail::ProfileViewState> state)
    : state_(std::move(state)) {}

std::size_t ProfileView::message_bytes() const { return state_->message.message_bytes(); }
std::uint32_t ProfileView::schema_version() const {
  // number reads the data field straight from the root struct's bytes through load_field.
  return number(state_->root, schema::Profile::schema_version);
}
std::uint64_t ProfileView::clock_hz() const {
  return number(state_->root, schema::Profile::clock_hz);
}
ListView<TileProfileView> ProfileView::tiles() const {
  return ListView<TileProfileView>(structs(state_->root, schema::Profile::tiles));
}

ProfileReport ProfileView::to_report() const {
  ProfileReport report;
  // The same traversal as ProfileReport::read's, which open() has seen pass on these bytes.
  (void)detail::decode_profile(detail::wire::MessageReader::unmetered(state_->message),
                               detail::wire::StructReader::checked(state_->root), report);
  return report;
}

std::uint32_t TileProfileView::physical_tile() const {
  // ref_ is one element of the profile's tiles list.
  return number(ref_, schema::TileProfile::physical_tile);
}
ListView<CycleSampleView> TileProfileView::samples() const {
  return ListView<CycleSampleView>(structs(ref_, schema::TileProfile::samples));
}

ProfileStepView CycleSampleView::step() const {
  // child gives a struct with no message when the pointer cannot be read, so step() never fails
  // and its fields read as defaults.
  return ProfileStepView(detail::view::child(ref_, schema::CycleSample::step));
}
std::uint32_t CycleSampleView::start_cycle() const {
  return number(ref_, schema::CycleSample::start_cycle);
}
std::uint32_t CycleSampleView::end_cycle() const {
  return number(ref_, schema::CycleSample::end_cycle);
}

}  // namespace quarn_package

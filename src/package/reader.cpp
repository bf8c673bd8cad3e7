// The package reader: the one traversal of package/decode.hpp building the record, then
// validation of the result.
#include <istream>

#include "model/try.hpp"
#include "package/decode.hpp"
#include "quarn_package/application.hpp"
#include "quarn_package/reader_options.hpp"
#include "wire/reader.hpp"

namespace quarn_package {
namespace {

// Runs parse, root, header check, traversal, then validation of the built record. Any step's error
// is returned as is and no Application comes back, so a package that decodes but breaks a rule is
// still rejected.
[[nodiscard]] Result<Application> decode(std::span<const std::uint8_t> input,
                                         const ReaderOptions& options) {
  using detail::wire::Message;
  using detail::wire::MessageReader;
  QP_ASSIGN_OR_RETURN(const Message message, Message::parse(input, options));
  const MessageReader m(message);
  QP_ASSIGN_OR_RETURN(const detail::wire::StructReader root, m.root());
  QP_RETURN_IF_ERROR(detail::check_header(m, root));
  Application app;
  QP_RETURN_IF_ERROR(detail::decode_application(m, root, app));
  QP_RETURN_IF_ERROR(app.validate());
  detail::log_package_read(app.tiles.size(), app.compiler_version);
  return app;
}

}  // namespace

// Default-constructed options, used by both read overloads that take none.
ReaderOptions capnp_reader_options() { return ReaderOptions{}; }

Result<Application> Application::read(std::span<const std::uint8_t> input) {
  return read(input, capnp_reader_options());
}

Result<Application> Application::read(std::istream& input) {
  return read(input, capnp_reader_options());
}

Result<Application> Application::read(std::span<const std::uint8_t> input,
                                      const ReaderOptions& options) {
  detail::log_reading_package();
  return decode(input, options);
}

Result<Application> Application::read(std::istream& input, const ReaderOptions& options) {
  detail::log_reading_package();
  // The stream form reads the whole message's bytes first, then decodes them exactly as the span
  // form does.
  QP_ASSIGN_OR_RETURN(const auto bytes, detail::wire::read_message_bytes(input));
  return decode(bytes, options);
}

}  // namespace quarn_package

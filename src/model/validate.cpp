// Validation of records: the rules of model/rules.hpp on the records themselves.
#include "model/record_access.hpp"
#include "model/rules.hpp"
#include "quarn_package/application.hpp"

namespace quarn_package {

Result<void> Application::validate() const {
  detail::IndexTable tiles;
  return detail::rules::check_application(detail::records::of(*this), tiles);
}

Result<void> validate_host_batch_ends(const HostCall& call, std::string_view direction,
                                      std::span<const std::uint32_t> ends,
                                      std::uint64_t slice_count) {
  return detail::rules::check_batch_ends(call.name, direction, ends, slice_count);
}

}  // namespace quarn_package

// Application::profile_report: the construction of profile/build_report.hpp on records.
#include "model/record_access.hpp"
#include "profile/build_report.hpp"
#include "quarn_package/application.hpp"

namespace quarn_package {

Result<ProfileReport> Application::profile_report(std::span<const std::uint8_t> output,
                                                  std::uint64_t clock_hz) const {
  // records::of gives build the outputs() and profile_tiles() of this application's records, so
  // reports from records and from views share one construction and all its checks.
  return detail::profile_report::build(detail::records::of(*this), output, clock_hz);
}

// Agrees with BindingView's overload.
std::uint64_t binding_size(const Binding& binding) {
  return detail::profile_report::binding_size(detail::records::of(binding).slices());
}

}  // namespace quarn_package

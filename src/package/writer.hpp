// The package writer's encoder on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "quarn_package/application.hpp"

namespace quarn_package::detail {

// Appends the package message of `app` to `output` without validating it, and without
// events: Application::write validates first. Tests use it for packages of applications
// that break the rules.
[[nodiscard]] Result<void> encode_application(const Application& app,
                                              std::vector<std::uint8_t>& output);

}  // namespace quarn_package::detail

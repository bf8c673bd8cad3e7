// Making the library's errors: every Invalid and every Capnp error the library returns is
// made here, ready to return from a function that returns Result (try.hpp passes them on).
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "quarn_package/error.hpp"

namespace quarn_package::detail {

// A rule of the library, broken: an Invalid error with the rule's fixed message.
inline std::unexpected<PackageError> invalid(std::string message) {
  return std::unexpected(PackageError::invalid(std::move(message)));
}

// A refusal of the wire layer: what went wrong and where.
inline std::unexpected<PackageError> capnp_error(CapnpErrorKind kind, std::string description) {
  return std::unexpected(PackageError::capnp(kind, std::move(description)));
}

}  // namespace quarn_package::detail

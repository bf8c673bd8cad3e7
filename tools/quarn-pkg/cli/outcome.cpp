/*
 * Prints a failure's line on stderr after "quarn-pkg: " and returns its exit status.
 */
#include "cli/outcome.hpp"

#include <iostream>

#include "common/text_format.hpp"

namespace quarn_pkg {

int report(const Failure& failure) {
  std::cerr << "quarn-pkg: " << printable(failure.message) << '\n';
  return failure.exit_code;
}

}  // namespace quarn_pkg

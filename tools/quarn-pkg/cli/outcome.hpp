// How a command fails: an exit status and the one line that explains it.
#pragma once

#include <expected>
#include <string>

namespace quarn_pkg {

// The exit statuses every command keeps to, as diff(1) and cmp(1) do.
enum ExitCode : int {
  kExitOk = 0,
  // The input was refused (an invalid package, a file of the wrong kind), or `diff` found
  // a difference.
  kExitRefused = 1,
  // Trouble: bad arguments, a file that cannot be read or written, an output that would
  // replace an input; for `diff` also an input that is not a valid package.
  kExitTrouble = 2,
};

// A failed step. `message` names the file it is about and fits on one line; main prints
// it after "quarn-pkg: ".
struct Failure {
  int exit_code = kExitTrouble;
  std::string message;
  // The stable name of what went wrong, where scripts are told it (cli/error_codes.hpp);
  // empty where none was given.
  std::string code = {};
};

template <class T>
using Outcome = std::expected<T, Failure>;

inline std::unexpected<Failure> refused(std::string message) {
  return std::unexpected(Failure{kExitRefused, std::move(message)});
}
inline std::unexpected<Failure> trouble(std::string message) {
  return std::unexpected(Failure{kExitTrouble, std::move(message)});
}

// Prints `failure` on stderr and returns its exit status.
int report(const Failure& failure);

}  // namespace quarn_pkg

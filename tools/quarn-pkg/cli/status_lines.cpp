/*
 * Keeps one process-wide quiet flag, which set_quiet sets and print_status checks before each
 * line.
 */
#include "cli/status_lines.hpp"

#include <iostream>

#include "common/text_format.hpp"

namespace quarn_pkg {
namespace {

bool quiet_status = false;

}  // namespace

void set_quiet(bool quiet) { quiet_status = quiet; }

void print_status(const std::string& line) {
  if (!quiet_status) std::cerr << printable(line) + "\n";
}

}  // namespace quarn_pkg

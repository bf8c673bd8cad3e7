// Status lines: what a command did with its output, as "x.qpkg: 2264 bytes, 2 tiles".
// They go to stderr, so that stdout carries nothing but data, and -q silences them.
#pragma once

#include <string>

namespace quarn_pkg {

void set_quiet(bool quiet);

// Prints `line` and a newline on stderr, unless quiet.
void print_status(const std::string& line);

}  // namespace quarn_pkg

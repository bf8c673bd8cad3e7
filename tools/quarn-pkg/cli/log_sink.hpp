// The -v/--verbose log sink.
#pragma once

namespace quarn_pkg {

// Prints the library's events on stderr, one line each, as
// "INFO quarn_package: writing application package tiles=1". `verbosity` 1 shows INFO
// and more severe events, 2 or more every event down to TRACE; 0 installs nothing.
void install_log_sink(int verbosity);

// Keeps the library's events unprinted while it lives: a read the tool makes only to
// judge what a file is would otherwise show up as if the user had asked for it.
class SilencedLog {
 public:
  SilencedLog();
  ~SilencedLog();
  SilencedLog(const SilencedLog&) = delete;
  SilencedLog& operator=(const SilencedLog&) = delete;
};

}  // namespace quarn_pkg

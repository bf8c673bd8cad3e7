/*
 * Turns the library's log events into one stderr line each. It remembers the verbosity it was last
 * given, so that SilencedLog can take the sink away while it lives and install it again from that
 * value when it ends.
 */
#include "cli/log_sink.hpp"

#include <iostream>
#include <string>

#include <quarn_package/log.hpp>

#include "common/text_format.hpp"

namespace quarn_pkg {
namespace {

namespace log = quarn_package::log;

// The last verbosity given to install_log_sink; SilencedLog's destructor restores from it.
int installed_verbosity = 0;

const char* level_name(log::Level level) {
  switch (level) {
    case log::Level::Error:
      return "ERROR";
    case log::Level::Warn:
      return "WARN";
    case log::Level::Info:
      return "INFO";
    case log::Level::Debug:
      return "DEBUG";
    case log::Level::Trace:
      return "TRACE";
  }
  return "LOG";
}

struct FieldText {
  std::string operator()(std::uint64_t value) const { return std::to_string(value); }
  // Quoted only when a blank or quote would make the line ambiguous.
  std::string operator()(std::string_view value) const {
    // Left bare only when non-empty and free of space, quote and '='. An empty value prints as "",
    // and a value with a space, such as `a b`, prints as `"a b"` with inner quotes escaped.
    if (!value.empty() && value.find_first_of(" \"=") == std::string_view::npos)
      return printable(value);
    std::string quoted = "\"";
    for (char c : value) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return printable(quoted + "\"");
  }
};

void print_event(const log::Event& event) {
  // One write per event keeps lines whole if the library ever logs from several threads.
  std::string line = std::string(level_name(event.level)) + " " + std::string(event.target) + ": " +
                     std::string(event.message);
  for (const log::Field& field : event.fields)
    line += " " + std::string(field.name) + "=" + std::visit(FieldText{}, field.value);
  std::cerr << line + "\n";
}

}  // namespace

void install_log_sink(int verbosity) {
  installed_verbosity = verbosity;
  // Zero or less leaves the library's sink as it is.
  if (verbosity <= 0) return;
  // 1 gives Info and more severe, and anything higher gives Trace.
  log::set_sink(print_event, verbosity == 1 ? log::Level::Info : log::Level::Trace);
}

SilencedLog::SilencedLog() {
  // Only when a sink was installed: an empty sink is passed in its place.
  if (installed_verbosity > 0) log::set_sink({});
}

// Reinstalls from the remembered verbosity; with 0 this installs nothing.
SilencedLog::~SilencedLog() { install_log_sink(installed_verbosity); }

}  // namespace quarn_pkg

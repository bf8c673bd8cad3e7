// Checks the tool's JSON outputs against their schemas (tools/quarn-pkg/json-schemas/, the
// files the install puts under share/quarn_package/json/), with Debian's python3-jsonschema
// run by check_json_schema.py. `make deps` installs it; where it is missing, the tests
// that need it skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_runner.hpp"

namespace quarn_pkg_test {

inline const char* const kSystemPython = "/usr/bin/python3";

inline bool schema_checker_available() {
  const std::string probe = std::string(kSystemPython) + " -c 'import jsonschema' 2>/dev/null";
  return std::system(probe.c_str()) == 0;
}

// A test that checks schemas starts with this: it skips the test, saying why, when the
// checker is missing.
#define QUARN_PKG_NEED_SCHEMA_CHECKER()                                                    \
  if (!::quarn_pkg_test::schema_checker_available())                                       \
  GTEST_SKIP() << "python3-jsonschema is not installed for /usr/bin/python3 (`make deps` " \
                  "installs it)"

class SchemaTest : public CliTest {
 protected:
  // The violations of the document in `file` (in the scratch folder) against the schema
  // `name`.schema.json, one line each; empty when it conforms.
  std::string violations(const std::string& file, const std::string& name) const {
    const std::string schema = std::string(QUARN_PKG_JSON_SCHEMAS) + "/" + name + ".schema.json";
    // Run in the scratch folder, so the lines name the file as given.
    const std::string command = "cd '" + path(".").string() + "' && " + kSystemPython + " " +
                                QUARN_PKG_SCHEMA_CHECKER + " '" + schema + "' '" + file +
                                "' >.violations 2>&1";
    const int status = std::system(command.c_str());
    std::string lines = read_text(path(".violations"));
    fs::remove(path(".violations"));
    if (status != 0 && lines.empty())
      lines = "the checker failed with status " + std::to_string(status);
    return lines;
  }
  // Writes `document` (a command's stdout) to `file` and checks it.
  std::string violations_of(const std::string& document, const std::string& name,
                            const std::string& file = "document.json") const {
    write_bytes(path(file), {document.begin(), document.end()});
    return violations(file, name);
  }
};

}  // namespace quarn_pkg_test

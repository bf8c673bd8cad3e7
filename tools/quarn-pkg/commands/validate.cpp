#include <algorithm>
#include <iostream>

#include "cli/input.hpp"
#include "cli/package_files.hpp"
#include "commands/package_commands.hpp"
#include "common/json.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {
namespace {

Json valid_json(const std::string& name) {
  return {{"file", name}, {"valid", true}, {"code", nullptr}, {"message", nullptr}};
}

// `message` is the line the text form prints for the file, on stdout or on stderr.
Json refused_json(const std::string& name, const Failure& failure) {
  return {{"file", name}, {"valid", false}, {"code", failure.code}, {"message", failure.message}};
}

}  // namespace

// The answer for every file is on stdout, one line each; a file that cannot be read is
// no answer but trouble, told on stderr. The status sums them up: 2 for any trouble,
// else 1 for any refused file.
int run_validate(const ValidateOptions& options) {
  if (auto distinct = check_standard_output_is_none_of(options.packages); !distinct)
    return report(distinct.error());
  int status = kExitOk;
  Json files = Json::array();
  for (const path& file : options.packages) {
    auto package = load_package(file);
    if (package) {
      if (options.json)
        files.push_back(valid_json(package->input.name()));
      else
        std::cout << printable(package->input.name()) << ": ok\n";
      continue;
    }
    if (options.json) files.push_back(refused_json(input_name(file), package.error()));
    if (package.error().exit_code == kExitRefused) {
      if (!options.json) std::cout << printable(package.error().message) << '\n';
      status = std::max<int>(status, kExitRefused);
    } else {
      // Keeps the lines of both streams in file order when they go to one terminal.
      std::cout.flush();
      status = std::max(status, report(package.error()));
    }
  }
  if (options.json)
    std::cout << json_text({{"format", "quarn-pkg/validate/1"}, {"files", std::move(files)}})
              << '\n';
  return status;
}

}  // namespace quarn_pkg

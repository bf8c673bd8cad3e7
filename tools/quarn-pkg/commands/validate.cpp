#include <algorithm>
#include <iostream>

#include "cli/input.hpp"
#include "cli/package_files.hpp"
#include "commands/package_commands.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {

// The answer for every file is on stdout, one line each; a file that cannot be read is
// no answer but trouble, told on stderr. The status sums them up: 2 for any trouble,
// else 1 for any refused file.
int run_validate(const std::vector<path>& packages) {
  if (auto distinct = check_standard_output_is_none_of(packages); !distinct)
    return report(distinct.error());
  int status = kExitOk;
  for (const path& file : packages) {
    auto package = load_package(file);
    if (package) {
      std::cout << printable(package->input.name()) << ": ok\n";
    } else if (package.error().exit_code == kExitRefused) {
      std::cout << printable(package.error().message) << '\n';
      status = std::max<int>(status, kExitRefused);
    } else {
      // Keeps the lines of both streams in file order when they go to one terminal.
      std::cout.flush();
      status = std::max(status, report(package.error()));
    }
  }
  return status;
}

}  // namespace quarn_pkg

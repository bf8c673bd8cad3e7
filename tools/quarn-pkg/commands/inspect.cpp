/*
 * Runs `quarn-pkg inspect`: loads one package and prints either its JSON form or its text listing;
 * a load failure goes to report(), whose result becomes the exit status.
 */
#include <iostream>

#include "cli/package_files.hpp"
#include "commands/package_commands.hpp"
#include "common/json.hpp"
#include "package/inspect.hpp"

namespace quarn_pkg {

int run_inspect(const InspectOptions& options) {
  auto package = load_package(options.package);
  if (!package) return report(package.error());
  const std::uint64_t size = package->input.bytes().size();
  // --no-data clears the data flag in JSON; in text, --full implies --segments.
  if (options.json)
    std::cout << json_text(inspect_json(size, package->view, !options.no_data)) << '\n';
  else
    print_inspect(std::cout, package->input.name(), size, package->view,
                  {.full = options.full, .segments = options.segments || options.full});
  return kExitOk;
}

}  // namespace quarn_pkg

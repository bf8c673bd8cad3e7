#include <algorithm>
#include <iostream>

#include "cli/package_files.hpp"
#include "commands/package_commands.hpp"
#include "common/text_format.hpp"
#include "package/field_diff.hpp"

namespace quarn_pkg {
namespace {

// Equal records written by this library give equal bytes, but a package from elsewhere
// may differ in its encoding or carry bytes after the message; reproducible builds care.
std::string byte_difference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const auto [ia, ib] = std::ranges::mismatch(a, b);
  return std::to_string(a.size()) + " bytes != " + std::to_string(b.size()) +
         " bytes, first difference at byte " + std::to_string(ia - a.begin());
}

// Status 1 means "differ", so an input that is not a package is trouble like an
// unreadable one.
Outcome<LoadedPackage> load_for_diff(const path& file) {
  auto loaded = load_package(file);
  if (!loaded) return trouble(loaded.error().message);
  return loaded;
}

}  // namespace

int run_diff(const path& a, const path& b) {
  auto first = load_for_diff(a);
  if (!first) return report(first.error());
  auto second = load_for_diff(b);
  if (!second) return report(second.error());

  const std::string names =
      printable(first->input.name()) + " and " + printable(second->input.name());
  const std::vector<std::string> lines =
      field_differences(first->view.to_application(), second->view.to_application());
  for (const std::string& line : lines) std::cout << printable(line) << '\n';
  if (!lines.empty()) {
    std::cout << names << " differ: " << count(lines.size(), "difference", "differences") << '\n';
    return kExitRefused;
  }
  if (!std::ranges::equal(first->input.bytes(), second->input.bytes())) {
    std::cout << names << " hold equal fields in different bytes: "
              << byte_difference(first->input.bytes(), second->input.bytes()) << '\n';
    return kExitRefused;
  }
  std::cout << names << " are identical\n";
  return kExitOk;
}

}  // namespace quarn_pkg

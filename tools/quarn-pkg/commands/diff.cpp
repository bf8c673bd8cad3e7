// `quarn-pkg diff`: the fields in which two packages differ, then their bytes.
#include <algorithm>
#include <iostream>

#include "cli/package_files.hpp"
#include "commands/package_commands.hpp"
#include "common/json.hpp"
#include "common/text_format.hpp"
#include "package/byte_ranges.hpp"
#include "package/field_diff.hpp"

namespace quarn_pkg {
namespace {

// Equal records written by this library give equal bytes, but a package from elsewhere
// may differ in its encoding or carry bytes after the message; reproducible builds care.
std::optional<FieldDifference> byte_difference(std::span<const std::uint8_t> a,
                                               std::span<const std::uint8_t> b) {
  const std::optional<std::size_t> first = first_difference(a, b);
  if (!first) return std::nullopt;
  return FieldDifference{
      .path = "",
      .text = std::to_string(a.size()) + " bytes != " + std::to_string(b.size()) +
              " bytes, first difference at byte " + std::to_string(*first),
      .json = {{"kind", "encoding"}, {"a", a.size()}, {"b", b.size()}, {"first", *first}}};
}

// Status 1 means "differ", so an input that is not a package is trouble like an
// unreadable one.
Outcome<LoadedPackage> load_for_diff(const path& file) {
  auto loaded = load_package(file);
  if (!loaded) return trouble(loaded.error().message);
  return loaded;
}

void print_text(const std::vector<FieldDifference>& differences, const DiffSides& sides) {
  const std::string names = printable(sides.a) + " and " + printable(sides.b);
  if (differences.empty()) {
    std::cout << names << " are identical\n";
    return;
  }
  if (differences.front().path.empty()) {
    std::cout << names << " hold equal fields in different bytes: " << differences.front().text
              << '\n';
    return;
  }
  for (const FieldDifference& d : differences)
    std::cout << printable(d.path + ": " + d.text) << '\n';
  const auto counted = std::ranges::count(differences, false, &FieldDifference::note);
  std::cout << names << " differ: "
            << count(static_cast<std::uint64_t>(counted), "difference", "differences") << '\n';
}

void print_json(const std::vector<FieldDifference>& differences, const DiffSides& sides) {
  Json list = Json::array();
  for (const FieldDifference& d : differences) list.push_back(d.json);
  std::cout << json_text({{"format", "quarn-pkg/diff/1"},
                          {"a", sides.a},
                          {"b", sides.b},
                          {"equal", differences.empty()},
                          {"differences", std::move(list)}})
            << '\n';
}

}  // namespace

int run_diff(const DiffOptions& options) {
  auto first = load_for_diff(options.a);
  if (!first) return report(first.error());
  auto second = load_for_diff(options.b);
  if (!second) return report(second.error());

  const DiffSides sides{first->input.name(), second->input.name()};
  // Equal bytes hold equal fields: the common case, a reproducible build checked, costs a
  // memcmp of the files and builds no records.
  std::optional<FieldDifference> bytes =
      byte_difference(first->input.bytes(), second->input.bytes());
  std::vector<FieldDifference> differences;
  if (bytes) {
    differences =
        field_differences(first->view.to_application(), second->view.to_application(), sides);
    if (differences.empty()) differences.push_back(std::move(*bytes));
  }
  if (options.json)
    print_json(differences, sides);
  else
    print_text(differences, sides);
  return differences.empty() ? kExitOk : kExitRefused;
}

}  // namespace quarn_pkg

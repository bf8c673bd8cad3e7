// `quarn-pkg lint`: what a valid package may hold but a sound compiler never writes. Every
// finding has a stable code that scripts match and --allow silences, the place of the
// element it is about and a one-line reason. Lint reads a package in place and never
// touches segment data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quarn_package/view.hpp>

namespace quarn_pkg {

struct LintCode {
  std::string_view name;
  std::string_view meaning;  // one sentence, for --help and the README
};

// Every code lint knows, in the order in which its checks run.
std::span<const LintCode> lint_codes();
bool is_lint_code(std::string_view name);

// The element types whose size lint knows, by their dtype names ("u8", "f32", ...), in
// the order --help lists them; dtype names are matched exactly, case included.
struct ElementType {
  std::string_view dtype;
  std::uint32_t bytes = 0;
};
std::span<const ElementType> element_types();
std::optional<std::uint32_t> element_bytes(std::string_view dtype);

struct LintWarning {
  std::string_view code;  // one of lint_codes()
  // Where: the element's path in the package's JSON form, "inputs[0]",
  // "tiles[1].command_address", "host_exchange.calls[2].inputs[1]".
  std::string place;
  // Which: the name or id of the keyed element the path runs through ("x", "tile 7",
  // "page 1"), so a reader need not count; empty when it has none.
  std::string key;
  std::string reason;
};

// "inputs[0] (x)", or the place alone when there is no key.
std::string place_text(const LintWarning& warning);

// Every warning about `package`, in the order of the package's fields: tiles, bindings,
// binding overlaps, the attach order, host calls, profile plans. Overlaps come in tile
// (or page) and address order, everything else in list order.
std::vector<LintWarning> lint(const quarn_package::PackageView& package);

}  // namespace quarn_pkg

// The rules walk each list in order and stop at their first fault, and the library tells
// only the rule, so the element is found by asking the library again: of the shortest
// prefix of the list that is still refused with the same error, the last element is the
// one. Each list is searched by halving, at the cost of a few validations.
#include "package/refused_element.hpp"

#include <array>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/error_codes.hpp"

namespace quarn_pkg {
namespace {

namespace qp = quarn_package;
using qp::Application;
using qp::PackageError;

// Cuts `list` to its first `size` elements for as long as it lives, then puts the rest back.
template <class T>
class Cut {
 public:
  Cut(std::vector<T>& list, std::size_t size)
      : list_(list),
        rest_(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(size)),
              std::make_move_iterator(list.end())) {
    list.resize(size);
  }
  Cut(const Cut&) = delete;
  Cut& operator=(const Cut&) = delete;
  ~Cut() {
    list_.insert(list_.end(), std::make_move_iterator(rest_.begin()),
                 std::make_move_iterator(rest_.end()));
  }

 private:
  std::vector<T>& list_;
  std::vector<T> rest_;
};

bool fails_with(const Application& app, const PackageError& error) {
  const auto checked = app.validate();
  return !checked && checked.error() == error;
}

// The position of the refused element of `list`, given that `app` fails with `error` and
// that no rule before the one that walks `list` reads it.
template <class T>
std::size_t refused_in(Application& app, std::vector<T>& list, const PackageError& error) {
  std::size_t low = 1;
  std::size_t high = list.size();  // fails with `error`
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const Cut cut(list, middle);
    if (fails_with(app, error))
      high = middle;
    else
      low = middle + 1;
  }
  return high - 1;
}

std::string at(std::string_view list, std::size_t position) {
  return std::string(list) + "[" + std::to_string(position) + "]";
}

// The tile whose check failed and, for a fault of one segment, the segment; later tiles
// are left out while the segment is sought, so only this tile's can fail.
std::string refused_tile(Application& app, const PackageError& error, bool one_segment) {
  if (app.tiles.empty()) return {};
  const std::size_t tile = refused_in(app, app.tiles, error);
  std::string path = at("tiles", tile);
  if (!one_segment || app.tiles[tile].segments.empty()) return path;
  const Cut later(app.tiles, tile + 1);
  return path + "." + at("segments", refused_in(app, app.tiles[tile].segments, error));
}

// Inputs, outputs and weights are checked as one list: the fault is in the first list that
// fails with the lists after it left out. `one_slice` goes on to the slice.
std::string refused_binding(Application& app, const PackageError& error, bool one_slice) {
  const std::array<std::pair<std::string_view, std::vector<qp::Binding>*>, 3> lists = {
      {{"inputs", &app.inputs}, {"outputs", &app.outputs}, {"weights", &app.weights}}};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const auto& [name, list] = lists[i];
    std::array<std::optional<Cut<qp::Binding>>, 3> later;
    for (std::size_t j = i + 1; j < lists.size(); ++j) later[j].emplace(*lists[j].second, 0);
    if (list->empty() || !fails_with(app, error)) continue;
    const std::size_t binding = refused_in(app, *list, error);
    std::string path = at(name, binding);
    if (!one_slice || (*list)[binding].slices.empty()) return path;
    const Cut after(*list, binding + 1);
    return path + "." + at("slices", refused_in(app, (*list)[binding].slices, error));
  }
  return {};
}

std::string refused_debug_entry(Application& app, const PackageError& error) {
  if (!app.debug_symbols.empty()) {
    const Cut no_regions(app.debug_regions, 0);
    if (fails_with(app, error))
      return at("debug_symbols", refused_in(app, app.debug_symbols, error));
  }
  if (app.debug_regions.empty()) return {};
  return at("debug_regions", refused_in(app, app.debug_regions, error));
}

// A page index given twice, or an attach_order entry that names no page.
std::string refused_page_entry(Application& app, const PackageError& error) {
  qp::HostExchange& exchange = app.host_exchange;
  if (!exchange.pages.empty()) {
    const Cut no_attach_order(exchange.attach_order, 0);
    if (fails_with(app, error))
      return "host_exchange." + at("pages", refused_in(app, exchange.pages, error));
  }
  if (exchange.attach_order.empty()) return {};
  return "host_exchange." + at("attach_order", refused_in(app, exchange.attach_order, error));
}

// Call names need not be unique, so the call is found by position, not by its name.
std::string refused_call(Application& app, const PackageError& error,
                         std::string_view batch_direction) {
  if (app.host_exchange.calls.empty()) return {};
  std::string path =
      "host_exchange." + at("calls", refused_in(app, app.host_exchange.calls, error));
  if (!batch_direction.empty()) path += "." + std::string(batch_direction) + "_batch_ends";
  return path;
}

// The direction a batch message names.
std::string_view direction_of(std::string_view code, const PackageError& error) {
  const auto fields = pattern_fields(code_pattern(code), error.message());
  if (fields)
    for (const PatternField& field : *fields)
      if (field.name == "direction" && (field.value == "input" || field.value == "output"))
        return field.value;
  return {};
}

}  // namespace

std::string refused_element(Application app, const PackageError& error) {
  const std::string_view code = error_code(error);
  if (code == "duplicate-tile" || code == "segment-overlap") return refused_tile(app, error, false);
  if (code == "segment-overflow" || code == "invalid-segment")
    return refused_tile(app, error, true);
  if (code == "bad-config-write" && !app.device_config_writes.empty())
    return at("device_config_writes", refused_in(app, app.device_config_writes, error));
  if (code == "invalid-profile-plan" && !app.profile_tiles.empty())
    return at("profile_tiles", refused_in(app, app.profile_tiles, error));
  if (code == "invalid-debug-map") return refused_debug_entry(app, error);
  if (code == "duplicate-binding") return refused_binding(app, error, false);
  if (code == "binding-slice-too-large" || code == "binding-overflow" ||
      code == "binding-outside-memory")
    return refused_binding(app, error, true);
  if (code == "invalid-page-table") return refused_page_entry(app, error);
  if (code == "no-invocations" || code == "missing-page" || code == "page-bounds")
    return refused_call(app, error, {});
  if (code == "invalid-batch-boundary" || code == "batches-incomplete")
    return refused_call(app, error, direction_of(code, error));
  return {};
}

}  // namespace quarn_pkg

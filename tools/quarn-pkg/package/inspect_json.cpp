// The JSON view of `inspect`: the derived facts of the tables, then every field.
#include "package/facts.hpp"
#include "package/inspect.hpp"
#include "package/json_form.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;

// Builds the summary from package_facts, so it holds the same derived facts as the tables, then
// adds the full JSON form. with_data is passed through to application_to_json.
Json inspect_json(std::uint64_t file_bytes, const qp::PackageView& package, bool with_data) {
  const PackageFacts facts = package_facts(package);
  Json tiles = Json::array();
  for (const TileFacts& t : facts.tiles) {
    tiles.push_back({{"physical_tile", t.physical_tile},
                     {"load_base", t.load_base ? Json(*t.load_base) : Json(nullptr)},
                     {"image_bytes", t.image_bytes},
                     {"segment_count", t.segment_count},
                     {"entry_point", t.entry_point}});
  }
  Json bindings = Json::array();
  for (const BindingFacts& b : facts.bindings) {
    bindings.push_back({{"kind", b.kind},
                        {"name", b.binding.name()},
                        {"slice_count", b.binding.slices().size()},
                        {"binding_size", b.size}});
  }
  Json summary{{"file_bytes", file_bytes},
               {"compiler_version", package.compiler_version()},
               {"tile_count", package.tiles().size()},
               {"segment_memory_bytes", facts.segment_memory_bytes},
               {"segment_data_bytes", facts.segment_data_bytes},
               {"tile_memory_base", qp::kTileMemoryBase},
               {"tile_memory_size", qp::kTileMemorySize},
               {"tiles", std::move(tiles)},
               {"bindings", std::move(bindings)}};
  // The "format" member differs from kPackageJsonFormat, so application_from_json refuses this
  // document.
  return {{"format", "quarn-pkg/inspect/1"},
          {"summary", std::move(summary)},
          {"application", application_to_json(package.to_application(), with_data)}};
}

}  // namespace quarn_pkg

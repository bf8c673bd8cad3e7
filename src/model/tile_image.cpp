// Application::tile_image: the tile found by a walk of the list, then the image logic of
// model/tile_image.hpp, which package views share.
#include <algorithm>

#include "model/record_access.hpp"
#include "model/tile_image.hpp"
#include "quarn_package/application.hpp"

namespace quarn_package {

Result<std::vector<std::uint8_t>> Application::tile_image(std::uint32_t physical_tile) const {
  const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const TileImage& candidate) {
    return candidate.physical_tile == physical_tile;
  });
  if (tile == tiles.end()) return detail::tile_image::unknown_tile(physical_tile);
  return detail::tile_image::build(physical_tile, detail::records::of(*tile).segments());
}

}  // namespace quarn_package

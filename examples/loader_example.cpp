// The loader of README.md: map a package, check it in place, copy every tile's image to
// its destination.
#include <quarn_package/package.hpp>

#include <cstdint>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
  using namespace quarn_package;
  if (argc != 2) {
    std::cerr << "usage: loader_example PACKAGE\n";
    return 2;
  }
  Result<MappedFile> file = MappedFile::open(argv[1]);
  if (!file) {
    std::cerr << argv[1] << ": " << file.error().message() << '\n';
    return 1;
  }
  Result<PackageView> package = PackageView::open(file->bytes());
  if (!package) {
    std::cerr << argv[1] << ": " << package.error().message() << '\n';
    return 1;
  }
  for (const TileImageView& tile : package->tiles()) {
    const std::uint32_t id = tile.physical_tile();
    Result<std::uint64_t> size = package->image_size(id);
    if (!size) continue;                      // a tile without segments has nothing to load
    std::vector<std::uint8_t> memory(*size);  // stands for the tile's memory on the device
    if (Result<void> copied = package->tile_image_into(id, memory); !copied) {
      std::cerr << "tile " << id << ": " << copied.error().message() << '\n';
      return 1;
    }
    std::cout << "tile " << id << ": " << memory.size() << " bytes at 0x" << std::hex
              << *package->load_base(id) << std::dec << '\n';
  }
  return 0;
}

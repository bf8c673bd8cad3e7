#include <algorithm>

#include "cli/error_messages.hpp"
#include "cli/package_files.hpp"
#include "cli/status_lines.hpp"
#include "commands/package_commands.hpp"
#include "common/text_format.hpp"
#include "package/facts.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

struct TileOutput {
  std::uint32_t tile;
  std::uint32_t load_base;
  std::vector<std::uint8_t> image;
  path file;
};

Outcome<TileOutput> build_image(const LoadedPackage& package, std::uint32_t tile, path file) {
  auto image = package.app.tile_image(tile);
  if (!image)
    return refused(package.input.name() + ": no image of tile " + std::to_string(tile) + ": " +
                   describe(image.error()));
  // tile_image succeeded, so the tile exists and has segments.
  const auto record = std::ranges::find(package.app.tiles, tile, &qp::TileImage::physical_tile);
  return TileOutput{tile, load_base(*record).value_or(0), std::move(*image), std::move(file)};
}

// Every image is built and every output checked before any file is written, so a tile
// the library refuses or a file that is the package leaves no partial set behind.
Outcome<std::vector<TileOutput>> plan_outputs(const ImageOptions& options,
                                              const LoadedPackage& package) {
  std::vector<TileOutput> outputs;
  if (options.tile) {
    auto out = build_image(package, *options.tile, options.output);
    if (!out) return std::unexpected(out.error());
    outputs.push_back(std::move(*out));
  } else {
    for (const qp::TileImage& t : package.app.tiles) {
      path file = options.output / ("tile-" + std::to_string(t.physical_tile) + ".bin");
      auto out = build_image(package, t.physical_tile, std::move(file));
      if (!out) return std::unexpected(out.error());
      outputs.push_back(std::move(*out));
    }
  }
  for (const TileOutput& out : outputs)
    if (auto distinct = check_not_an_input(out.file, {&package.input}); !distinct)
      return std::unexpected(distinct.error());
  return outputs;
}

}  // namespace

int run_image(const ImageOptions& options) {
  auto package = load_package(options.package);
  if (!package) return report(package.error());
  auto outputs = plan_outputs(options, *package);
  if (!outputs) return report(outputs.error());
  // The folder is the command's output; its parent, like any output's, must exist.
  if (!options.tile)
    if (auto made = make_output_folder(options.output); !made) return report(made.error());

  for (const TileOutput& out : *outputs) {
    if (auto written = write_output(out.file, out.image, {&package->input}); !written)
      return report(written.error());
    print_status("tile " + std::to_string(out.tile) + ": load base " + hex(out.load_base) + ", " +
                 std::to_string(out.image.size()) + " bytes -> " + output_name(out.file));
  }
  return kExitOk;
}

}  // namespace quarn_pkg

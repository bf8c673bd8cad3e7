#include "cli/error_messages.hpp"
#include "cli/package_files.hpp"
#include "cli/status_lines.hpp"
#include "commands/package_commands.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

struct TileOutput {
  std::uint32_t tile;
  std::uint32_t load_base;
  std::uint64_t image_bytes;
  path file;
};

std::unexpected<Failure> no_image(const LoadedPackage& package, std::uint32_t tile,
                                  const qp::PackageError& error) {
  return refused(package.input.name() + ": no image of tile " + std::to_string(tile) + ": " +
                 describe(error));
}

Outcome<TileOutput> plan_output(const LoadedPackage& package, std::uint32_t tile, path file) {
  auto size = package.view.image_size(tile);
  if (!size) return no_image(package, tile, size.error());
  // image_size succeeded, so the tile exists and has segments.
  return TileOutput{tile, package.view.load_base(tile).value_or(0), *size, std::move(file)};
}

// Every image is sized and every output checked before any file is written, so a tile
// the library refuses or a file that is the package leaves no partial set behind.
Outcome<std::vector<TileOutput>> plan_outputs(const ImageOptions& options,
                                              const LoadedPackage& package) {
  std::vector<TileOutput> outputs;
  if (options.tile) {
    auto out = plan_output(package, *options.tile, options.output);
    if (!out) return std::unexpected(out.error());
    outputs.push_back(std::move(*out));
  } else {
    for (const qp::TileImageView& t : package.view.tiles()) {
      const std::uint32_t tile = t.physical_tile();
      auto out =
          plan_output(package, tile, options.output / ("tile-" + std::to_string(tile) + ".bin"));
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

  // One buffer serves every tile: an image is no larger than a tile's memory. Each image is
  // built straight into it from the package's bytes, and only its data pages are read.
  std::vector<std::uint8_t> image;
  for (const TileOutput& out : *outputs) {
    image.resize(out.image_bytes);
    if (auto built = package->view.tile_image_into(out.tile, image); !built)
      return report(no_image(*package, out.tile, built.error()).error());
    if (auto written = write_output(out.file, image, {&package->input}); !written)
      return report(written.error());
    print_status("tile " + std::to_string(out.tile) + ": load base " + hex(out.load_base) + ", " +
                 std::to_string(out.image_bytes) + " bytes -> " + output_name(out.file));
  }
  return kExitOk;
}

}  // namespace quarn_pkg

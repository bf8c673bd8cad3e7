// Timings of the C++ calls that the Python benchmark (bench/python) compares with, taken in
// the same process on the same bytes. Not part of the public interface.
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "common.hpp"

namespace quarn_package_python {
namespace {

template <class Work>
double best_seconds(int repeats, Work&& work) {
  double best = 1e300;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

double time_read(py::handle data, int repeats) {
  HeldBuffer buffer(data);
  py::gil_scoped_release unlocked;
  return best_seconds(repeats, [&] {
    if (!qp::Application::read(buffer.bytes())) std::abort();
  });
}

// Maps the file, opens the view and builds every tile's image in memory of its own, as
// the Python benchmark does with PackageView.tile_image.
double time_view_images(const std::filesystem::path& path, int repeats) {
  py::gil_scoped_release unlocked;
  return best_seconds(repeats, [&] {
    auto file = qp::MappedFile::open(path);
    if (!file) std::abort();
    auto view = qp::PackageView::open(file->bytes());
    if (!view) std::abort();
    // Every image is kept until all are built, as a caller holding them all does.
    std::vector<std::unique_ptr<std::uint8_t[]>> images;
    for (const qp::TileImageView tile : view->tiles()) {
      const auto size = view->image_size(tile.physical_tile());
      if (!size) std::abort();
      auto& image = images.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(*size));
      if (!view->tile_image_into(tile.physical_tile(), std::span(image.get(), *size))) std::abort();
    }
  });
}

}  // namespace

void bind_bench(py::module_& m) {
  m.def("_bench_cpp_read", &time_read, py::arg("data"), py::arg("repeats"),
        "For bench/python: the fastest of `repeats` C++ Application::read calls, in seconds.");
  m.def("_bench_cpp_view_images", &time_view_images, py::arg("path"), py::arg("repeats"),
        "For bench/python: the fastest of `repeats` C++ runs of map, open and every tile "
        "image, in seconds.");
}

}  // namespace quarn_package_python

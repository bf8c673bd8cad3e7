// PackageView: a package checked once and read where it lies, in a file's mapping or a
// caller's immutable bytes. Every array over those bytes holds the owner of the mapping
// through its base, so it stays valid after the view, and the file object, are gone.
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <optional>

#include "common.hpp"

namespace quarn_package_python {
namespace {

// The bytes a view reads and the view itself. Only released with the GIL held (by a
// Python object's or a capsule's destructor), as `held` holds a Python buffer.
struct ViewOwner {
  // Exactly one of `file`, `copy` and `held` is set, and it backs the bytes that `view` reads:
  // open_file sets `file`, and open_buffer sets either `held` or `copy`. Members are destroyed in
  // reverse order of declaration, so `view` goes before the bytes it points into. Keep `view`
  // declared last.
  std::optional<qp::MappedFile> file;
  std::vector<std::uint8_t> copy;
  std::unique_ptr<HeldBuffer> held;
  std::optional<qp::PackageView> view;
};
using Owner = std::shared_ptr<const ViewOwner>;

// Every tile, segment and array handed out copies `owner`. The package therefore lives as long as
// the longest-lived of them.
struct PyPackageView {
  Owner owner;
  // Dereferences the optional without a check. This holds because open_buffer and open_file return
  // an owner only after value_or_raise has filled `view`, and value_or_raise throws otherwise.
  const qp::PackageView& view() const { return *owner->view; }
};
// Holds `owner` beside `element` because `element` reads the package's bytes. It stays usable
// after the PackageView object is collected.
struct PyTileView {
  Owner owner;
  qp::TileImageView element;
};
// Holds `owner` for the same reason as PyTileView: `element` and its data array point into the
// owner's bytes.
struct PySegmentView {
  Owner owner;
  qp::SegmentView element;
};

// Either keeps the caller's buffer alive, when it cannot change, or reads a private copy. The view
// then checks whichever it got.
PyPackageView open_buffer(py::handle data) {
  auto owner = std::make_shared<ViewOwner>();
  auto held = std::make_unique<HeldBuffer>(data);
  std::span<const std::uint8_t> bytes;
  // The span is taken before `held` is moved. Moving a unique_ptr hands over the pointer and
  // leaves the HeldBuffer where it is, so `bytes` stays valid.
  if (held->immutable()) {
    bytes = held->bytes();
    owner->held = std::move(held);
  } else {
    // Bytes that may change under the view would break what its checks established: a
    // view reads its own copy of them.
    owner->copy.assign(held->bytes().begin(), held->bytes().end());
    // `owner` is not moved until the return, so the storage of `copy` that `bytes` spans stays put
    // while the view is opened.
    bytes = owner->copy;
  }
  // The Result is kept outside the unlocked block. value_or_raise can then raise its Python
  // exception only after the GIL is held again.
  std::optional<qp::Result<qp::PackageView>> view;
  {
    // The check touches no Python object, so other Python threads may run while it reads the
    // bytes.
    py::gil_scoped_release unlocked;
    view = qp::PackageView::open(bytes);
  }
  // On failure this throws, and `owner` (buffer, copy or mapping) is freed here with the GIL held,
  // as ViewOwner requires.
  owner->view = value_or_raise(std::move(*view));
  return {std::move(owner)};
}

// Both mapping and checking run without the GIL. Either failure comes out of the block as the same
// Result error.
PyPackageView open_file(const std::filesystem::path& path) {
  auto owner = std::make_shared<ViewOwner>();
  std::optional<qp::Result<qp::PackageView>> view;
  {
    py::gil_scoped_release unlocked;
    // A failed open is stored as the Result's error. The single value_or_raise after the block
    // then raises it the same way as a failed check.
    if (auto file = qp::MappedFile::open(path); !file) {
      view = std::unexpected(file.error());
    } else {
      // The mapping must be in `owner` before the check, because the view points into
      // `owner->file` and not into the local `file`.
      owner->file = std::move(*file);
      view = qp::PackageView::open(owner->file->bytes());
    }
  }
  owner->view = value_or_raise(std::move(*view));
  return {std::move(owner)};
}

// Builds a new list on each access. Each TileView shares the package's owner.
py::list tiles(const PyPackageView& self) {
  py::list out;
  for (const qp::TileImageView tile : self.view().tiles()) out.append(PyTileView{self.owner, tile});
  return out;
}

// Asks for the size with the GIL held, then allocates and copies without it. The new array owns
// its memory and does not keep the package alive.
py::object tile_image(const PyPackageView& self, std::uint32_t tile) {
  const qp::PackageView& view = self.view();
  std::shared_ptr<std::uint8_t[]> image;
  qp::Result<std::uint64_t> size = view.image_size(tile);
  qp::Result<void> written;
  // For an unknown tile, `size` holds an error and this block is skipped. value_or_raise(size)
  // then throws before `written`, `image` or `*size` are used.
  if (size) {
    py::gil_scoped_release unlocked;
    // The bytes start uninitialized. tile_image_into writes into a span of exactly *size bytes,
    // the size its docstring requires.
    image = std::make_shared_for_overwrite<std::uint8_t[]>(*size);
    written = view.tile_image_into(tile, std::span(image.get(), *size));
  }
  value_or_raise(std::move(size));
  value_or_raise(std::move(written));
  // The array's base is `image`, the fresh copy, not the package's owner.
  return read_only_bytes(std::span<const std::uint8_t>(image.get(), *size), image);
}

void tile_image_into(const PyPackageView& self, std::uint32_t tile, py::handle out) {
  Py_buffer buffer;
  // Asks for a writable, C-contiguous buffer with its format. The Python error PyObject_GetBuffer
  // sets on refusal is cleared so that the ValueError takes its place.
  if (PyObject_GetBuffer(out.ptr(), &buffer, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) !=
      0) {
    PyErr_Clear();
    throw py::value_error("out must be a writable C-contiguous uint8 array");
  }
  // Under the buffer protocol a null format means unsigned bytes, that is "B".
  const std::string_view format = buffer.format ? buffer.format : "B";
  // Both size and format are checked. For example, an int8 array has itemsize 1 but format "b",
  // and is refused.
  if (buffer.itemsize != 1 || format != "B") {
    PyBuffer_Release(&buffer);
    throw py::value_error("out must be a writable C-contiguous uint8 array");
  }
  qp::Result<void> written;
  {
    // The buffer stays acquired while the GIL is released, so the exporter keeps its memory in
    // place during the write. A wrong length is reported through `written`.
    py::gil_scoped_release unlocked;
    written = self.view().tile_image_into(tile, std::span(static_cast<std::uint8_t*>(buffer.buf),
                                                          static_cast<std::size_t>(buffer.len)));
  }
  // Released before value_or_raise, which may throw. This way the buffer is never left acquired.
  PyBuffer_Release(&buffer);
  value_or_raise(std::move(written));
}

// Builds the report from the bytes of `output` and `clock_hz`. An error from the view is raised as
// a Python exception; success is wrapped as a record object.
py::object profile_report(const PyPackageView& self, py::handle output, std::uint64_t clock_hz) {
  auto report = with_buffer(output, [&](std::span<const std::uint8_t> bytes) {
    return self.view().profile_report(bytes, clock_hz);
  });
  return wrap(value_or_raise(std::move(report)));
}

// The optional lets the Application be assigned inside the unlocked block and wrapped after it.
// wrap builds Python objects, so it runs only once the GIL is back.
py::object to_application(const PyPackageView& self) {
  std::optional<qp::Application> app;
  {
    py::gil_scoped_release unlocked;
    app = self.view().to_application();
  }
  return wrap(std::move(*app));
}

void bind_package_view(py::module_& m) {
  py::class_<PyPackageView> cls(
      m, "PackageView",
      "An application package checked once (every check of Application.read) and then read "
      "where it lies, without copying: open_file maps the file. Arrays it hands out keep the "
      "bytes alive through their base.");
  cls.def_static("open_file", &open_file, py::arg("path"),
                 "Maps the package file at `path` and checks it. Raises a PackageError.");
  cls.def_static("open", &open_buffer, py::arg("data"),
                 "Checks the package at the front of `data`. A bytes object (or a read-only "
                 "mmap) is read in place; bytes that could change (bytearray, writable arrays) "
                 "are copied first.");
  cls.def_property_readonly(
      "message_bytes", [](const PyPackageView& self) { return self.view().message_bytes(); },
      "Bytes of the framed message at the front of the input.");
  cls.def_property_readonly(
      "compiler_version",
      [](const PyPackageView& self) { return py::str(self.view().compiler_version()); },
      "The compiler_version field.");
  cls.def_property_readonly("tiles", &tiles, "Every tile, as TileView, in the package's order.");
  cls.def(
      "tile",
      [](const PyPackageView& self, std::uint32_t tile) {
        // The TileView gets a copy of the owner, so it stays valid after this PackageView is gone.
        // value_or_raise raises when no tile has this physical id.
        return PyTileView{self.owner, value_or_raise(self.view().tile(tile))};
      },
      py::arg("tile"), "The tile of a physical tile id; InvalidError when there is none.");
  cls.def(
      "load_base",
      [](const PyPackageView& self, std::uint32_t tile) {
        return value_or_raise(self.view().load_base(tile));
      },
      py::arg("tile"), "The lowest segment address of a tile: where byte 0 of its image belongs.");
  cls.def(
      "image_size",
      [](const PyPackageView& self, std::uint32_t tile) {
        return value_or_raise(self.view().image_size(tile));
      },
      py::arg("tile"), "The size in bytes of a tile's image.");
  cls.def("tile_image", &tile_image, py::arg("tile"),
          "A tile's image as a read-only numpy uint8 array of its own, built straight from "
          "the package's bytes: the same bytes as Application.tile_image.");
  cls.def("tile_image_into", &tile_image_into, py::arg("tile"), py::arg("out"),
          "Writes a tile's image into `out`, a writable C-contiguous uint8 array of exactly "
          "image_size(tile) bytes (ValueError for another kind of array, InvalidError for "
          "another size).");
  cls.def("to_application", &to_application,
          "A copy of everything as records, equal to Application.read of the same bytes.");
  cls.def("profile_report", &profile_report, py::arg("output"), py::arg("clock_hz"),
          "The same as Application.profile_report, read in place.");
}

// A read-only property that reads one number of an element view.
template <class Py, class Element, class Number>
void number(py::class_<Py>& cls, const char* name, Number (Element::*accessor)() const,
            const char* doc) {
  // The lambda captures the member-function pointer and calls it on the element view. pybind11
  // converts the number it returns.
  cls.def_property_readonly(
      name, [accessor](const Py& self) { return (self.element.*accessor)(); }, doc);
}

void bind_element_views(py::module_& m) {
  using qp::TileImageView;
  py::class_<PyTileView> tile(m, "TileView", "A tile of a PackageView, read in place.");
  number(tile, "physical_tile", &TileImageView::physical_tile, "The tile's physical tile id.");
  number(tile, "entry_point", &TileImageView::entry_point, "The tile's entry point.");
  number(tile, "command_address", &TileImageView::command_address, "The tile's command address.");
  number(tile, "diagnostic_address", &TileImageView::diagnostic_address,
         "The tile's diagnostic address.");
  tile.def_property_readonly(
      "segments",
      [](const PyTileView& t) {
        py::list out;
        // Every SegmentView of the tile shares the same owner, so its data array can outlive both
        // the tile and the package view.
        for (const qp::SegmentView segment : t.element.segments()) {
          out.append(PySegmentView{t.owner, segment});
        }
        return out;
      },
      "The tile's segments, as SegmentView.");
  tile.def("__repr__", [](const PyTileView& t) {
    // Shows only the tile id and the number of segments, never their bytes.
    return "TileView{physical_tile: " + std::to_string(t.element.physical_tile()) +
           ", segments: " + std::to_string(t.element.segments().size()) + "}";
  });

  using qp::SegmentView;
  py::class_<PySegmentView> segment(m, "SegmentView", "A segment of a PackageView, read in place.");
  number(segment, "address", &SegmentView::address, "The segment's first tile address.");
  number(segment, "memory_size", &SegmentView::memory_size, "The tile memory the segment spans.");
  number(segment, "flags", &SegmentView::flags, "The segment's flags.");
  // The array's base is the owner, not a copy. Holding one segment's data keeps the whole mapping
  // or buffer alive.
  segment.def_property_readonly(
      "data", [](const PySegmentView& s) { return read_only_bytes(s.element.data(), s.owner); },
      "The segment's bytes where they lie, as a read-only numpy uint8 array (no copy).");
  segment.def("__repr__", [](const PySegmentView& s) {
    return "SegmentView{address: " + std::to_string(s.element.address()) +
           ", memory_size: " + std::to_string(s.element.memory_size()) +
           ", data: " + std::to_string(s.element.data().size()) + " bytes}";
  });
}

}  // namespace

void bind_views(py::module_& m) {
  bind_package_view(m);
  bind_element_views(m);
}

}  // namespace quarn_package_python

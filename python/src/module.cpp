// The extension module _quarn_package (the package quarn_package re-exports it), and the
// buffer and array helpers every part shares.
#include "common.hpp"

namespace quarn_package_python {
namespace {

// True when no one can change the bytes of `object`'s buffer while it is held: a bytes
// object, a read-only mmap (which cannot be closed while exported), or a memoryview of one.
bool immutable_exporter(py::handle object, bool read_only) {
  if (PyBytes_CheckExact(object.ptr())) return true;
  if (PyMemoryView_Check(object.ptr())) {
    const py::object base = object.attr("obj");
    return read_only && !base.is_none() && immutable_exporter(base, read_only);
  }
  static const py::handle mmap_type =
      py::object(py::module_::import("mmap").attr("mmap")).release();
  return read_only && py::isinstance(object, mmap_type);
}

}  // namespace

HeldBuffer::HeldBuffer(py::handle object) {
  if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_C_CONTIGUOUS) != 0) {
    throw py::error_already_set();
  }
  immutable_ = immutable_exporter(object, view_.readonly != 0);
}

HeldBuffer::~HeldBuffer() { PyBuffer_Release(&view_); }

py::array read_only_bytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) {
  py::capsule base(new std::shared_ptr<const void>(std::move(owner)),
                   [](void* held) { delete static_cast<std::shared_ptr<const void>*>(held); });
  py::array array(py::dtype::of<std::uint8_t>(), {static_cast<py::ssize_t>(bytes.size())}, {},
                  bytes.data(), base);
  py::detail::array_proxy(array.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return array;
}

}  // namespace quarn_package_python

PYBIND11_MODULE(_quarn_package, m) {
  namespace qpy = quarn_package_python;
  m.doc() = "Application packages, tile images and profile reports of the Quarn accelerator.";
  qpy::bind_errors(m);
  qpy::bind_enums(m);
  qpy::bind_records(m);
  qpy::bind_views(m);
  qpy::bind_logging(m);
  qpy::bind_bench(m);
}

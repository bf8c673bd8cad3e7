// What the parts of the extension share: raising library errors as Python exceptions,
// numpy arrays over memory that something else owns, and reading Python buffers safely.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string_view>

#include <quarn_package/package.hpp>

namespace quarn_package_python {

namespace py = pybind11;
namespace qp = quarn_package;

// errors.cpp: creates the exception classes in `m`.
void bind_errors(py::module_& m);
// Sets the Python exception matching `error` and throws error_already_set.
[[noreturn]] void raise(const qp::PackageError& error);

// The value of `result`, or the matching Python exception.
template <class T>
T value_or_raise(qp::Result<T>&& result) {
  if (!result) raise(result.error());
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// A read-only 1-D uint8 array over `bytes`, which `owner` keeps alive: the array's base
// holds a reference to the owner, so the bytes live as long as any array or slice of it.
py::array read_only_bytes(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner);

// The bytes of a Python object with the buffer protocol (bytes, bytearray, memoryview,
// numpy, mmap), held for as long as this object lives. `immutable` is true only when no
// one can change the bytes while they are held: then they may be read without the GIL,
// and a view may keep reading them afterwards.
class HeldBuffer {
 public:
  explicit HeldBuffer(py::handle object);
  HeldBuffer(const HeldBuffer&) = delete;
  HeldBuffer& operator=(const HeldBuffer&) = delete;
  ~HeldBuffer();  // needs the GIL, as every Python reference does

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(view_.buf), static_cast<std::size_t>(view_.len)};
  }
  bool immutable() const { return immutable_; }

 private:
  Py_buffer view_{};
  bool immutable_ = false;
};

// Runs `work` on the bytes of `object`: without the GIL when nothing can change them
// meanwhile, holding it otherwise (so no Python code can resize or rewrite them).
template <class Work>
auto with_buffer(py::handle object, Work&& work) {
  HeldBuffer buffer(object);
  if (!buffer.immutable()) return work(buffer.bytes());
  py::gil_scoped_release unlocked;
  return work(buffer.bytes());
}

// records.cpp
void bind_enums(py::module_& m);
void bind_records(py::module_& m);
// Python records around results of the library, which they keep without a copy.
py::object wrap(qp::Application&& app);
py::object wrap(qp::ProfileReport&& report);

// views.cpp, logging.cpp, bench.cpp
void bind_views(py::module_& m);
void bind_logging(py::module_& m);
void bind_bench(py::module_& m);

}  // namespace quarn_package_python

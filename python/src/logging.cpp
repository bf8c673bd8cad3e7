// The library's log events delivered to a Python callable.
#include <pybind11/functional.h>

#include "common.hpp"

namespace quarn_package_python {
namespace {

namespace log = qp::log;

// The handler and the LogLevel class; read and replaced only with the GIL held.
py::object* handler = nullptr;
py::handle level_enum;

py::object field_value(const log::Value& value) {
  if (const auto* number = std::get_if<std::uint64_t>(&value)) return py::int_(*number);
  const auto& text = std::get<std::string_view>(value);
  return py::reinterpret_steal<py::object>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// Called by the library on whichever thread emits, maybe one without the GIL. The handler
// must not break the library's call: what it raises is reported as unraisable, not passed on.
void deliver(const log::Event& event) {
  if (!Py_IsInitialized()) return;
  py::gil_scoped_acquire gil;
  if (!handler) return;
  try {
    const py::object call = *handler;  // a reference of its own, in case it is replaced
    py::dict fields;
    for (const log::Field& field : event.fields) {
      fields[py::str(field.name.data(), field.name.size())] = field_value(field.value);
    }
    call(level_enum(static_cast<int>(event.level)),
         py::str(event.message.data(), event.message.size()), fields);
  } catch (py::error_already_set& error) {
    error.discard_as_unraisable("quarn_package log handler");
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "a C++ exception in the log handler");
    PyErr_WriteUnraisable(nullptr);
  }
}

void set_log_handler(py::object callable, int level) {
  if (!callable.is_none() && !PyCallable_Check(callable.ptr())) {
    throw py::type_error("the log handler must be callable or None");
  }
  if (level < 0 || level > static_cast<int>(log::Level::Trace)) {
    throw py::value_error("level must be a LogLevel");
  }
  py::object* old = handler;
  handler = callable.is_none() ? nullptr : new py::object(std::move(callable));
  {
    // The library takes its sink lock here; a thread emitting meanwhile waits on it while
    // holding none, then on the GIL: released, so neither waits on the other.
    py::gil_scoped_release unlocked;
    if (handler) {
      log::set_sink(deliver, static_cast<log::Level>(level));
    } else {
      log::set_sink({});
    }
  }
  delete old;
}

}  // namespace

void bind_logging(py::module_& m) {
  py::list levels;
  for (const char* name : {"Error", "Warn", "Info", "Debug", "Trace"}) {
    levels.append(py::make_tuple(name, levels.size()));
  }
  py::object cls = py::module_::import("enum").attr("IntEnum")("LogLevel", levels,
                                                               py::arg("module") = "quarn_package");
  cls.attr("__doc__") = "Levels of the library's events, from the most severe to the most verbose.";
  m.attr("LogLevel") = cls;
  level_enum = cls.release();

  m.def("set_log_handler", &set_log_handler, py::arg("handler"), py::arg("level") = 2,
        "Delivers the library's events up to `level` (a LogLevel; Info by default) to "
        "handler(level, message, fields), fields a dict of str to int or str; None switches "
        "logging off. The handler is called with the GIL held, on the thread that emits; an "
        "exception it raises is reported as unraisable and does not reach the library.");
  // No event may reach a handler while the interpreter shuts down.
  py::module_::import("atexit").attr("register")(
      py::cpp_function([] { set_log_handler(py::none(), 0); }));
}

}  // namespace quarn_package_python

// PackageError and its subclasses, one per kind of library error, each with the fields of
// its kind; str() of each is the library's message().
#include <cerrno>

#include "common.hpp"

namespace quarn_package_python {
namespace {

// Created once at import and never freed: the interpreter keeps them as long as it runs.
struct ErrorClasses {
  // Each handle is the class make_class returned, whose reference is never released; they stay
  // null until bind_errors runs, so raise works only after the module is imported.
  py::handle base, capnp, io, utf8, schema_enum, invalid;
};
ErrorClasses classes;
// The CapnpErrorKind IntEnum, kept through a released reference so it outlives the local object;
// Fill calls it with a kind's number to get the member.
py::handle capnp_kind_enum;

// The dotted name makes Python report the class as quarn_package.<name>; a null result means
// Python has already set an error, which error_already_set carries on.
py::handle make_class(py::module_& m, const char* name, py::handle base, const char* doc) {
  const std::string qualified = std::string("quarn_package.") + name;
  PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base.ptr(), nullptr);
  if (!cls) throw py::error_already_set();
  m.add_object(name, py::handle(cls));
  return cls;
}

// A visitor over error.detail(): std::visit needs an overload for every alternative, so a new kind
// of detail does not compile until one is added here.
struct Fill {
  py::object& exception;
  void operator()(const qp::PackageError::Capnp& e) const {
    exception.attr("capnp_kind") = capnp_kind_enum(static_cast<int>(e.kind));
    exception.attr("description") = py::str(e.description);
  }
  void operator()(const qp::PackageError::Io& e) const {
    exception.attr("errno") = e.code.value();
    exception.attr("strerror") = py::str(e.code.message());
  }
  void operator()(const qp::PackageError::Utf8& e) const {
    exception.attr("valid_up_to") = e.valid_up_to;
    // None when the library gives no length, which the Utf8Error docstring describes as the text
    // ending inside the bad sequence.
    exception.attr("error_len") = e.error_len ? py::object(py::int_(*e.error_len)) : py::none();
  }
  void operator()(const qp::PackageError::SchemaEnum& e) const {
    exception.attr("value") = e.value;
  }
  void operator()(const qp::PackageError::Invalid& e) const {
    exception.attr("message") = py::str(e.message);
  }
};

py::handle class_of(qp::PackageError::Kind kind) {
  switch (kind) {
    case qp::PackageError::Kind::Capnp:
      return classes.capnp;
    case qp::PackageError::Kind::Io:
      return classes.io;
    case qp::PackageError::Kind::Utf8:
      return classes.utf8;
    case qp::PackageError::Kind::SchemaEnum:
      return classes.schema_enum;
    case qp::PackageError::Kind::Invalid:
      return classes.invalid;
  }
  // Reached only when the kind holds a value that no case names; such errors still come out as the
  // base PackageError.
  return classes.base;
}

}  // namespace

// The message is the instance's only argument, so str() of it is the library's message; the fields
// are set before the exception is made pending, and error_already_set then hands it to Python
// through pybind11.
void raise(const qp::PackageError& error) {
  const py::handle cls = class_of(error.kind());
  py::object exception = cls(py::str(error.message()));
  std::visit(Fill{exception}, error.detail());
  PyErr_SetObject(cls.ptr(), exception.ptr());
  throw py::error_already_set();
}

void bind_errors(py::module_& m) {
  py::list kinds;
  // The members are 0 through SourceFailed inclusive, named by the library's operator<<; this
  // covers every kind only while the kinds are numbered without gaps and SourceFailed is the last.
  for (int i = 0; i <= static_cast<int>(qp::CapnpErrorKind::SourceFailed); ++i) {
    std::ostringstream name;
    name << static_cast<qp::CapnpErrorKind>(i);
    kinds.append(py::make_tuple(name.str(), i));
  }
  py::object kind_enum = py::module_::import("enum").attr("IntEnum")(
      "CapnpErrorKind", kinds, py::arg("module") = "quarn_package");
  kind_enum.attr("__doc__") =
      "Why the Cap'n Proto wire layer refused a message or could not "
      "write one (CapnpError.capnp_kind).";
  m.attr("CapnpErrorKind") = kind_enum;
  capnp_kind_enum = kind_enum.release();

  // The base comes first because every subclass below passes it as its parent.
  classes.base = make_class(m, "PackageError", PyExc_Exception,
                            "A failure of a quarn_package operation; str() is the library's "
                            "message. Each kind of failure is a subclass.");
  classes.capnp = make_class(m, "CapnpError", classes.base,
                             "The wire layer refused the bytes (or could not write them): "
                             ".capnp_kind (CapnpErrorKind) says why, .description where.");
  classes.io = make_class(m, "IoError", classes.base,
                          "The system failed to open or map a file: .errno and .strerror.");
  classes.utf8 = make_class(m, "Utf8Error", classes.base,
                            "A text that is not UTF-8: .valid_up_to bytes are valid, then a "
                            "bad sequence of .error_len bytes (None when the text ends "
                            "inside it).");
  classes.schema_enum = make_class(m, "SchemaEnumError", classes.base,
                                   "An enumerant number the schema does not define: .value.");
  classes.invalid = make_class(m, "InvalidError", classes.base,
                               "A broken rule of the library: .message, its fixed text.");
}

}  // namespace quarn_package_python

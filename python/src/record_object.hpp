// A record as Python sees it, for any record with a field description: the C++ record it
// was made from, shared and never changed afterwards, plus the Python values of the fields
// that Python has assigned or has been handed as mutable objects (lists, nested records).
//
// Nothing is converted until asked for: reading a package wraps the records the library
// returned, and a list of 240,000 steps becomes Python objects only when the list is first
// read. An element handed out keeps the whole record it came from alive (an aliasing
// shared_ptr), and as the source is never changed, no Python object can ever point into
// memory that was freed or moved; assignments go to the Python values instead. At the
// library's interface the record is converted back: untouched records pass their source
// as it is, others are rebuilt from source and Python values.
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common.hpp"

namespace quarn_package_python {

template <class R>
inline constexpr std::size_t kFieldCount =
    std::tuple_size_v<std::remove_cvref_t<decltype(qp::RecordFields<R>::fields)>>;

template <class R>
struct RecordObject {
  std::shared_ptr<const R> source;
  std::array<py::object, kFieldCount<R>> assigned;  // null where the source's value stands

  bool untouched() const {
    for (const py::object& value : assigned) {
      if (value) return false;
    }
    return true;
  }
};

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

// The Python class of each enumeration, made at import.
template <qp::DescribedEnum E>
py::handle& enum_class() {
  static py::handle cls;
  return cls;
}

// ---- C++ values from Python values; TypeError, OverflowError or ValueError if unfit ----

template <class V>
V from_python(py::handle value);

template <class Int>
requires std::is_unsigned_v<Int> Int checked_int(py::handle value) {
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error("expected an int, got " +
                         py::cast<std::string>(py::type::of(value).attr("__name__")));
  }
  const py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  const unsigned long long v = PyLong_AsUnsignedLongLong(number.ptr());
  if (PyErr_Occurred() || v > std::numeric_limits<Int>::max()) {
    PyErr_Clear();
    throw py::value_error(py::cast<std::string>(py::str(static_cast<py::handle>(number))) +
                          " is out of range: expected 0 to " +
                          std::to_string(std::numeric_limits<Int>::max()));
  }
  return static_cast<Int>(v);
}

template <qp::DescribedRecord R>
R build(const RecordObject<R>& object);

template <class V>
V from_python(py::handle value) {
  if constexpr (std::is_same_v<V, std::uint32_t> || std::is_same_v<V, std::uint64_t>) {
    return checked_int<V>(value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (!PyUnicode_Check(value.ptr())) throw py::type_error("expected a str");
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    if (!text) throw py::error_already_set();
    return std::string(text, static_cast<std::size_t>(size));
  } else if constexpr (qp::DescribedEnum<V>) {
    const auto number = checked_int<std::uint16_t>(value);
    if (qp::enumerant_name(static_cast<V>(number)).empty()) {
      throw py::value_error(std::to_string(number) + " is not a " +
                            std::string(qp::EnumNames<V>::name));
    }
    return static_cast<V>(number);
  } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
    const HeldBuffer buffer(value);
    return V(buffer.bytes().begin(), buffer.bytes().end());
  } else if constexpr (qp::DescribedRecord<V>) {
    if (!py::isinstance<RecordObject<V>>(value)) {
      throw py::type_error("expected a " + std::string(qp::RecordFields<V>::name));
    }
    return build(py::cast<const RecordObject<V>&>(value));
  } else {
    static_assert(IsList<V>::value, "a field of a kind the bindings do not know");
    V list;
    for (py::handle element : py::iter(value)) {
      list.push_back(from_python<typename V::value_type>(element));
    }
    return list;
  }
}

// Checks what from_python would: a nested record only for its class, as its own fields
// were checked when they were assigned.
template <class V>
void from_python_check(py::handle value) {
  if constexpr (qp::DescribedRecord<V>) {
    if (!py::isinstance<RecordObject<V>>(value)) {
      throw py::type_error("expected a " + std::string(qp::RecordFields<V>::name));
    }
  } else {
    static_cast<void>(from_python<V>(value));
  }
}

template <qp::DescribedRecord R>
R build(const RecordObject<R>& object) {
  R record;
  std::size_t i = 0;
  qp::for_each_field<R>([&](const auto& field) {
    using V = typename std::remove_cvref_t<decltype(field)>::value_type;
    const py::object& assigned = object.assigned[i++];
    field.of(record) = assigned ? from_python<V>(assigned) : field.of(*object.source);
  });
  return record;
}

// Calls fn(record) with the C++ form of `object`: its source when nothing was touched,
// else a record built for the call.
template <qp::DescribedRecord R, class Fn>
decltype(auto) with_record(const RecordObject<R>& object, Fn&& fn) {
  if (object.untouched()) return fn(*object.source);
  const R built = build(object);
  return fn(built);
}

}  // namespace quarn_package_python

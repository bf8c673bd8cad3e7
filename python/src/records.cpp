// Every record as a Python class, bound from its field description: a field added to a
// record reaches Python with no code here.
#include <sstream>

#include "record_object.hpp"
#include "records.hpp"

namespace quarn_package_python {
namespace {

// One shared default per record type: every object made with no keywords starts from it, which is
// harmless because sources are never changed, and lets two untouched defaults compare equal by
// pointer.
template <qp::DescribedRecord R>
const std::shared_ptr<const R>& default_record() {
  static const auto record = std::make_shared<const R>();
  return record;
}

// A part of `owner`'s record that shares its ownership.
template <class Part, class R>
std::shared_ptr<const Part> part_of(const std::shared_ptr<const R>& owner, const Part& part) {
  // The aliasing constructor: the result points at `part` but shares the owner's count, so the
  // whole record stays alive while any part is held.
  return std::shared_ptr<const Part>(owner, &part);
}

// Every element is wrapped at once when the list is first read, each aliasing the list; e.g. a
// list of 240,000 steps becomes 240,000 Python objects on that read.
template <qp::DescribedRecord S>
py::object record_list(const std::shared_ptr<const std::vector<S>>& list) {
  py::list out(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    out[i] = py::cast(RecordObject<S>{part_of(list, (*list)[i]), {}});
  }
  return out;
}

// The Python value of a field of `owner`'s record.
template <class V, class R>
py::object to_python(const std::shared_ptr<const R>& owner, const V& value) {
  if constexpr (std::is_same_v<V, std::uint32_t> || std::is_same_v<V, std::uint64_t>) {
    return py::int_(value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    return py::str(value);
  } else if constexpr (qp::DescribedEnum<V>) {
    // Requires enum_class<V> to be set, so bind_enums must run before a field of that enum is
    // read.
    return enum_class<V>()(static_cast<unsigned>(value));
  } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
    // The array reads the record's bytes in place; `owner` keeps the record alive for the array
    // and its slices.
    return read_only_bytes(value, owner);
  } else if constexpr (std::is_same_v<V, std::vector<std::uint32_t>>) {
    py::list list(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) list[i] = py::int_(value[i]);
    return list;
  } else if constexpr (qp::DescribedRecord<V>) {
    return py::cast(RecordObject<V>{part_of(owner, value), {}});
  } else {
    return record_list(part_of(owner, value));
  }
}

// Lists and nested records are mutable: they are made once and kept, so that changing
// them changes the record. Numbers, texts and read-only arrays are made on every read.
template <class V>
constexpr bool kKept = IsList<V>::value && !std::is_same_v<V, std::vector<std::uint8_t>>;
template <class V>
constexpr bool kKeptRecord = qp::DescribedRecord<V>;

// A value in `assigned` wins over the source; otherwise the field is converted from the source.
template <class R, class V>
py::object get_field(RecordObject<R>& object, const qp::Field<R, V>& field, std::size_t i) {
  if (object.assigned[i]) return object.assigned[i];
  const V& value = field.of(*object.source);
  if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
    // Only a view over the source's bytes is made here, and it is not kept, so reading this field
    // never marks the record touched.
    return read_only_bytes(value, part_of(object.source, value));
  } else {
    py::object converted = to_python(object.source, value);
    // Keeping the list or record makes untouched() false from the first read on, so later calls at
    // the library's interface rebuild the record even when nothing was changed.
    if constexpr (kKept<V> || kKeptRecord<V>) object.assigned[i] = converted;
    return converted;
  }
}

// Checks `value` as the C++ conversion will, so that a bad assignment fails where it is
// made; keeps lists and records as the objects given (Python's usual aliasing).
template <class R, class V>
void set_field(RecordObject<R>& object, std::size_t i, py::handle value) {
  if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
    // The bytes are copied once into a vector that the array owns, so the caller's object may
    // change afterwards without reaching the record.
    const auto bytes = std::make_shared<const V>(from_python<V>(value));
    object.assigned[i] = read_only_bytes(*bytes, bytes);
  } else if constexpr (qp::DescribedRecord<V>) {
    from_python_check<V>(value);
    // The object given is stored itself, so later changes to it show in this record.
    object.assigned[i] = py::reinterpret_borrow<py::object>(value);
  } else if constexpr (IsList<V>::value) {
    using E = typename V::value_type;
    // A list is kept as given; another iterable is copied into a new list. Elements added
    // afterwards are converted, and so checked, only when the record is built.
    py::list list = PyList_Check(value.ptr()) ? py::reinterpret_borrow<py::list>(value)
                                              : py::list(py::iter(value));
    for (py::handle element : list) from_python_check<E>(element);
    object.assigned[i] = list;
  } else {
    // Converting to C++ and back checks the range and stores a normalized value, e.g. an
    // index-like object with value 7 is stored as a plain int 7, or an enum number as its member.
    object.assigned[i] = to_python(object.source, from_python<V>(value));
  }
}

template <class R>
void set_by_name(RecordObject<R>& object, std::string_view name, py::handle value) {
  // Counts fields in the same order build and bind_record do, so `i` matches the slot in
  // `assigned`; an unknown name gives the TypeError Python gives for a bad keyword.
  bool found = false;
  std::size_t i = 0;
  qp::for_each_field<R>([&](const auto& field) {
    using V = typename std::remove_cvref_t<decltype(field)>::value_type;
    if (!found && field.name == name) {
      set_field<R, V>(object, i, value);
      found = true;
    }
    ++i;
  });
  if (!found) {
    throw py::type_error(std::string(qp::RecordFields<R>::name) +
                         "() got an unexpected keyword argument '" + std::string(name) + "'");
  }
}

template <class V>
std::string kind_text() {
  if constexpr (std::is_same_v<V, std::uint32_t>)
    return "int (UInt32)";
  else if constexpr (std::is_same_v<V, std::uint64_t>)
    return "int (UInt64)";
  else if constexpr (std::is_same_v<V, std::string>)
    return "str";
  else if constexpr (qp::DescribedEnum<V>)
    return std::string(qp::EnumNames<V>::name);
  else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>)
    return "read-only numpy.ndarray of uint8 over the record's bytes; set from any bytes-like "
           "object";
  else if constexpr (std::is_same_v<V, std::vector<std::uint32_t>>)
    return "list[int]";
  else if constexpr (qp::DescribedRecord<V>)
    return std::string(qp::RecordFields<V>::name);
  else
    return "list[" + std::string(qp::RecordFields<typename V::value_type>::name) + "]";
}

template <class R>
std::string debug_text(const RecordObject<R>& object) {
  // A touched record is built first so the text shows assigned values too; an assigned list with
  // an unfit element raises here.
  return with_record(object, [](const R& record) {
    std::ostringstream text;
    text << record;
    return text.str();
  });
}

template <class R>
bool equal(const RecordObject<R>& a, const RecordObject<R>& b) {
  // The same shared source with nothing assigned is the same record. Otherwise both are compared
  // in their C++ form, which may build either.
  if (a.untouched() && b.untouched() && a.source == b.source) return true;
  return with_record(
      a, [&](const R& x) { return with_record(b, [&](const R& y) { return x == y; }); });
}

template <qp::DescribedRecord R>
py::class_<RecordObject<R>> bind_record(py::module_& m, const char* doc) {
  py::class_<RecordObject<R>> cls(m, qp::RecordFields<R>::name.data(), doc);
  cls.def(py::init([](const py::kwargs& kwargs) {
            // Keywords go through set_field, with the same checks as assigning the attributes one
            // by one.
            RecordObject<R> object{default_record<R>(), {}};
            for (auto [key, value] : kwargs) set_by_name(object, py::cast<std::string>(key), value);
            return object;
          }),
          "Keyword arguments name fields; the fields not named keep their defaults.");
  py::list names;
  std::size_t i = 0;
  qp::for_each_field<R>([&](const auto& field) {
    using V = typename std::remove_cvref_t<decltype(field)>::value_type;
    // index is each field's place in declaration order, the same order in which build reads
    // `assigned`.
    const std::size_t index = i++;
    cls.def_property(
        field.name.data(),
        [field, index](RecordObject<R>& object) { return get_field(object, field, index); },
        [index](RecordObject<R>& object, py::handle value) {
          set_field<R, V>(object, index, value);
        },
        py::doc(intern_doc(field.name, kind_text<V>())));
    names.append(py::str(field.name.data(), field.name.size()));
  });
  cls.attr("_fields") = py::tuple(names);
  cls.def("__repr__", &debug_text<R>, "The debug text of the record, as the library prints it.");
  cls.def(
      "__eq__",
      [](const RecordObject<R>& a, py::handle b) -> py::object {
        if (!py::isinstance<RecordObject<R>>(b))
          return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(equal(a, py::cast<const RecordObject<R>&>(b)));
      },
      py::is_operator(), "Equal when every field is equal.");
  // Setting __hash__ to None makes the objects unhashable, as Python expects of mutable classes
  // that define __eq__.
  cls.attr("__hash__") = py::none();
  cls.def(
      "__copy__",
      [](RecordObject<R>& object) {
        // The lists and records not read yet are made first, so that both copies share them.
        std::size_t k = 0;
        qp::for_each_field<R>(
            [&](const auto& field) { static_cast<void>(get_field(object, field, k++)); });
        // Returned by value: the copy gets the same source and references to the same Python
        // objects in `assigned`.
        return object;
      },
      "A copy that shares its lists and nested records with this record, as copy.copy does.");
  cls.def(
      "__deepcopy__",
      [](const RecordObject<R>& object, py::handle) {
        // build makes a separate C++ record from the source and assigned values; the memo argument
        // is not used.
        return RecordObject<R>{std::make_shared<const R>(build(object)), {}};
      },
      "A copy sharing nothing with this record.");
  return cls;
}

template <qp::DescribedEnum E>
void bind_enum(py::module_& m, const char* doc) {
  py::list members;
  for (const auto& [value, name] : qp::EnumNames<E>::enumerants) {
    members.append(py::make_tuple(py::str(name.data(), name.size()), static_cast<unsigned>(value)));
  }
  py::object cls = py::module_::import("enum").attr("IntEnum")(
      qp::EnumNames<E>::name.data(), members, py::arg("module") = "quarn_package");
  cls.attr("__doc__") = doc;
  m.attr(qp::EnumNames<E>::name.data()) = cls;
  // The released reference keeps the class alive for the process; to_python creates members
  // through this handle.
  enum_class<E>() = cls.release();
}

}  // namespace

const char* intern_doc(std::string_view name, const std::string& kind) {
  // pybind11 keeps the pointer: the texts live as long as the module.
  static std::vector<std::unique_ptr<std::string>> texts;
  // Each text sits in its own heap string, so its c_str stays valid when the vector grows and
  // moves the pointers.
  texts.push_back(std::make_unique<std::string>(std::string(name) + ": " + kind));
  return texts.back()->c_str();
}

void bind_enums(py::module_& m) {
  bind_enum<qp::ProfileStepKind>(m, "What a tile does in one step; stored with these numbers.");
  bind_enum<qp::ExchangeActivityKind>(m, "One kind of exchange activity within a step.");
}

void bind_records(py::module_& m) {
  bind_record<qp::ProfileMetadata>(m, "A free-form name/value annotation of a step.");
  bind_record<qp::ProfileExchangeActivity>(m, "An exchange activity interval within a step.");
  bind_record<qp::ProfileStep>(m, "One planned program step of one tile.");
  bind_record<qp::Segment>(m,
                           "One contiguous piece of tile memory; bytes past data up to "
                           "memory_size are zero.");
  bind_record<qp::TileImage>(m, "What is loaded into one tile.");
  bind_record<qp::RegionSlice>(m, "One piece of a binding, placed in one tile's memory.");
  bind_record<qp::Binding>(m, "A named host-visible tensor.");
  bind_record<qp::HostPage>(m, "One page of host memory shared with the device.");
  bind_record<qp::HostSlice>(m, "One piece of a host call in a host page.");
  bind_record<qp::HostCall>(m, "One transfer between host and device.");
  bind_record<qp::HostExchange>(m, "The host exchange protocol.");
  bind_record<qp::EntryPoint>(m, "A named way into the program.");
  bind_record<qp::DeviceConfigWrite>(m, "One device configuration register write.");
  bind_record<qp::TileProfilePlan>(m, "The profiled steps of one tile.");
  bind_record<qp::DebugSymbol>(m, "A named address.");
  bind_record<qp::DebugRegion>(m, "A named range of tile memory.");
  bind_record<qp::CycleSample>(m, "One step of one tile with its two raw counter readings.");
  bind_record<qp::TileProfile>(m, "The samples of one tile, in the order of its plan.");
  auto app = bind_record<qp::Application>(m, "The root record of a package.");
  // The operations go onto the same class object that carries the field properties.
  bind_application_operations(app);
  auto report = bind_record<qp::ProfileReport>(m, "The result of one profiled run.");
  bind_report_operations(report);
}

py::object wrap(qp::Application&& app) {
  // The library's result moves into a shared const record with no Python conversion; the object
  // starts untouched.
  return py::cast(
      RecordObject<qp::Application>{std::make_shared<const qp::Application>(std::move(app)), {}});
}

py::object wrap(qp::ProfileReport&& report) {
  return py::cast(RecordObject<qp::ProfileReport>{
      std::make_shared<const qp::ProfileReport>(std::move(report)), {}});
}

}  // namespace quarn_package_python

// JSON -> Application, over the field descriptions of quarn_package/fields.hpp. Every
// value below knows its path, so the first wrong field is reported by its full path.
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>

#include "package/json_form.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

// Thrown at the first wrong field and caught at the one entry point below, so the
// readers can stay plain field-by-field code.
struct FieldError {
  std::string path;
  std::string problem;
};

std::string type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_unsigned:
      return "an unsigned integer";
    case Json::value_t::number_integer:
      return "a negative integer";
    case Json::value_t::number_float:
      return "a floating-point number";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::boolean:
      return "a boolean";
    default:
      return "null";
  }
}

// A JSON value together with the path that leads to it.
class Value {
 public:
  Value(const Json& json, std::string path) : json_(json), path_(std::move(path)) {}
  const Json& json() const { return json_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void fail(const std::string& problem) const {
    throw FieldError{path_.empty() ? "(document)" : path_, problem};
  }

  template <class T>
  T unsigned_number(const char* what) const {
    if (!json_.is_number_unsigned())
      fail(std::string("expected ") + what + ", found " + type_name(json_));
    const auto value = json_.get<std::uint64_t>();
    if (value > std::numeric_limits<T>::max())
      fail(std::string("expected ") + what + ", found " + std::to_string(value));
    return static_cast<T>(value);
  }
  std::uint32_t u32() const { return unsigned_number<std::uint32_t>("an unsigned 32-bit integer"); }
  std::uint64_t u64() const { return unsigned_number<std::uint64_t>("an unsigned 64-bit integer"); }

  std::string text() const {
    if (!json_.is_string()) fail("expected a string, found " + type_name(json_));
    return json_.get<std::string>();
  }

  std::vector<std::uint8_t> hex_bytes() const;

  template <class F>
  auto list(F&& read) const {
    if (!json_.is_array()) fail("expected an array, found " + type_name(json_));
    std::vector<decltype(read(*this))> items;
    items.reserve(json_.size());
    for (std::size_t i = 0; i < json_.size(); ++i)
      items.push_back(read(Value(json_[i], path_ + "[" + std::to_string(i) + "]")));
    return items;
  }

 private:
  const Json& json_;
  std::string path_;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::uint8_t> Value::hex_bytes() const {
  const std::string digits = text();
  if (digits.size() % 2 != 0) fail("expected hexadecimal bytes, found an odd number of digits");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_digit(digits[i]);
    const int low = hex_digit(digits[i + 1]);
    if (high < 0 || low < 0)
      fail("expected hexadecimal bytes, found a non-hex character at " + std::to_string(i));
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// An object whose fields are taken one by one; done() refuses any field not taken, so a
// misspelt name is an error instead of a silently defaulted field.
class Object {
 public:
  explicit Object(const Value& value) : value_(value) {
    if (!value.json().is_object())
      value.fail("expected an object, found " + type_name(value.json()));
  }
  Value operator[](std::string_view field) {
    const std::string name(field);
    taken_.insert(name);
    const std::string path = value_.path().empty() ? name : value_.path() + "." + name;
    const auto it = value_.json().find(name);
    if (it == value_.json().end()) throw FieldError{path, "missing field"};
    return Value(*it, path);
  }
  void done() const {
    for (const auto& [key, _] : value_.json().items())
      if (!taken_.contains(key))
        throw FieldError{value_.path().empty() ? key : value_.path() + "." + key, "unknown field"};
  }

 private:
  const Value& value_;
  std::set<std::string, std::less<>> taken_;
};

template <qp::DescribedEnum E>
E enumerant(const Value& v) {
  const std::string name = v.text();
  if (const auto e = qp::enumerant_named<E>(name)) return *e;
  std::string expected;
  for (const auto& [e, e_name] : qp::EnumNames<E>::enumerants) {
    expected += (expected.empty() ? "" : ", ") + std::string(e_name);
  }
  v.fail("expected one of " + expected + ", found \"" + name + "\"");
}

template <class T>
T read_value(const Value& v);

// The fields of a record, every one in declaration order; no other field may remain.
template <qp::DescribedRecord T>
T read_record(Object& o) {
  T record;
  qp::for_each_field<T>([&](const auto& field) {
    using Field = typename std::remove_cvref_t<decltype(field)>::value_type;
    field.of(record) = read_value<Field>(o[field.name]);
  });
  o.done();
  return record;
}

// Documents of the tool before it named the format have no "format" member; they are of
// the one format there was.
void check_format(const Value& document, Object& o) {
  if (!document.json().is_object() || !document.json().contains("format")) return;
  const Value format = o["format"];
  if (format.json() == kPackageJsonFormat) return;
  format.fail(
      "expected \"" + std::string(kPackageJsonFormat) + "\", found " +
      (format.json().is_string() ? json_text(format.json(), -1) : type_name(format.json())) +
      " (not the JSON form of a package, or one of a newer quarn-pkg)");
}

// The value of a field of type T: a number, a text, hexadecimal bytes, an enumerant's
// name, a list, or a record of which every field is read in declaration order.
template <class T>
T read_value(const Value& v) {
  if constexpr (std::is_same_v<T, std::uint32_t>) {
    return v.u32();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return v.u64();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v.text();
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return v.hex_bytes();
  } else if constexpr (qp::DescribedEnum<T>) {
    return enumerant<T>(v);
  } else if constexpr (qp::DescribedRecord<T>) {
    Object o(v);
    return read_record<T>(o);
  } else {
    return v.list([](const Value& item) { return read_value<typename T::value_type>(item); });
  }
}

}  // namespace

std::expected<qp::Application, std::string> application_from_json(const Json& json) {
  try {
    const Value document(json, "");
    Object o(document);
    check_format(document, o);
    return read_record<qp::Application>(o);
  } catch (const FieldError& error) {
    return std::unexpected(error.path + ": " + error.problem);
  }
}

}  // namespace quarn_pkg

// Application -> JSON, over the field descriptions of quarn_package/fields.hpp.
#include <type_traits>

#include "common/enum_names.hpp"
#include "common/text_format.hpp"
#include "package/json_form.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

// Builds the text by appending hex_byte's text for each byte in order, reserving two characters
// per byte up front.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) text += hex_byte(byte);
  return text;
}

// Declared ahead because record_to_json and to_json call each other: a record's fields may be
// records, enums or lists of them.
template <class T>
Json to_json(const T& value, bool with_data);

template <qp::DescribedRecord Record>
Json record_to_json(const Record& record, bool with_data) {
  Json object = Json::object();
  qp::for_each_field<Record>([&](const auto& field) {
    const auto& value = field.of(record);
    using Value = std::remove_cvref_t<decltype(value)>;
    // Byte vectors are caught here, before to_json sees them, so they never become arrays of
    // numbers.
    if constexpr (std::is_same_v<Value, std::vector<std::uint8_t>>) {
      // Without data a byte vector shows only its length, as `<name>_size`.
      if (with_data) {
        object[std::string(field.name)] = hex_bytes(value);
      } else {
        object[std::string(field.name) + "_size"] = value.size();
      }
    } else {
      // Every other field goes through to_json with the same with_data, so nested byte vectors
      // follow the same rule.
      object[std::string(field.name)] = to_json(value, with_data);
    }
  });
  return object;
}

template <class T>
Json to_json(const T& value, bool with_data) {
  if constexpr (qp::DescribedRecord<T>) {
    return record_to_json(value, with_data);
  } else if constexpr (qp::DescribedEnum<T>) {
    return enum_name(value);
  } else if constexpr (requires { value.begin(); } && !std::is_same_v<T, std::string>) {
    Json array = Json::array();
    for (const auto& item : value) array.push_back(to_json(item, with_data));
    return array;
  } else {
    return value;  // a number or a text
  }
}

}  // namespace

// package_document calls this with the application alone, relying on the header's default for
// with_data.
Json application_to_json(const qp::Application& app, bool with_data) {
  return to_json(app, with_data);
}

Json package_document(const qp::Application& app) {
  Json document{{"format", kPackageJsonFormat}};
  Json fields = application_to_json(app);
  // Moves each field of the application's JSON object into the document after "format", keeping
  // the application's key order.
  for (auto& field : fields.items()) document[field.key()] = std::move(field.value());
  return document;
}

}  // namespace quarn_pkg

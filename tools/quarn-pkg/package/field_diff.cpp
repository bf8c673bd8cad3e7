// The differences of two records, over the field descriptions of quarn_package/fields.hpp.
#include "package/field_diff.hpp"

#include <algorithm>
#include <type_traits>

#include "common/enum_names.hpp"
#include "common/json.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

std::string child(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// A byte vector's text would say little; the first differing byte says where to look.
std::string bytes_difference(const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  const auto i = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
      a.begin());
  const std::string text =
      std::to_string(a.size()) + " bytes != " + std::to_string(b.size()) + " bytes, ";
  if (i < common) {
    return text + "first difference at byte " + std::to_string(i) + ": " + hex_byte(a[i]) +
           " != " + hex_byte(b[i]);
  }
  return text + "equal up to byte " + std::to_string(i);
}

// A number, text or enumerant as the JSON form writes it.
template <class T>
std::string json_text(const T& value) {
  if constexpr (qp::DescribedEnum<T>) {
    return Json(enum_name(value)).dump();
  } else {
    return Json(value).dump();
  }
}

template <class T>
void walk(const T& a, const T& b, const std::string& path, std::vector<std::string>& out) {
  if (a == b) return;
  if constexpr (qp::DescribedRecord<T>) {
    qp::for_each_field<T>(
        [&](const auto& field) { walk(field.of(a), field.of(b), child(path, field.name), out); });
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    out.push_back(path + ": " + bytes_difference(a, b));
  } else if constexpr (requires { a.begin(); } && !std::is_same_v<T, std::string>) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      walk(a[i], b[i], path + "[" + std::to_string(i) + "]", out);
    }
    if (a.size() != b.size()) {
      out.push_back(path + ": " + count(a.size(), "element", "elements") +
                    " != " + count(b.size(), "element", "elements"));
    }
  } else {
    out.push_back(path + ": " + json_text(a) + " != " + json_text(b));
  }
}

}  // namespace

std::vector<std::string> field_differences(const qp::Application& a, const qp::Application& b) {
  std::vector<std::string> out;
  walk(a, b, "", out);
  return out;
}

}  // namespace quarn_pkg

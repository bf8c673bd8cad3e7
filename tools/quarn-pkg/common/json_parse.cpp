// Text -> JSON for `from-json`, refusing what a JSON parser lets pass silently: an object
// that names a key twice, of which the parser would keep one.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/json.hpp"

namespace quarn_pkg {
namespace {

// Follows the parser's events to know the path of every key, and keeps the first key that
// an object names twice. It builds nothing: the document itself is parsed afterwards
// without a callback, as nlohmann's callback parser rescans the enclosing array at the end
// of every object, which makes long arrays of objects quadratic.
class DuplicateKeys : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return next_element(); }
  bool boolean(bool) override { return next_element(); }
  bool number_integer(number_integer_t) override { return next_element(); }
  bool number_unsigned(number_unsigned_t) override { return next_element(); }
  bool number_float(number_float_t, const string_t&) override { return next_element(); }
  bool string(string_t&) override { return next_element(); }
  bool binary(binary_t&) override { return next_element(); }
  bool start_object(std::size_t) override { return start(true); }
  bool start_array(std::size_t) override { return start(false); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  bool key(string_t& key) override {
    Level& level = levels_.back();
    if (!first_ && std::ranges::find(level.keys, key) != level.keys.end()) first_ = path_to(key);
    level.keys.push_back(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    error_ = error.what();
    return false;
  }

  const std::optional<std::string>& first() const { return first_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Level {
    bool object = false;
    std::vector<std::string> keys;  // an object's keys so far; objects here are small
    std::size_t index = 0;          // an array's current element
  };

  bool start(bool object) {
    levels_.push_back({.object = object});
    return true;
  }
  bool end() {
    levels_.pop_back();
    return next_element();
  }
  bool next_element() {
    if (!levels_.empty() && !levels_.back().object) ++levels_.back().index;
    return true;
  }
  // As the readers of the JSON form name fields: "tiles[0].segments[1].memory_size".
  std::string path_to(const std::string& key) const {
    std::string path;
    for (std::size_t i = 0; i + 1 < levels_.size(); ++i) {
      const Level& level = levels_[i];
      if (level.object)
        path += (path.empty() ? "" : ".") + level.keys.back();
      else
        path += "[" + std::to_string(level.index) + "]";
    }
    return path.empty() ? key : path + "." + key;
  }

  std::vector<Level> levels_;
  std::optional<std::string> first_;
  std::optional<std::string> error_;
};

// "[json.exception.parse_error.101] parse error at line 1, ..." without its prefix.
std::string plain_parse_error(std::string message) {
  if (const auto end = message.find("] ");
      message.starts_with("[json.") && end != std::string::npos)
    message.erase(0, end + 2);
  return "not JSON: " + message;
}

}  // namespace

std::expected<Json, std::string> parse_json(std::span<const std::uint8_t> text) {
  DuplicateKeys duplicates;
  if (!Json::sax_parse(text.begin(), text.end(), &duplicates))
    return std::unexpected(plain_parse_error(duplicates.error().value_or("parse error")));
  if (duplicates.first()) return std::unexpected(*duplicates.first() + ": duplicate field");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    return std::unexpected(plain_parse_error(error.what()));
  }
}

}  // namespace quarn_pkg

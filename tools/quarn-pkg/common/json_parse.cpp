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
// an object names twice.
class DuplicateKeys {
 public:
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        levels_.push_back({.object = event == Event::object_start});
        break;
      case Event::key:
        take_key(parsed.get<std::string>());
        break;
      case Event::object_end:
      case Event::array_end:
        levels_.pop_back();
        next_element();
        break;
      case Event::value:
        next_element();
        break;
    }
    return true;
  }
  const std::optional<std::string>& first() const { return first_; }

 private:
  struct Level {
    bool object = false;
    std::vector<std::string> keys;  // an object's keys so far; objects here are small
    std::size_t index = 0;          // an array's current element
  };

  void take_key(std::string key) {
    Level& level = levels_.back();
    if (!first_ && std::ranges::find(level.keys, key) != level.keys.end()) first_ = path_to(key);
    level.keys.push_back(std::move(key));
  }
  void next_element() {
    if (!levels_.empty() && !levels_.back().object) ++levels_.back().index;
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
};

}  // namespace

std::expected<Json, std::string> parse_json(std::span<const std::uint8_t> text) {
  DuplicateKeys duplicates;
  try {
    Json json = Json::parse(text.begin(), text.end(),
                            [&duplicates](int depth, Json::parse_event_t event, Json& parsed) {
                              return duplicates(depth, event, parsed);
                            });
    if (duplicates.first()) return std::unexpected(*duplicates.first() + ": duplicate field");
    return json;
  } catch (const Json::parse_error& error) {
    // what() starts with "[json.exception.parse_error.101] parse error at line 1, ...".
    std::string message = error.what();
    if (const auto end = message.find("] ");
        message.starts_with("[json.") && end != std::string::npos)
      message.erase(0, end + 2);
    return std::unexpected("not JSON: " + message);
  }
}

}  // namespace quarn_pkg

// JSON documents as the tool writes and reads them: the package's JSON form, the JSON views
// of `inspect` and `report`, and traces.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace quarn_pkg {

// Keeps keys in insertion order, so documents follow the records' field order.
using Json = nlohmann::ordered_json;

// Parses JSON text, refusing an object that names a key twice (a parser would keep one of
// them silently) with the key's path: "tiles[0].segments[1].memory_size: duplicate
// field". Text that is not JSON gives "not JSON: <the parser's message>".
std::expected<Json, std::string> parse_json(std::span<const std::uint8_t> text);

// A document as the tool prints it, indented by two spaces. Texts from a package are UTF-8
// (the reader checks them) but file names need not be: bytes that are not UTF-8 come out
// as U+FFFD rather than failing the whole output.
inline std::string json_text(const Json& document, int indent = 2) {
  return document.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quarn_pkg

// The JSON form of an application: every field of every record, under the records' own
// field names and in their declaration order. Numbers are JSON integers (nlohmann keeps
// 64-bit values exact), byte vectors lowercase hex strings, enumerants their names.
// `to-json` prints it and `from-json` reads it back, so tools in any language can write
// packages through it. Both directions are written over the field descriptions of
// quarn_package/fields.hpp, so a field added to a record appears here by itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <quarn_package/package.hpp>

#include "common/json.hpp"

namespace quarn_pkg {

// What the JSON form says it is, in its "format" member.
inline constexpr std::string_view kPackageJsonFormat = "quarn-pkg/package/1";

// The document `to-json` writes: the format, then the fields of `app`.
Json package_document(const quarn_package::Application& app);

// With `with_data` false each byte vector (a segment's "data") is replaced by
// "<name>_size", its length in bytes; such a document is for reading, not for `from-json`.
Json application_to_json(const quarn_package::Application& app, bool with_data = true);

// Reads a document of the form above. Every field must be present with its type and
// range, and no other field may appear; the error names the first field that is wrong,
// as in "tiles[0].segments[1].memory_size: expected an unsigned 32-bit integer". A
// "format" member is optional (older documents have none), but if present it must be
// kPackageJsonFormat.
[[nodiscard]] std::expected<quarn_package::Application, std::string> application_from_json(
    const Json& json);

}  // namespace quarn_pkg

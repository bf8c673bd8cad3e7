// Package files that the library refuses, and the line the tool prints for each.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {

// What the tool says about `bytes` that the library refuses to read as `noun` ("package"
// or "profile file"): for the wire layer "not a quarn <noun> (<phrase>) [Capnp <kind>:
// <description>]", for a broken rule "invalid <noun>: <message>". The description and
// message are taken from the library, so the tests pin the tool's line, not the library's
// wording; `phrase` is the tool's own words for the wire layer's kind.
inline std::string refusal_line(const quarn_package::PackageError& error, const std::string& noun,
                                const std::string& phrase) {
  std::ostringstream text;
  if (const auto* capnp = std::get_if<quarn_package::PackageError::Capnp>(&error.detail()))
    text << "not a quarn " << noun << " (" << phrase << ") [Capnp " << capnp->kind << ": "
         << capnp->description << "]";
  else
    text << "invalid " << noun << ": " << error.message();
  return text.str();
}

inline constexpr const char* kEndsTooEarly = "the input ends too early";
inline constexpr const char* kMalformedTable = "its segment table is malformed";

inline std::string refusal(const std::vector<std::uint8_t>& bytes,
                           const std::string& phrase = kEndsTooEarly) {
  const auto app = quarn_package::Application::read(bytes);
  EXPECT_FALSE(app) << "the library accepts these bytes";
  if (app) return "";
  return refusal_line(app.error(), "package", phrase);
}

inline std::vector<std::uint8_t> truncated_package() {
  std::vector<std::uint8_t> bytes = package_bytes(quarn_package::testing::full_application());
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// Fixed bytes from a simple generator, the same on every run.
inline std::vector<std::uint8_t> random_bytes() {
  std::vector<std::uint8_t> bytes(300);
  std::uint32_t state = 0x2545F491;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// A package that decodes but breaks a rule: two tiles with one physical tile. The writer
// would refuse such an application, so the second tile's id is patched in the bytes.
inline constexpr std::uint32_t kPatchedTile = 0x5A5A5A5A;
inline std::vector<std::uint8_t> duplicate_tile_package() {
  quarn_package::Application app = quarn_package::testing::minimal_application();
  app.tiles[0].physical_tile = kPatchedTile;
  app.tiles.push_back(app.tiles[0]);
  app.tiles[1].physical_tile = kPatchedTile + 1;
  std::vector<std::uint8_t> bytes = package_bytes(app);
  const std::uint8_t from[] = {0x5B, 0x5A, 0x5A, 0x5A};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(from), std::end(from));
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) *at = 0x5A;
  return bytes;
}

}  // namespace quarn_pkg_test

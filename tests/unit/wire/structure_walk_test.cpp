// The walk of a message's structure: what it asks for, and where it gives up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include <quarn_package/package.hpp>

#include "support/examples.hpp"
#include "support/written.hpp"
#include "wire/structure_walk.hpp"

namespace quarn_package::detail::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;
using quarn_package::testing::written;

struct Stretch {
  std::uint64_t offset, length;
};

std::vector<Stretch> walked(const Bytes& bytes, bool* complete) {
  std::vector<Stretch> needed;
  *complete = walk_structure(bytes, [&needed](std::uint64_t offset, std::uint64_t length) {
    needed.push_back({offset, length});
    return true;
  });
  return needed;
}

TEST(StructureWalk, AsksForTheStructureAndNeverForSegmentData) {
  const Bytes bytes = written(quarn_package::testing::large_tile_application());
  bool complete = false;
  const std::vector<Stretch> needed = walked(bytes, &complete);
  ASSERT_TRUE(complete);
  std::uint64_t total = 0;
  for (const Stretch& s : needed) total += s.length;
  // The framing, the root and the structs of four tiles, their segments and the header.
  EXPECT_LT(total, 2000u);
  EXPECT_EQ(needed.front().offset, 0u);
  const auto view = PackageView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  for (const TileImageView& tile : view->tiles()) {
    const std::span<const std::uint8_t> data = tile.segments()[0].data();
    const auto start = static_cast<std::uint64_t>(data.data() - bytes.data());
    for (const Stretch& s : needed)
      EXPECT_TRUE(s.offset + s.length <= start || s.offset >= start + data.size())
          << "tile " << tile.physical_tile() << ": " << s.offset << "+" << s.length;
  }
}

TEST(StructureWalk, GivesUpOnWhatItCannotFollow) {
  const Bytes valid = written(quarn_package::testing::minimal_application());
  // Segment table: one segment of `words` words; then the segment.
  const auto message = [](std::uint32_t words, std::vector<std::uint64_t> segment) {
    Bytes bytes(8 + 8 * segment.size());
    const std::uint32_t table[2] = {0, words};
    std::memcpy(bytes.data(), table, 8);
    if (!segment.empty()) std::memcpy(bytes.data() + 8, segment.data(), 8 * segment.size());
    return bytes;
  };
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"table cut short", Bytes(valid.begin(), valid.begin() + 6)},
      {"segment past the end", Bytes(valid.begin(), valid.end() - 8)},
      {"no root", message(0, {})},
      {"root beyond its segment", message(1, {std::uint64_t{5} << 2})},
      // A list of one pointer that points at the list itself, over and over.
      {"cycle", message(2, {0x0000000E00000001ull, 0x0000000EFFFFFFFDull})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    bool complete = true;
    walked(bytes, &complete);
    EXPECT_FALSE(complete);
  }
  // A stretch the caller cannot supply ends the walk too.
  EXPECT_FALSE(walk_structure(valid, [](std::uint64_t, std::uint64_t) { return false; }));
}

}  // namespace
}  // namespace quarn_package::detail::wire

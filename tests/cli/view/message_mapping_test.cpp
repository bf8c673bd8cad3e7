// How the tool holds a package: the walk of its structure, and the mapping that copies that
// structure and maps the rest from the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <quarn_package/package.hpp>

#include "cli/message_mapping.hpp"
#include "cli/message_walk.hpp"
#include "support/examples.hpp"

namespace quarn_pkg {
namespace {

namespace qp = quarn_package;
using Bytes = std::vector<std::uint8_t>;

// Three tiles of 200 KB of data each: segments of their own in the message, reached
// through far pointers, between the small structs.
qp::Application large_tiles() {
  qp::Application app = qp::testing::minimal_application();
  for (std::uint32_t tile = 1; tile <= 3; ++tile) {
    qp::Segment segment{.address = 0x4C000, .memory_size = 200'000};
    segment.data.assign(200'000 - tile, static_cast<std::uint8_t>(tile));
    app.tiles.push_back({.physical_tile = tile, .entry_point = 0x4C000, .segments = {segment}});
  }
  return app;
}

Bytes written(const qp::Application& app) {
  Bytes bytes;
  EXPECT_TRUE(app.write(bytes));
  return bytes;
}

struct Stretch {
  std::uint64_t offset, length;
};

std::vector<Stretch> walked(const Bytes& bytes, bool* complete = nullptr) {
  std::vector<Stretch> needed;
  const bool ok = walk_message(bytes, [&needed](std::uint64_t offset, std::uint64_t length) {
    needed.push_back({offset, length});
    return true;
  });
  if (complete != nullptr) *complete = ok;
  return needed;
}

TEST(MessageWalk, AsksForTheStructureAndNeverForSegmentData) {
  const Bytes bytes = written(large_tiles());
  bool complete = false;
  const std::vector<Stretch> needed = walked(bytes, &complete);
  ASSERT_TRUE(complete);
  std::uint64_t total = 0;
  for (const Stretch& s : needed) total += s.length;
  // The framing, the root and the structs of four tiles, their segments and the header.
  EXPECT_LT(total, 2000u);
  EXPECT_EQ(needed.front().offset, 0u);
  const auto view = qp::PackageView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  for (const qp::TileImageView& tile : view->tiles()) {
    const std::span<const std::uint8_t> data = tile.segments()[0].data();
    const auto start = static_cast<std::uint64_t>(data.data() - bytes.data());
    for (const Stretch& s : needed)
      EXPECT_TRUE(s.offset + s.length <= start || s.offset >= start + data.size())
          << "tile " << tile.physical_tile() << ": " << s.offset << "+" << s.length;
  }
}

TEST(MessageWalk, GivesUpOnWhatItCannotFollow) {
  const Bytes valid = written(qp::testing::minimal_application());
  // Segment table: one segment of `words` words; then the segment.
  const auto message = [](std::uint32_t words, std::vector<std::uint64_t> segment) {
    Bytes bytes(8 + 8 * segment.size());
    const std::uint32_t table[2] = {0, words};
    std::memcpy(bytes.data(), table, 8);
    std::memcpy(bytes.data() + 8, segment.data(), 8 * segment.size());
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
}

class MessageMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::filesystem::temp_directory_path() /
            ("quarn-pkg-mapping-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { std::filesystem::remove(file_); }
  int open_file(const Bytes& bytes) {
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  // Mappings of the file in this process, as /proc/self/maps lists them.
  int file_mappings() const {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
      count += line.ends_with(" " + file_.string()) ? 1 : 0;
    return count;
  }
  std::filesystem::path file_;
};

TEST_F(MessageMappingTest, CopiesTheStructureAndMapsTheData) {
  const Bytes bytes = written(large_tiles());
  const int fd = open_file(bytes);
  ASSERT_GE(fd, 0);
  auto mapping = MessageMapping::map(fd, bytes.size());
  ::close(fd);
  ASSERT_TRUE(mapping.has_value());
  EXPECT_TRUE(std::ranges::equal(mapping->bytes(), bytes));
  // Each tile's data lies in a stretch of its own, mapped from the file.
  EXPECT_EQ(file_mappings(), 3);
  const MessageMapping moved = std::move(*mapping);
  const auto view = qp::PackageView::open(moved.bytes());
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->to_application(), large_tiles());
}

TEST_F(MessageMappingTest, LeavesWhatIsNoMessageToAPlainMapping) {
  Bytes bytes = written(large_tiles());
  bytes.resize(bytes.size() / 2);
  const int fd = open_file(bytes);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(MessageMapping::map(fd, bytes.size()).has_value());
  // A file that ends before the size it was said to have.
  EXPECT_FALSE(MessageMapping::map(fd, bytes.size() * 2).has_value());
  ::close(fd);
  EXPECT_EQ(file_mappings(), 0);
}

}  // namespace
}  // namespace quarn_pkg

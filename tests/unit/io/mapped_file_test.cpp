// Mapped files: a package mapped for a view, with only its structure resident, an empty
// file, and what cannot be mapped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <quarn_package/package.hpp>

#include "io/message_mapping.hpp"
#include "support/examples.hpp"
#include "support/written.hpp"

namespace quarn_package {
namespace {

using testing::full_application;
using Bytes = std::vector<std::uint8_t>;

using testing::written;

// Fixture that gives each test an empty temporary directory and removes it afterwards. Every file
// a test maps is written there.
class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the run's random seed with the test's name, so two tests of one run
    // never share a directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("quarn-mapped-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // remove_all deletes the fifo and every written file along with the directory.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes `bytes` to `name` in the test directory and returns its path. The stream is a
  // temporary, so it is flushed and closed before the path is returned, and a later mapping sees
  // every byte.
  std::filesystem::path file(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }
  // Mappings of `path` in this process, as /proc/self/maps lists them.
  static int mappings_of(const std::filesystem::path& path) {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    // A line counts only when it ends in a space and then the full path, so each counted line is
    // one separate mapping of this file; anonymous or copied regions do not end with the path.
    for (std::string line; std::getline(maps, line);)
      count += line.ends_with(" " + path.string()) ? 1 : 0;
    return count;
  }
  std::filesystem::path dir_;
};

// Takes the system code out of an Io error. Any other kind gives an empty error_code, which
// matches none of the errc values checked below.
std::error_code io_code(const PackageError& error) {
  const auto* io = std::get_if<PackageError::Io>(&error.detail());
  return io == nullptr ? std::error_code() : io->code;
}

TEST_F(MappedFileTest, MapsAPackageForAView) {
  const Bytes bytes = written(full_application());
  const auto path = file("app.qpkg", bytes);
  auto mapped = MappedFile::open(path);
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_TRUE(std::ranges::equal(mapped->bytes(), bytes));
  // The caller's own descriptor, closed right away, gives the same.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The descriptor is closed right after map returns, so the byte check after it shows the mapping
  // does not need the caller to keep it open.
  const auto by_descriptor = MappedFile::map(fd);
  ::close(fd);
  ASSERT_TRUE(by_descriptor) << by_descriptor.error();
  EXPECT_TRUE(std::ranges::equal(by_descriptor->bytes(), bytes));
  // After the move `mapped` holds empty bytes, and the view is opened from `moved`, so the mapping
  // goes with the object that receives it.
  MappedFile moved = std::move(*mapped);
  EXPECT_TRUE(mapped->bytes().empty());
  const auto view = PackageView::open(moved.bytes());
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->to_application(), full_application());
}

TEST_F(MappedFileTest, MessageStructureCopiesTheStructureAndMapsTheData) {
  const Bytes bytes = written(testing::large_tile_application());
  const auto path = file("large.qpkg", bytes);
  // With MessageStructure residency the bytes still read back exactly as written, although they
  // are assembled from several mappings.
  auto mapped = MappedFile::open(path, MappedFile::Residency::MessageStructure);
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_TRUE(std::ranges::equal(mapped->bytes(), bytes));
  // Each tile's data lies in a stretch of its own, mapped from the file.
  EXPECT_EQ(mappings_of(path), 3);
  // The layout survives a move: a view opened from the moved-to object still reads back the whole
  // application.
  const MappedFile moved = std::move(*mapped);
  const auto view = PackageView::open(moved.bytes());
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->to_application(), testing::large_tile_application());
}

TEST_F(MappedFileTest, MessageStructureMapsWhatIsNoMessageWhole) {
  Bytes bytes = written(testing::large_tile_application());
  // Halving the file cuts the message short. MessageStructure then keeps a single mapping of the
  // file, as the count of one below shows, and the bytes still match.
  bytes.resize(bytes.size() / 2);
  const auto path = file("half.qpkg", bytes);
  {
    const auto mapped = MappedFile::open(path, MappedFile::Residency::MessageStructure);
    ASSERT_TRUE(mapped) << mapped.error();
    EXPECT_TRUE(std::ranges::equal(mapped->bytes(), bytes));
    EXPECT_EQ(mappings_of(path), 1);
  }
  // Leaving the block destroys the MappedFile, and no mapping of the file is left in
  // /proc/self/maps.
  EXPECT_EQ(mappings_of(path), 0);
  // The file shrank after its size was taken: the structure past its new end cannot be
  // read, so the message is not laid out (and nothing stays mapped).
  const Bytes whole = written(testing::large_tile_application());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // map_message is told the full message length while the file holds only half of it, as if the
  // file had shrunk after its size was taken. It must fail.
  EXPECT_FALSE(detail::io::map_message(fd, whole.size()).has_value());
  ::close(fd);
  EXPECT_EQ(mappings_of(path), 0);
}

// An empty file maps to a span of size zero rather than failing. Reading it as a package then
// fails with a Capnp error, not an Io one.
TEST_F(MappedFileTest, EmptyFileIsAnEmptySpan) {
  const auto mapped = MappedFile::open(file("empty", {}));
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_EQ(mapped->size(), 0u);
  EXPECT_EQ(PackageView::open(mapped->bytes()).error().kind(), PackageError::Kind::Capnp);
}

TEST_F(MappedFileTest, FailuresAreIoErrorsWithTheSystemsCode) {
  // A fifo is a file that exists but cannot be mapped, so it gives a failure different from a
  // missing path.
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each path is paired with the code its failure must carry: a missing file, a directory, and the
  // fifo, which must give no_such_device.
  const std::pair<std::filesystem::path, std::errc> kCases[] = {
      {dir_ / "missing", std::errc::no_such_file_or_directory},
      {dir_, std::errc::is_a_directory},
      {fifo, std::errc::no_such_device},
  };
  for (const auto& [path, code] : kCases) {
    SCOPED_TRACE(path.string());
    const auto mapped = MappedFile::open(path);
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().kind(), PackageError::Kind::Io);
    // The error_code is compared with an errc value, which matches by its generic condition. On a
    // mismatch the message shows the code that actually came back.
    EXPECT_TRUE(io_code(mapped.error()) == code) << io_code(mapped.error()).message();
  }
  // -1 is never an open descriptor, so map must report bad_file_descriptor.
  const auto closed = MappedFile::map(-1);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(io_code(closed.error()) == std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace quarn_package

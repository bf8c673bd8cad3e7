// Mapped files: a package mapped for a view, an empty file, and what cannot be mapped.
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

#include "support/examples.hpp"
#include "support/written.hpp"

namespace quarn_package {
namespace {

using testing::full_application;
using Bytes = std::vector<std::uint8_t>;

using testing::written;

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quarn-mapped-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path file(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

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
  const auto by_descriptor = MappedFile::map(fd);
  ::close(fd);
  ASSERT_TRUE(by_descriptor) << by_descriptor.error();
  EXPECT_TRUE(std::ranges::equal(by_descriptor->bytes(), bytes));
  MappedFile moved = std::move(*mapped);
  EXPECT_TRUE(mapped->bytes().empty());
  const auto view = PackageView::open(moved.bytes());
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->to_application(), full_application());
}

TEST_F(MappedFileTest, EmptyFileIsAnEmptySpan) {
  const auto mapped = MappedFile::open(file("empty", {}));
  ASSERT_TRUE(mapped) << mapped.error();
  EXPECT_EQ(mapped->size(), 0u);
  EXPECT_EQ(PackageView::open(mapped->bytes()).error().kind(), PackageError::Kind::Capnp);
}

TEST_F(MappedFileTest, FailuresAreIoErrorsWithTheSystemsCode) {
  const auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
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
    EXPECT_TRUE(io_code(mapped.error()) == code) << io_code(mapped.error()).message();
  }
  const auto closed = MappedFile::map(-1);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(io_code(closed.error()) == std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace quarn_package

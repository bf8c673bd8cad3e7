#include "cli/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn_pkg {
namespace {

bool stdin_taken = false;

std::optional<FileId> regular_file_id(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// Reads to the end; a regular file's size is only a hint, as it may change meanwhile.
bool read_all(int fd, std::vector<std::uint8_t>& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

// Data on standard output must not land in an input either: `inspect app.qpkg >> app.qpkg`
// would append to the package it reads. Checked for every input, whatever the command
// prints, since every command may print to standard output.
Outcome<void> check_not_standard_output(const std::optional<FileId>& id, const std::string& name) {
  if (!id || regular_file_id(STDOUT_FILENO) != id) return {};
  return trouble("standard output is the same file as the input " + name +
                 "; refusing to overwrite it");
}

}  // namespace

bool is_standard_stream(const std::filesystem::path& path) { return path == "-"; }

std::string input_name(const std::filesystem::path& path) {
  return is_standard_stream(path) ? "standard input" : path.string();
}

Outcome<void> check_standard_output_is_none_of(const std::vector<std::filesystem::path>& inputs) {
  for (const std::filesystem::path& path : inputs) {
    if (is_standard_stream(path)) continue;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    auto distinct = check_not_standard_output(FileId{info.st_dev, info.st_ino}, path.string());
    if (!distinct) return distinct;
  }
  return {};
}

Outcome<Input> Input::open(const std::filesystem::path& path, Reading reading) {
  Input input;
  input.name_ = input_name(path);
  const auto cannot_read = [&input] {
    return trouble(input.name_ + ": cannot read: " + std::strerror(errno));
  };
  std::vector<std::uint8_t> bytes;
  if (is_standard_stream(path)) {
    if (stdin_taken) return trouble("standard input is given twice; it can be read only once");
    stdin_taken = true;
    input.standard_input_ = true;
    input.id_ = regular_file_id(STDIN_FILENO);
    if (!read_all(STDIN_FILENO, bytes)) return cannot_read();
    input.content_ = std::move(bytes);
    return input;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read();
  input.id_ = regular_file_id(fd);
  if (auto distinct = check_not_standard_output(input.id_, input.name_); !distinct) {
    ::close(fd);
    return std::unexpected(distinct.error());
  }
  if (auto mapped = map(fd, reading)) {
    input.content_ = std::move(*mapped);
    ::close(fd);
    return input;
  }
  const bool read = read_all(fd, bytes);
  const int read_error = errno;
  ::close(fd);
  if (!read) {
    errno = read_error;
    return cannot_read();
  }
  input.content_ = std::move(bytes);
  return input;
}

// None for what is read instead: a pipe or a device, a file that cannot be mapped, and a
// file that states no size (those of /proc have content all the same).
std::optional<Input::Content> Input::map(int fd, Reading reading) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return std::nullopt;
  using Residency = quarn_package::MappedFile::Residency;
  auto mapped = quarn_package::MappedFile::map(
      fd, reading == Reading::Package ? Residency::MessageStructure : Residency::TouchedPages);
  if (!mapped) return std::nullopt;
  return std::move(*mapped);
}

std::span<const std::uint8_t> Input::bytes() const {
  return std::visit(
      [](const auto& content) -> std::span<const std::uint8_t> {
        if constexpr (requires { content.bytes(); })
          return content.bytes();
        else
          return content;
      },
      content_);
}

}  // namespace quarn_pkg

#include "cli/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>

namespace quarn_pkg {
namespace {

namespace fs = std::filesystem;

std::unexpected<Failure> cannot_write(const fs::path& path, int error) {
  return trouble(output_name(path) + ": cannot write: " + std::strerror(error));
}

// The mode the output gets: a file that is replaced keeps its own, as sed -i does, and a
// new one gets what the process's umask allows (mkstemp alone would leave it readable by
// its owner only).
mode_t output_mode(const fs::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Devices and pipes (/dev/stdout, a fifo) cannot be replaced by a rename, and must not be:
// they are written in place.
Outcome<void> write_in_place(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return cannot_write(path, errno);
  const bool ok = write_all(fd, bytes);
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) return cannot_write(path, ok ? errno : write_error);
  return {};
}

// Why `target` cannot be written when no temporary file could be made beside it. That
// error speaks of the folder; where the path itself exists, what writing it gives is the
// truer answer (a file in /proc takes no new neighbours, and says so with ENOENT).
int why_not_writable(const fs::path& target, int temp_error) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? temp_error : errno;
  // Writing nothing changes nothing, but is refused where any write would be.
  const int error = ::write(fd, "", 0) < 0 ? errno : temp_error;
  ::close(fd);
  return error;
}

Outcome<void> write_stdout(std::span<const std::uint8_t> bytes) {
  std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
  if (!std::cout.flush()) return trouble("cannot write to standard output");
  return {};
}

std::optional<FileId> regular_file_id(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

}  // namespace

std::string output_name(const fs::path& path) {
  return is_standard_stream(path) ? "standard output" : path.string();
}

Outcome<void> check_not_an_input(const fs::path& output, Inputs inputs) {
  struct stat info {};
  const bool found = is_standard_stream(output) ? ::fstat(STDOUT_FILENO, &info) == 0
                                                : ::stat(output.c_str(), &info) == 0;
  const std::optional<FileId> id = found ? regular_file_id(info) : std::nullopt;
  if (!id) return {};
  for (const Input* input : inputs) {
    if (input->id() != id) continue;
    return trouble(output_name(output) + " is the same file as " +
                   (input->is_standard_input() ? "standard input" : "the input " + input->name()) +
                   "; refusing to overwrite it");
  }
  return {};
}

Outcome<void> write_output(const fs::path& output, std::span<const std::uint8_t> bytes,
                           Inputs inputs) {
  if (auto distinct = check_not_an_input(output, inputs); !distinct) return distinct;
  if (is_standard_stream(output)) return write_stdout(bytes);
  return write_file_atomically(output, bytes);
}

Outcome<void> write_output(const fs::path& output, std::string_view text, Inputs inputs) {
  return write_output(
      output, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), inputs);
}

Outcome<void> write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Errors of these look-ups only mean there is nothing there yet; writing will tell.
  std::error_code ignored;
  const auto status = fs::status(path, ignored);
  if (fs::is_directory(status)) return cannot_write(path, EISDIR);
  if (fs::exists(status) && !fs::is_regular_file(status)) return write_in_place(path, bytes);
  // A symbolic link to a file keeps pointing at it: the new file replaces its target.
  fs::path target = path;
  if (fs::exists(status) && fs::is_symlink(fs::symlink_status(path, ignored))) {
    if (auto resolved = fs::canonical(path, ignored); !ignored) target = resolved;
  }

  const fs::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::string temp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return cannot_write(path, why_not_writable(target, errno));

  const bool ok =
      ::fchmod(fd, output_mode(target)) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed) {
    ::unlink(temp.c_str());
    return cannot_write(path, ok ? errno : write_error);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp.c_str());
    return cannot_write(path, rename_error);
  }
  return {};
}

Outcome<void> make_output_folder(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return trouble(dir.string() + ": cannot create folder: " + std::strerror(error));
}

}  // namespace quarn_pkg

// Mapping files read-only with POSIX open, fstat and mmap.
#include "quarn_package/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "io/message_mapping.hpp"

namespace quarn_package {
namespace {

// Wraps an errno value as a std::system_category error_code inside PackageError::Io.
std::unexpected<PackageError> io_error(int code) {
  return std::unexpected(
      PackageError(PackageError::Io{std::error_code(code, std::system_category())}));
}

// Closes a descriptor when it goes out of scope; the mapping outlives it.
class Descriptor {
 public:
  // A negative descriptor, from a failed ::open, is kept so it can be reported, and is never
  // closed.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// The descriptor is closed when this returns, after map. A POSIX mapping stays valid once its
// descriptor is closed.
Result<MappedFile> MappedFile::open(const std::filesystem::path& path, Residency residency) {
  // Non-blocking, so that a pipe without a writer is refused rather than waited for.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return io_error(errno);
  return map(fd.get(), residency);
}

Result<MappedFile> MappedFile::map(int descriptor, Residency residency) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return io_error(errno);
  // A directory is refused with EISDIR, and any other kind that is not a regular file with ENODEV.
  if (S_ISDIR(status.st_mode)) return io_error(EISDIR);
  // Only a regular file has a size that mapping can trust.
  if (!S_ISREG(status.st_mode)) return io_error(ENODEV);
  // mmap refuses a zero length. An empty file therefore gets null data, which unmap skips.
  if (status.st_size == 0) return MappedFile(nullptr, 0, 0);
  // On a target whose size_t is narrower than the file size, the file is refused with EFBIG rather
  // than truncated.
  if (static_cast<std::uint64_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
    return io_error(EFBIG);
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  // When map_message gives up (it returns none), control falls through to mapping the whole file.
  if (residency == Residency::MessageStructure) {
    if (const auto region = detail::io::map_message(descriptor, size)) {
      return MappedFile(region->base, region->size, region->reserved);
    }
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (data == MAP_FAILED) return io_error(errno);
  // Here `mapped_` equals `size`. A message region instead passes its page-rounded `reserved`, and
  // unmap always uses `mapped_`.
  return MappedFile(static_cast<const std::uint8_t*>(data), size, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

// The self-move guard matters: without it, unmap would drop this mapping and then copy back the
// nulls it just wrote.
MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

// All three fields are reset. A moved-from or already unmapped object then never calls munmap a
// second time.
void MappedFile::unmap() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace quarn_package

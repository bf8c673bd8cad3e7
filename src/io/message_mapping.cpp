#include "io/message_mapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>
#include <vector>

#include "wire/structure_walk.hpp"

namespace quarn_package::detail::io {
namespace {

// Reads exactly `length` bytes at `offset`; false on an error or a file that ends first.
bool read_at(int fd, std::uint8_t* out, std::size_t length, std::uint64_t offset) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    length -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// A stretch of whole pages, in bytes; the last one ends at the end of the file.
struct Stretch {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The pages of the region and which of them hold a copy of the file's bytes yet.
class Pages {
 public:
  Pages(int fd, std::uint8_t* base, std::size_t size)
      : fd_(fd),
        base_(base),
        size_(size),
        page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))),
        copied_((size + page_ - 1) / page_) {}

  // Copies every page of the stretch that holds no copy yet.
  bool copy(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return true;
    std::size_t page = offset / page_;
    const std::size_t end = (offset + length + page_ - 1) / page_;
    while (page < end) {
      if (copied_[page]) {
        ++page;
        continue;
      }
      const std::size_t first = page;
      while (page < end && !copied_[page]) copied_[page++] = true;
      if (!copy(stretch(first, page))) return false;
    }
    return true;
  }
  bool copy(const Stretch& s) { return read_at(fd_, base_ + s.offset, s.length, s.offset); }

  // The stretches of pages not copied, in file order.
  std::vector<Stretch> not_copied() const {
    std::vector<Stretch> stretches;
    for (std::size_t page = 0; page < copied_.size();) {
      const auto first =
          std::find(copied_.begin() + static_cast<std::ptrdiff_t>(page), copied_.end(), false);
      if (first == copied_.end()) break;
      const auto end = std::find(first, copied_.end(), true);
      stretches.push_back(stretch(static_cast<std::size_t>(first - copied_.begin()),
                                  static_cast<std::size_t>(end - copied_.begin())));
      page = static_cast<std::size_t>(end - copied_.begin());
    }
    return stretches;
  }

 private:
  Stretch stretch(std::size_t first_page, std::size_t end_page) const {
    const std::size_t offset = first_page * page_;
    return {offset, std::min(end_page * page_, size_) - offset};
  }

  int fd_;
  std::uint8_t* base_;
  std::size_t size_;
  std::size_t page_;
  std::vector<bool> copied_;
};

// Unmaps the region on every way out but success.
class Reservation {
 public:
  Reservation(void* base, std::size_t bytes) : base_(base), bytes_(bytes) {}
  ~Reservation() {
    if (base_ != nullptr) ::munmap(base_, bytes_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  std::uint8_t* base() const { return static_cast<std::uint8_t*>(base_); }
  void release() { base_ = nullptr; }

 private:
  void* base_;
  std::size_t bytes_;
};

}  // namespace

std::optional<Region> map_message(int fd, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (size == 0) return std::nullopt;
  const std::size_t reserved = (size + page - 1) / page * page;
  // Untouched, the region costs no memory; the copies fill it page by page.
  void* region = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) return std::nullopt;
  Reservation reservation(region, reserved);
  // Where huge pages are always on, a copied page would otherwise take 2 MiB with it.
  ::madvise(region, reserved, MADV_NOHUGEPAGE);

  Pages pages(fd, reservation.base(), size);
  const std::span<const std::uint8_t> bytes(reservation.base(), size);
  if (!wire::walk_structure(bytes, [&pages](std::uint64_t offset, std::uint64_t length) {
        return pages.copy(offset, length);
      }))
    return std::nullopt;
  std::vector<Stretch> windows;
  for (const Stretch& s : pages.not_copied()) {
    if (s.length >= kMinWindowBytes) {
      windows.push_back(s);
    } else if (!pages.copy(s)) {
      return std::nullopt;
    }
  }
  if (windows.size() > kMaxWindows) return std::nullopt;
  for (const Stretch& w : windows) {
    if (::mmap(reservation.base() + w.offset, w.length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd,
               static_cast<off_t>(w.offset)) == MAP_FAILED)
      return std::nullopt;
  }
  // Read-only from here on, as a mapping of the whole file would be.
  ::mprotect(region, reserved, PROT_READ);
  reservation.release();
  return Region{static_cast<const std::uint8_t*>(region), size, reserved};
}

}  // namespace quarn_package::detail::io

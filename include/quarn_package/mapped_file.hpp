// A file mapped read-only into memory: how a loader hands a package to PackageView::open
// without reading it. The library's only code that touches files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "quarn_package/error.hpp"

namespace quarn_package {

// The bytes of a regular file, mapped read-only (POSIX mmap) for as long as the object
// lives. Pages are read from the file only when touched. Move-only.
//
// The file must not shrink while it is mapped: touching a page beyond its new end raises
// SIGBUS, as with any mapping. Pipes, terminals and other files that cannot be mapped are
// refused; read those through Application::read(std::istream&) and friends.
//
// Resident memory: a touched page does not come alone. The kernel maps its neighbours along
// with it, whatever madvise hints say (measured on Linux 6.18: 64 KiB around it, or the
// whole large folio of the page cache that holds it, up to 2 MiB, which is how a file just
// written with large writes is cached). Checking a package reads a few bytes next to every
// tile's data, so a plainly mapped package can become nearly all resident even where its
// data is never read; the pages are the page cache's, shared and never copied.
// Residency::MessageStructure avoids that for a caller that checks a large package without
// reading its segment data (a validator, an inspector).
class MappedFile {
 public:
  // What the mapping brings into memory as its bytes are read.
  enum class Residency {
    // One mapping of the whole file: every touched page with its neighbours, as above.
    TouchedPages,
    // For a file that holds one message (a package or a profile file): the pages that
    // hold the message's structure (structs, lists of structs, the segment table) are
    // copied into memory when the file is mapped, found by following the message's
    // pointers, and every other stretch of 64 KiB or more is mapped from the file on its
    // own. Checking the message (PackageView::open) then keeps its structure resident and
    // none of its segment data; a 905 MB package of 1472 tiles is checked in 11 MB. Costs
    // a read of the structure up front, and copies of it. A file in which no message can
    // be followed is mapped as with TouchedPages; either way every byte is the file's.
    MessageStructure,
  };

  // Maps the file at `path`. An empty file maps to an empty span. Failures (a missing or
  // unreadable file, a directory, a file that cannot be mapped) are PackageError::Io with
  // the system's error code.
  [[nodiscard]] static Result<MappedFile> open(const std::filesystem::path& path,
                                               Residency residency = Residency::TouchedPages);
  // Maps the file open as `descriptor` (for reading), for a caller that opened it itself:
  // the descriptor stays the caller's, who may close it once this returns. Refuses what
  // open refuses, with the same errors.
  [[nodiscard]] static Result<MappedFile> map(int descriptor,
                                              Residency residency = Residency::TouchedPages);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // The file's bytes, valid while this object lives.
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size, std::size_t mapped)
      : data_(data), size_(size), mapped_(mapped) {}
  void unmap();

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes from data_ that one munmap releases
};

}  // namespace quarn_package

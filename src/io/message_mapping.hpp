// A file holding a message, in memory with only the message's structure resident.
//
// Mapping a file is not enough to keep untouched pages out of memory: the kernel maps the
// neighbours of every page a process touches along with it (64 KiB around it, or the whole
// large folio of the page cache, up to 2 MiB, on Linux 6.18), whatever madvise says. Our
// writer puts each tile's segment list right after the previous tile's data, so checking a
// mapped package of 600 KiB tiles makes nearly all of the file resident, although it reads
// only a few bytes per tile.
//
// So the pages that hold the message's structure (wire/structure_walk.hpp says which) are
// copied into memory of their own, and every other stretch of at least kMinWindowBytes is
// mapped from the file, each as a mapping of its own: touching one of those maps at most
// that stretch, and checking never touches them. Every byte of the region is the file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarn_package::detail::io {

// Stretches shorter than this are copied: a mapping of its own would save little, as the
// kernel maps 64 KiB around a touched page anyway.
inline constexpr std::size_t kMinWindowBytes = 64 * 1024;
// The system allows a process some 65,000 mappings; a file that would need more than this
// many is better mapped whole.
inline constexpr std::size_t kMaxWindows = 8192;

// Read-only memory holding a file's `size` bytes from `base`; `reserved` bytes from `base`
// are the caller's to unmap with one munmap.
struct Region {
  const std::uint8_t* base = nullptr;
  std::size_t size = 0;
  std::size_t reserved = 0;
};

// Lays out the `size` bytes of the regular file open as `fd`. None when the walk finds no
// message, a read falls short (the file shrank) or the file cannot be mapped: the caller
// then maps the file as a whole.
std::optional<Region> map_message(int fd, std::size_t size);

}  // namespace quarn_package::detail::io

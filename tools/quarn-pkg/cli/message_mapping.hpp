// A package file in memory with only its structure resident.
//
// Mapping a file is not enough to keep untouched pages out of memory: the kernel maps the
// neighbours of every page a process touches along with it (64 KiB around it, or the whole
// large folio of the page cache, up to 2 MiB, on Linux 6.18), whatever madvise says. Our
// writer puts each tile's segment list right after the previous tile's data, so checking a
// mapped package of 600 KiB tiles makes nearly all of the file resident, although it reads
// only a few bytes per tile.
//
// A MessageMapping copies the pages that hold the message's structure (walk_message says
// which) into memory of its own, and maps every other stretch of at least kMinWindowBytes
// from the file, each as a mapping of its own: touching one of those maps at most that
// stretch, and checking never touches them. Every byte of bytes() is the file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quarn_pkg {

class MessageMapping {
 public:
  // Stretches shorter than this are copied: a mapping of its own would save little, as the
  // kernel maps 64 KiB around a touched page anyway.
  static constexpr std::size_t kMinWindowBytes = 64 * 1024;
  // The system allows a process some 65,000 mappings; a file that would need more than this
  // many is better mapped whole.
  static constexpr std::size_t kMaxWindows = 8192;

  // Lays out the `size` bytes of the regular file open as `fd`. None when the walk finds no
  // message, a read falls short (the file shrank) or the file cannot be mapped: the caller
  // then maps or reads the file as a whole.
  static std::optional<MessageMapping> map(int fd, std::size_t size);

  MessageMapping(MessageMapping&& other) noexcept;
  MessageMapping& operator=(MessageMapping&& other) noexcept;
  MessageMapping(const MessageMapping&) = delete;
  MessageMapping& operator=(const MessageMapping&) = delete;
  ~MessageMapping();

  std::span<const std::uint8_t> bytes() const { return {base_, size_}; }

 private:
  MessageMapping(std::uint8_t* base, std::size_t size, std::size_t reserved)
      : base_(base), size_(size), reserved_(reserved) {}
  void unmap();

  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t reserved_ = 0;  // whole pages from base_
};

}  // namespace quarn_pkg

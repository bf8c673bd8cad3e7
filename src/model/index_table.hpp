// The working sets of validation and the tile table of a package view: sets of positions
// in one list, each found by a key read from the element at that position. Open addressing
// over 32-bit positions, sized once from the list's length, storing no keys (they are read
// again from the list, records or message alike): kBytesPerEntry bytes per element, where
// a node-based hash set takes 24 to 40, more than a crafted element of 8 bytes of input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quarn_package::detail {

class IndexTable {
 public:
  // Slots per entry: one and a half, so probes stay short and one slot is always free.
  static constexpr std::size_t kBytesPerEntry = 6;

  IndexTable() = default;
  // Room for `entries` positions.
  explicit IndexTable(std::uint32_t entries)
      : slots_(std::size_t{entries} + entries / 2 + 1, 0),
        seed_(
            mix(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slots_.data()) >> 4))) {
  }

  // Adds `position`, whose key hashes to `hash`, unless a position of an equal key is in
  // already; `same_key(q)` says whether position q has the key. True when added.
  template <class SameKey>
  bool insert(std::uint32_t position, std::uint32_t hash, SameKey&& same_key) {
    for (std::size_t i = slot_of(hash);; i = next(i)) {
      if (slots_[i] == 0) {
        slots_[i] = position + 1;
        return true;
      }
      if (same_key(slots_[i] - 1)) return false;
    }
  }

  // The position of the key that hashes to `hash`, if one is in.
  template <class SameKey>
  std::optional<std::uint32_t> find(std::uint32_t hash, SameKey&& same_key) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = slot_of(hash);; i = next(i)) {
      if (slots_[i] == 0) return std::nullopt;
      if (same_key(slots_[i] - 1)) return slots_[i] - 1;
    }
  }

  // Hashes of the two kinds of keys. Mixed with a seed of the table's own, so that crafted
  // keys cannot be chosen to pile up in one run of slots.
  std::uint32_t hash(std::uint32_t key) const { return mix(key ^ seed_); }
  std::uint32_t hash(std::string_view key) const {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    return mix(static_cast<std::uint32_t>(h ^ (h >> 32)) ^ seed_);
  }

 private:
  // A bijective mix of all 32 bits (the finaliser of MurmurHash3).
  static constexpr std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    return x ^ (x >> 16);
  }
  // The hash scaled onto the slots: no division, and every bit of it counts.
  std::size_t slot_of(std::uint32_t hash) const {
    return static_cast<std::size_t>((std::uint64_t{hash} * slots_.size()) >> 32);
  }
  std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

  std::vector<std::uint32_t> slots_;  // position + 1; 0 is a free slot
  std::uint32_t seed_ = 0;
};

}  // namespace quarn_package::detail

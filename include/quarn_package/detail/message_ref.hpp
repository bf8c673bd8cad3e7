// Where a struct or a list lies in a checked message: the handles the views hold. Only the
// library reads their members; they are here so that views can be small values.
#pragma once

#include <cstdint>
#include <cstring>

namespace quarn_package::detail {

namespace wire {
class Message;
}

// A struct: its data section in the caller's bytes and where its pointer section lies.
// The all-default struct (no data, no pointers) is what a null pointer reads as.
struct StructRef {
  const wire::Message* message = nullptr;
  const std::uint8_t* data = nullptr;
  std::uint64_t pointers_word = 0;  // word index of the pointer section in its segment
  std::uint32_t data_bytes = 0;
  std::uint32_t segment = 0;
  std::uint16_t pointer_count = 0;
};

// A list, its extent checked when it was reached: `count` elements of `stride` bytes from
// `start`, each element a struct of `element_data_bytes` data and `element_pointers`
// pointers (a list of numbers or bytes has no pointers).
struct ListRef {
  const wire::Message* message = nullptr;
  const std::uint8_t* start = nullptr;
  std::uint64_t start_word = 0;  // word index of `start` in its segment
  std::uint32_t count = 0;
  std::uint32_t stride = 0;
  std::uint32_t element_data_bytes = 0;
  std::uint32_t segment = 0;
  std::uint16_t element_pointers = 0;

  // Element `i` as a struct; past the end, the all-default struct.
  StructRef element(std::uint32_t i) const {
    if (i >= count) return {};
    const std::uint64_t offset = std::uint64_t{i} * stride;
    return {message,
            start + offset,
            start_word + (offset + element_data_bytes) / 8,
            element_data_bytes,
            segment,
            element_pointers};
  }

  // Element `i` of a list of numbers as an unsigned 32-bit number: the low four bytes of
  // its data, little-endian as on every host the library builds for; 0 past the end or
  // for elements of fewer than four bytes.
  std::uint32_t u32(std::uint32_t i) const {
    if (i >= count || element_data_bytes < 4) return 0;
    std::uint32_t value;
    std::memcpy(&value, start + std::uint64_t{i} * stride, sizeof value);
    return value;
  }
};

}  // namespace quarn_package::detail

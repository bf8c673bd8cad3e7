// Where a reader of a message looks: its structure (the segment table, structs, lists of
// structs and pointers, far pointers' landing pads), as opposed to the payload of its byte
// and number lists. A package is mostly segment data that checking it never reads; the
// message mapping (io/message_mapping.hpp) keeps only the structure resident.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace quarn_package::detail::wire {

// Makes the `length` bytes at `offset` of the input hold the input's bytes; false when it
// cannot.
using NeedBytes = std::function<bool(std::uint64_t offset, std::uint64_t length)>;

// Follows every pointer of the message at the front of `input`, whatever its schema, and
// calls `need` for each stretch before reading it. Lists of bytes and numbers are not
// visited. Until `need` has answered for a stretch the walk never reads it, so `input` may
// start out blank.
//
// The walk keeps the readers' limits (framing, bounds, the budget of twice the message's
// words, the nesting limit) but is no reader: it returns false as soon as anything is out
// of place or `need` fails, and its caller then treats the whole input as needed. A message
// it walks may still be one the readers refuse.
[[nodiscard]] bool walk_structure(std::span<const std::uint8_t> input, const NeedBytes& need);

}  // namespace quarn_package::detail::wire

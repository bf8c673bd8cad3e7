// Where a reader of a Cap'n Proto message looks: its structure, as opposed to the payload
// of its byte and number lists. A package is mostly segment data that checking it never
// reads, so the tool keeps only the structure resident (cli/message_mapping.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace quarn_pkg {

// Bytes at `offset` of the input, `length` long; true once they hold the input's bytes.
using NeedBytes = std::function<bool(std::uint64_t offset, std::uint64_t length)>;

// Follows every pointer of the message at the front of `input`, whatever its schema, and
// calls `need` for each stretch before reading it: the segment table, every struct's
// sections, every list of structs or pointers, every far pointer's landing pad. Lists of
// bytes and numbers are not visited. Until `need` has answered for a stretch, the walk
// never reads it, so `input` may start out blank.
//
// The walk checks what it follows (framing, bounds, a budget of twice the message's words,
// nesting 64) but is no reader: it returns false as soon as anything is out of place or
// `need` fails, and the caller then treats the whole input as needed. A message that
// passes it may still be invalid.
bool walk_message(std::span<const std::uint8_t> input, const NeedBytes& need);

}  // namespace quarn_pkg

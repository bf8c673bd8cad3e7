// The limits under which packages and profile files are read: by Application::read,
// ProfileReport::read, PackageView::open and ProfileView::open, each of which also takes
// a ReaderOptions of the caller's own.
#pragma once

#include <cstdint>
#include <optional>

namespace quarn_package {

// How deep pointers may nest before a message is refused (a Capnp NestingLimit error):
// libcapnp's default, deeper than any of our schemas nests.
inline constexpr std::uint32_t kDefaultNestingLimit = 64;

// Limits of one read.
//
// The read budget. No fixed traversal limit is set by default, so honest messages of any
// size read in full. A limit exists for security reasons all the same, and in this we
// depart from libcapnp with no traversal limit: every read charges each object it visits
// against a budget of twice the message's own size in words, and every list element read
// as a struct costs at least the bytes of the record built from it (with what validation
// keeps for it) over 16, and at least one word, also a zero-sized one. A message that
// exceeds the budget is refused as a Capnp ReadBudget error. An honest message, each of
// whose objects is visited once, always stays within it.
//
// That bounds the work and memory of a read by the input's size, whatever aliasing or
// zero-sized elements a crafted file uses. In total over the whole call, counting what is
// freed again, reading N bytes allocates at most:
//   Application::read from a span        4 N + 64 KiB
//   Application::read from a stream      6 N + 64 KiB (the message is first read into
//                                        memory, its buffer growing at most twofold)
//   ProfileReport::read from a span     10 N + 64 KiB (a sample holds its whole step,
//                                        152 bytes of record from 16 bytes of file when
//                                        its step pointer is null)
//   ProfileReport::read from a stream   12 N + 64 KiB
//   PackageView::open                    2 N + 64 KiB
//   ProfileView::open                        64 KiB
//
// The framing. A segment table of more than 512 segments is refused (a Capnp SegmentTable
// error) before anything is allocated, where the format would allow 2^32: no writer
// splits a message that finely (ours opens segments of growing size and needs 512 only
// for a message of over a terabyte), and the limit keeps the table a read sets up small.
struct ReaderOptions {
  // Words a read may visit at most, counted as the budget above counts them: a service
  // may set a limit tighter than the budget (the smaller of the two applies). None: the
  // budget alone. A message that exceeds it is refused as a Capnp ReadBudget error.
  std::optional<std::uint64_t> traversal_limit_in_words;
  // Pointers deep.
  std::uint32_t nesting_limit = kDefaultNestingLimit;
};

// The limits the reads use when given none: no traversal limit beyond the budget, nesting
// limit 64.
ReaderOptions capnp_reader_options();

}  // namespace quarn_package

// quarn_package: the on-disk form of a compiled program for the Quarn accelerator.
//
// A compiler fills an Application and calls Application::write; a loader maps the
// package (MappedFile), opens it in place (PackageView::open) and copies every tile's
// image to its destination (PackageView::tile_image_into), or reads it into records with
// Application::read; after a profiled run, Application::profile_report turns the runtime
// output buffer into a ProfileReport, which ProfileReport::write and ProfileReport::read
// store and load (ProfileView reads one in place).
//
// Every operation returns its result or a PackageError; none throws on bad input and
// none keeps state between calls. Calls on different data, or read-only calls on the
// same data, may run on several threads at once.
#pragma once

#include <cstdint>
#include <optional>

#include "quarn_package/application.hpp"
#include "quarn_package/error.hpp"
#include "quarn_package/fields.hpp"
#include "quarn_package/log.hpp"
#include "quarn_package/mapped_file.hpp"
#include "quarn_package/profile.hpp"
#include "quarn_package/step.hpp"
#include "quarn_package/view.hpp"

namespace quarn_package {

// Limits under which packages and profile files are decoded.
//
// No fixed traversal limit is set, so honest messages of any size read in full. A limit
// exists for security reasons all the same: every read charges each object it visits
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
struct ReaderOptions {
  std::optional<std::uint64_t> traversal_limit_in_words;  // none: the budget above only
  std::uint32_t nesting_limit = 64;                       // pointers deep
};

// The limits both readers use: no fixed traversal limit, nesting limit 64.
ReaderOptions capnp_reader_options();

}  // namespace quarn_package

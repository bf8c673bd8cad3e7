// Reading one framed message from a stream. Sizes in the table are not trusted: the
// buffer grows only as bytes actually arrive, each step at most doubling it, so a short
// stream claiming gigabytes costs next to nothing.
#include <algorithm>
#include <istream>
#include <string>

#include "model/errors.hpp"
#include "model/try.hpp"
#include "wire/framing.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail::wire {
namespace {

constexpr std::size_t kFirstChunkBytes = 256;

// Reads from `input` until `out` holds `end` bytes, or says why it could not. Each step
// at most doubles what has arrived (from kFirstChunkBytes on), and the steps are planned
// back from `end` (..., end / 4, end / 2, end, rounded up), each buffer reserved exactly:
// the buffers of a read add up to at most twice the message, or four times what arrived
// when the stream ends early.
[[nodiscard]] Result<void> read_until(std::istream& input, std::vector<std::uint8_t>& out,
                                      std::uint64_t end) {
  while (out.size() < end) {
    const std::uint64_t limit = 2 * std::max<std::uint64_t>(kFirstChunkBytes, out.size());
    std::uint64_t target = end;
    while (target > limit) target = (target + 1) / 2;
    const std::size_t start = out.size();
    const auto chunk = static_cast<std::size_t>(target - start);
    out.reserve(static_cast<std::size_t>(target));
    out.resize(static_cast<std::size_t>(target));
    input.read(reinterpret_cast<char*>(out.data() + start), static_cast<std::streamsize>(chunk));
    const auto got = static_cast<std::size_t>(input.gcount());
    if (got != chunk) {
      out.resize(start + got);
      if (input.bad()) return capnp_error(CapnpErrorKind::SourceFailed, "input stream failed");
      return capnp_error(
          CapnpErrorKind::Truncated,
          "input ends after " + std::to_string(out.size()) + " bytes, inside the message");
    }
  }
  return {};
}

[[nodiscard]] Result<std::vector<std::uint8_t>> read_framed(std::istream& input) {
  std::vector<std::uint8_t> bytes;
  QP_RETURN_IF_ERROR(read_until(input, bytes, 8));
  QP_ASSIGN_OR_RETURN(const std::uint32_t count, segment_count(std::span(bytes).first<4>()));
  const std::uint64_t table = table_bytes(count);
  QP_RETURN_IF_ERROR(read_until(input, bytes, table));
  std::uint64_t words = 0;
  for (std::uint32_t i = 0; i < count; ++i) words += segment_words(bytes.data(), i);
  QP_RETURN_IF_ERROR(read_until(input, bytes, table + words * kBytesPerWord));
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_message_bytes(std::istream& input) {
  try {
    return read_framed(input);
  } catch (const std::exception& e) {
    // A stream with exceptions enabled reports its failure by throwing.
    return capnp_error(CapnpErrorKind::SourceFailed,
                       std::string("input stream failed: ") + e.what());
  }
}

}  // namespace quarn_package::detail::wire

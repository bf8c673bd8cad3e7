/*
 * Gives libcapnp's side of each comparison. capnp_write fills a MallocMessageBuilder through the
 * oracle conversion and lays its segments out by hand in the standard stream framing. capnp_read
 * reinterprets a byte span as words for a FlatArrayMessageReader and converts the root back into
 * records.
 */
#include "capnp_peer.hpp"

#include <capnp/message.h>
#include <capnp/serialize.h>

#include <limits>

#include "convert.hpp"

namespace quarn_bench {
namespace {

namespace cs = quarn_package::capnp_schema;

// The stream framing written straight into a vector reserved at its final size.
std::vector<std::uint8_t> flatten(kj::ArrayPtr<const kj::ArrayPtr<const capnp::word>> segments) {
  std::vector<std::uint8_t> out;
  out.reserve(capnp::computeSerializedSizeInWords(segments) * sizeof(capnp::word));
  auto put32 = [&out](std::uint32_t v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
  };
  // The header holds the segment count minus one, then each segment's size in words, padded to a
  // whole word. Two segments give 4+8 = 12 bytes, padded to 16; one segment gives 8, with no
  // padding.
  put32(static_cast<std::uint32_t>(segments.size() - 1));
  for (const auto& segment : segments) put32(static_cast<std::uint32_t>(segment.size()));
  if (segments.size() % 2 == 0) put32(0);
  for (const auto& segment : segments) {
    const auto bytes = segment.asBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> capnp_write(const quarn_package::Application& app) {
  capnp::MallocMessageBuilder message;
  quarn_package::oracle::fill(message.initRoot<cs::Application>(), app);
  return flatten(message.getSegmentsForOutput());
}

quarn_package::Application capnp_read(std::span<const std::uint8_t> message) {
  capnp::ReaderOptions options;
  // Lifting the traversal limit stops libcapnp from refusing large messages at its default word
  // budget.
  options.traversalLimitInWords = std::numeric_limits<std::uint64_t>::max();
  const kj::ArrayPtr<const capnp::word> words(reinterpret_cast<const capnp::word*>(message.data()),
                                              message.size() / sizeof(capnp::word));
  capnp::FlatArrayMessageReader reader(words, options);
  return quarn_package::oracle::to_record(reader.getRoot<cs::Application>());
}

}  // namespace quarn_bench

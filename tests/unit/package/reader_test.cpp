// The package reader: round trips, its events, and the inputs it must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <tuple>

#include "package/schema.hpp"
#include "support/examples.hpp"
#include "support/log_capture.hpp"
#include "support/words.hpp"
#include "support/written.hpp"
#include "wire/builder.hpp"

namespace quarn_package {
namespace {

namespace schema = detail::schema;
using testing::FramedMessage;

using testing::written;

// Reads the kind from the Capnp alternative of the error's detail variant; `std::get` throws
// `std::bad_variant_access` for any other alternative, so call it only where a Capnp error is
// expected.
CapnpErrorKind capnp_kind(const PackageError& e) {
  return std::get<PackageError::Capnp>(e.detail()).kind;
}

// A message with the package header and whatever `more` adds to the root.
template <class More>
std::vector<std::uint8_t> header_package(More&& more) {
  // Builds a one-message package whose root holds schema version 5, target "quarn7" and the tile
  // memory base and size. `more` runs last, so it can add fields or overwrite these ones. A failed
  // build records a test failure but still returns whatever bytes were built.
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(detail::wire::build_message(bytes, schema::Application::size, [&](auto root) {
    root.set(schema::Application::schema_version, 5u);
    root.set_text(schema::Application::target, "quarn7");
    root.set(schema::Application::tile_memory_base, kTileMemoryBase);
    root.set(schema::Application::tile_memory_size, kTileMemorySize);
    more(root);
  }));
  return bytes;
}

TEST(PackageReader, FullApplicationRoundTripsAndReportsItsEvents) {
  // The read must give back an application equal to the written one. It must also log exactly two
  // events: a start event with no fields, then a completion event carrying the tile count and
  // compiler version.
  const Application app = testing::full_application();
  const auto bytes = written(app);
  // The capture begins after `written`, so the writer's two events are not counted among the two
  // asserted here.
  testing::LogCapture log;
  const auto back = Application::read(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, app);
  const auto events = log.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "reading application package");
  EXPECT_TRUE(events[0].fields.empty());
  EXPECT_EQ(events[1].message, "application package read");
  EXPECT_EQ(events[1].number("tiles"), 1u);
  EXPECT_EQ(events[1].text("compiler"), "0.1.0");
  // Tile 0's image is expected as its four data bytes followed by four zero bytes.
  EXPECT_EQ(back->tile_image(0), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(PackageReader, ReadsUnalignedInputAndIgnoresTrailingBytes) {
  const auto bytes = written(testing::full_application());
  // One byte in front puts the message off its word alignment; the bytes after it are not
  // part of it.
  const std::vector<std::uint8_t> trailing{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1};
  // Layout: one 0xEE filler byte, then the message, then `trailing`.
  std::vector<std::uint8_t> shifted(1 + bytes.size() + trailing.size(), 0xEE);
  const auto after_message = std::ranges::copy(bytes, shifted.begin() + 1).out;
  std::ranges::copy(trailing, after_message);
  // `subspan(1)` drops the filler but keeps the trailing bytes. The reader must therefore take the
  // message's length from its own framing, not from the span, and must cope with words that are
  // not 8-byte aligned.
  const auto back = Application::read(std::span(shifted).subspan(1));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, testing::full_application());
}

TEST(PackageReader, StreamReadConsumesExactlyOneMessage) {
  Application second = testing::minimal_application();
  second.compiler_version = "9.9";
  // Two messages and then "tail" share one stream. Each read must consume exactly its own
  // message's bytes. If it read further, the second read or the final extraction of "tail" would
  // fail.
  std::stringstream stream;
  ASSERT_TRUE(testing::full_application().write(stream));
  ASSERT_TRUE(second.write(stream));
  stream << "tail";
  EXPECT_EQ(Application::read(stream), testing::full_application());
  EXPECT_EQ(Application::read(stream), second);
  std::string rest;
  stream >> rest;
  EXPECT_EQ(rest, "tail");
}

TEST(PackageReader, EmptyInputAndEveryStrictPrefixAreCapnpErrors) {
  const auto bytes = written(testing::full_application());
  // `n` runs from 0, the empty input, to one byte short of the whole message. Every truncation,
  // read from a span and from a stream alike, must fail with a Capnp error, never succeed.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    const auto result = Application::read(std::span(bytes).first(n));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), PackageError::Kind::Capnp);
    std::istringstream stream(std::string(bytes.begin(), bytes.begin() + n));
    const auto streamed = Application::read(stream);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().kind(), PackageError::Kind::Capnp);
  }
}

TEST(PackageReader, NullRootIsAnIncompatibleHeader) {
  auto bytes = written(testing::full_application());
  // Bytes 8..15 are the first word after the 8-byte framing of a one-segment message. A null root
  // is reported as a header problem, not a Capnp error.
  std::memset(bytes.data() + 8, 0, 8);  // the root pointer
  EXPECT_EQ(Application::read(bytes).error(), PackageError::invalid("incompatible package header"));
}

TEST(PackageReader, HeaderOnlyPackageFailsValidationAfterOneEvent) {
  // The header alone passes the header check but fails validation. Only the start event appears,
  // so the completion event is logged only after validation succeeds.
  const auto bytes = header_package([](auto) {});
  testing::LogCapture log;
  EXPECT_EQ(Application::read(bytes).error(), PackageError::invalid("application has no tiles"));
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].message, "reading application package");
}

TEST(PackageReader, WrongHeaderIsRefusedBeforeABrokenTargetIsLookedAt) {
  auto bytes = written(testing::minimal_application());
  const FramedMessage m(bytes);
  // The 8 framing bytes come first, then the root pointer word, so the root struct starts at byte
  // 16. Its two data words put pointer 0 at word 3 and pointer 1 at word 4.
  const std::size_t root = 8 + 8;        // first byte of the root struct
  const std::size_t target = 8 + 4 * 8;  // its pointer 1
  bytes[target] = 0xFC;                  // now points far outside the segment
  bytes[target + 1] = 0xFF;
  // With the correct version, the broken pointer is reached and fails as a Capnp error.
  EXPECT_EQ(Application::read(bytes).error().kind(), PackageError::Kind::Capnp);
  // Version 5 becomes 4. The header check now refuses the package before the broken target pointer
  // is followed, so the error changes to invalid header.
  bytes[root] = 4;  // schema version
  EXPECT_EQ(Application::read(bytes).error(), PackageError::invalid("incompatible package header"));
}

TEST(PackageReader, BadTextIsAUtf8Error) {
  Application app = testing::full_application();
  app.debug_symbols[0].name = "kernel";
  app.profile_tiles[0].steps[0].kernel = "kern";
  auto bytes = written(app);
  // Returns a copy in which the first occurrence of `from` is overwritten by `to`. Only
  // `to.size()` bytes are written, so any bytes of `from` beyond that stay in place.
  auto patch = [&bytes](std::string_view from, std::string_view to) {
    auto copy = bytes;
    auto at = std::search(copy.begin(), copy.end(), from.begin(), from.end());
    EXPECT_NE(at, copy.end());
    std::copy(to.begin(), to.end(), at);
    return copy;
  };
  // "kern" occurs only as the step's kernel text ("kernel" also holds it, first).
  const auto bad = Application::read(patch(std::string_view("kern\0", 5), "k\xFFrn"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), PackageError::utf8(1, 1));
  // "Operator" followed by 0xE2 0x82, then the remaining "ernel": a two-byte lead sequence broken
  // by 'e' gives offset 8 and length 2.
  const auto text = Application::read(patch("OperatorKernel", "Operator\xE2\x82"));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), PackageError::utf8(8, 2));
  // The lead byte 0xE2 is the text's last byte before the kept NUL. A sequence cut off by the end
  // of the text has no length, hence `nullopt`.
  const auto cut = Application::read(patch(std::string_view("reason\0", 7), "reaso\xE2"));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), PackageError::utf8(5, std::nullopt));
}

TEST(PackageReader, UnknownEnumerantsAreSchemaEnumErrors) {
  const auto bytes = written(testing::full_application());
  const FramedMessage m(bytes);
  // profile_tiles[0].steps[0], then its exchange_activities[0].
  const auto element = [&m](std::size_t segment, std::size_t word) {
    const auto list = m.follow(segment, word);
    return list.word + 1;  // single segment: element 0 follows the tag
  };
  // Root pointer 9, counting from pointer-section word 3, leads to the tile plans. The plan's
  // pointer 0 sits after its one data word, and the step's pointer 3 after its three data words.
  const std::size_t plan = element(0, 3 + 9);
  const std::size_t step = element(0, plan + 1);
  const std::size_t activity = element(0, step + 3 + 3);
  // Each case breaks one field on a fresh copy: byte 12 of the step gets 4, byte 0 of the activity
  // gets 3. The raw number must come back in the `schema_enum` error.
  for (auto [word, byte, value] : {std::tuple{step, 12, 4}, std::tuple{activity, 0, 3}}) {
    auto copy = bytes;
    copy[8 + word * 8 + byte] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(Application::read(copy).error(),
              PackageError::schema_enum(static_cast<std::uint16_t>(value)));
  }
}

TEST(PackageReader, AmplifyingListIsRefusedQuickly) {
  // A tiles list of 2^29 - 1 zero-sized elements in a message of a few words.
  auto bytes = header_package([](auto root) {
    // One element with no data or pointer words, so the list body occupies zero words.
    root.init_struct_list(schema::Application::tiles, {0, 0}, 1);
  });
  const FramedMessage m(bytes);
  const auto tag = m.follow(0, 3 + 2);
  // The tag now claims 536,870,911 zero-sized elements. They still fit the message's words, so
  // only a per-element read budget stops a reader from visiting each one.
  const std::uint64_t huge = testing::tag_word((1u << 29) - 1, 0, 0);
  std::memcpy(bytes.data() + 8 + tag.word * 8, &huge, 8);
  const auto result = Application::read(bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(capnp_kind(result.error()), CapnpErrorKind::ReadBudget);
}

TEST(PackageReader, LargeMessageReadsWithoutATraversalLimit) {
  // More than 8 Mi words (64 MiB) of segment data.
  Application app = testing::minimal_application();
  app.tiles.clear();
  // 110 tiles × 614,400 bytes = 67,584,000 bytes, more than the 67,108,864 bytes of 8 Mi words.
  // Each tile is filled with its own index, so swapped tiles would compare unequal.
  for (std::uint32_t t = 0; t < 110; ++t) {
    app.tiles.push_back(TileImage{
        .physical_tile = t,
        .segments = {Segment{kTileMemoryBase, 600 * 1024,
                             std::vector<std::uint8_t>(600 * 1024, static_cast<std::uint8_t>(t)),
                             0}}});
  }
  const auto bytes = written(app);
  ASSERT_GT(bytes.size(), std::size_t{8} << 23);
  const auto back = Application::read(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, app);
}

// A traversal limit tighter than the read budget, or a lower nesting limit, refuses a
// package every read takes under the default limits; the read from a stream and the view
// take the same limits with the same errors.
TEST(PackageReader, CallersLimitsApplyToEveryRead) {
  // By default there is no traversal limit, and nesting uses the library default.
  EXPECT_EQ(capnp_reader_options().traversal_limit_in_words, std::nullopt);
  EXPECT_EQ(capnp_reader_options().nesting_limit, kDefaultNestingLimit);
  const auto bytes = written(testing::full_application());
  // Reads through a span, a stream and a `PackageView` with the same options. It checks that all
  // three agree on success and on the error, and returns the span result.
  const auto read_all_ways = [&bytes](const ReaderOptions& options) {
    const Result<Application> read = Application::read(bytes, options);
    std::stringstream stream(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(Application::read(stream, options), read);
    const Result<PackageView> view = PackageView::open(bytes, options);
    EXPECT_EQ(view.has_value(), read.has_value());
    if (!read && !view) {
      EXPECT_EQ(view.error(), read.error());
    }
    return read;
  };
  EXPECT_EQ(read_all_ways(ReaderOptions{}), testing::full_application());
  // The 8 framing bytes are excluded; the rest is the one segment.
  const std::uint64_t words = (bytes.size() - 8) / 8;  // one segment
  EXPECT_EQ(read_all_ways({.traversal_limit_in_words = 2 * words}), testing::full_application());
  EXPECT_EQ(read_all_ways({.traversal_limit_in_words = 10}).error(),
            PackageError::capnp(CapnpErrorKind::ReadBudget,
                                "message visits more words than the traversal limit of 10 words "
                                "allows"));
  EXPECT_EQ(
      read_all_ways({.nesting_limit = 1}).error(),
      PackageError::capnp(CapnpErrorKind::NestingLimit, "message nests deeper than 1 pointers"));
  EXPECT_EQ(
      read_all_ways({.nesting_limit = 3}).error(),
      PackageError::capnp(CapnpErrorKind::NestingLimit, "message nests deeper than 3 pointers"));
  // A nesting limit of 4 passes where 3 fails, so 4 is exactly the full application's pointer
  // depth.
  EXPECT_EQ(read_all_ways({.nesting_limit = 4}), testing::full_application());  // its depth
}

}  // namespace
}  // namespace quarn_package

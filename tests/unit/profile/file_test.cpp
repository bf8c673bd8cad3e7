// Profile report files: round trips, the bytes of the worked report, the versions a
// reader accepts, and null pointers reading as defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/examples.hpp"
#include "support/words.hpp"
#include "support/written.hpp"

namespace quarn_package {
namespace {

using ::testing::ElementsAre;
using testing::FramedMessage;

using testing::written;

// Byte offset in `bytes` of word `word` of segment 0 (single-segment messages).
std::size_t at_word(std::size_t word) { return 8 + word * 8; }

// The worked report goes through the writer and back, then its bytes are checked by hand. The
// root's two data words hold the version byte 5 and the clock, whose little-endian bytes 00 2F 68
// 59 make 0x59682F00, that is 1,500,000,000.
TEST(ProfileFile, WorkedReportRoundTripsWithItsDocumentedBytes) {
  const ProfileReport report = testing::worked_report();
  const auto bytes = written(report);
  EXPECT_EQ(ProfileReport::read(bytes), report);

  const FramedMessage m(bytes);
  EXPECT_THAT(m.struct_data(0, 0), ElementsAre(0x05, 0, 0, 0, 0, 0, 0, 0,  // version, padding
                                               0x00, 0x2F, 0x68, 0x59, 0, 0, 0, 0));  // clock
  const auto tiles = m.follow(0, 3);  // root: pointer word, two data words, then tiles
  // `tiles.word` is the list's tag word, so the single tile's data word follows it.
  EXPECT_EQ(m.word(0, tiles.word), testing::tag_word(1, 1, 1));
  EXPECT_EQ(m.word(0, tiles.word + 1), 0x11u);  // physical_tile 17, padding
}

TEST(ProfileFile, EdgeReportsRoundTrip) {
  // Three edge cases: a zero clock with no tiles, tiles given explicitly as empty, and the largest
  // 64-bit clock with one tile set only by id next to an all-default tile.
  const ProfileReport cases[] = {
      {.clock_hz = 0},
      {.clock_hz = 1500000000, .tiles = {}},
      {.clock_hz = ~0ull, .tiles = {TileProfile{.physical_tile = 3}, TileProfile{}}},
  };
  // Each case is read back both from the `written` helper's bytes and from a stream filled by
  // `write`, so both writers and both readers must agree.
  for (const ProfileReport& report : cases) {
    SCOPED_TRACE(::testing::PrintToString(report));
    EXPECT_EQ(ProfileReport::read(written(report)), report);
    std::stringstream stream;
    ASSERT_TRUE(report.write(stream));
    EXPECT_EQ(ProfileReport::read(stream), report);
  }
}

TEST(ProfileFile, VersionsOneToFiveReadAlikeOthersAreRefused) {
  const ProfileReport report = testing::worked_report();
  auto bytes = written(report);
  // at_word(1) = 8 + 8 = 16. That is past the 8-byte segment table and the root pointer, at the
  // first byte of the root's first data word, which holds the version.
  const std::size_t version = at_word(1);
  // Only that byte changes, so every accepted version must give back the identical report.
  for (std::uint8_t v : {1, 2, 3, 4, 5}) {
    bytes[version] = v;
    EXPECT_EQ(ProfileReport::read(bytes), report) << int{v};
  }
  // A refusal names the number it read, so the message for 255 ends in "255".
  for (std::uint8_t v : {0, 6, 255}) {
    bytes[version] = v;
    EXPECT_EQ(ProfileReport::read(bytes).error(),
              PackageError::invalid("unsupported profile schema version " + std::to_string(v)));
  }
  // With the root pointer zeroed, the root reads as a default struct whose version is 0. A null
  // root is therefore refused by the version check, with the same message as version 0.
  std::memset(bytes.data() + at_word(0), 0, 8);  // null root
  EXPECT_EQ(ProfileReport::read(bytes).error(),
            PackageError::invalid("unsupported profile schema version 0"));
}

TEST(ProfileFile, TruncatedInputIsCapnpAndTrailingBytesAreIgnored) {
  auto bytes = written(testing::worked_report());
  // Cuts of 0 and 7 bytes end inside the 8-byte segment table, and 8 leaves only the table. The
  // half and all-but-one cuts end inside the segment. Every cut must fail with the Capnp kind.
  for (std::size_t n :
       {std::size_t{0}, std::size_t{7}, std::size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
    const auto result = ProfileReport::read(std::span(bytes).first(n));
    ASSERT_FALSE(result) << n;
    EXPECT_EQ(result.error().kind(), PackageError::Kind::Capnp) << n;
  }
  // Thirteen 0xAB bytes after the message are ignored, and the report read back is unchanged.
  bytes.insert(bytes.end(), 13, 0xAB);
  EXPECT_EQ(ProfileReport::read(bytes), testing::worked_report());
}

TEST(ProfileFile, NullPointersReadAsDefaults) {
  ProfileReport report = testing::worked_report();
  auto bytes = written(report);
  const FramedMessage m(bytes);
  const auto tiles = m.follow(0, 3);
  const std::size_t samples_pointer = tiles.word + 2;  // tile 0: one data word, then samples
  const auto samples = m.follow(0, samples_pointer);
  const std::size_t step_pointer = samples.word + 1 + 1;  // sample 0: one data word, then step

  // Each pointer is zeroed in its own copy of the unaltered bytes, while `expected` is built up
  // case by case; this still matches because clearing the samples also drops the step reset
  // before.
  auto null_step = bytes;
  std::memset(null_step.data() + at_word(step_pointer), 0, 8);
  ProfileReport expected = report;
  expected.tiles[0].samples[0].step = ProfileStep{};
  EXPECT_EQ(ProfileReport::read(null_step), expected);

  auto null_samples = bytes;
  std::memset(null_samples.data() + at_word(samples_pointer), 0, 8);
  expected.tiles[0].samples.clear();
  EXPECT_EQ(ProfileReport::read(null_samples), expected);

  auto null_tiles = bytes;
  // Word 3 is the root's tiles pointer; with it null, only the clock is left.
  std::memset(null_tiles.data() + at_word(3), 0, 8);
  EXPECT_EQ(ProfileReport::read(null_tiles), (ProfileReport{.clock_hz = report.clock_hz}));
}

TEST(ProfileFile, StepFaultsComeFromTheSharedStepDecoder) {
  ProfileReport report = testing::worked_report();
  // A trailing 0xC3 opens a two-byte UTF-8 sequence with nothing after it. The error reports
  // offset 4, the first byte after "gemm".
  report.tiles[0].samples[1].step.kernel = "gemm\xC3";
  EXPECT_EQ(ProfileReport::read(written(report)).error(), PackageError::utf8(4, std::nullopt));
  report = testing::worked_report();
  // A kind of 9 is written as its raw number and comes back as a schema_enum error carrying that
  // number.
  report.tiles[0].samples[3].step.kind = static_cast<ProfileStepKind>(9);
  EXPECT_EQ(ProfileReport::read(written(report)).error(), PackageError::schema_enum(9));
}

// The caller's limits apply to the reads from a span and a stream and to the view alike.
TEST(ProfileFile, CallersLimitsApplyToEveryRead) {
  const auto bytes = written(testing::worked_report());
  // Default options read the worked report. A traversal limit of 20 words or a nesting limit of 2
  // is too small for it, so both must fail.
  for (const auto& [options, ok] : {std::pair{ReaderOptions{}, true},
                                    std::pair{ReaderOptions{.traversal_limit_in_words = 20}, false},
                                    std::pair{ReaderOptions{.nesting_limit = 2}, false}}) {
    SCOPED_TRACE(ok);
    const Result<ProfileReport> read = ProfileReport::read(bytes, options);
    EXPECT_EQ(read.has_value(), ok);
    std::stringstream stream(std::string(bytes.begin(), bytes.end()));
    // The stream read must return the same Result as the span read, error included.
    EXPECT_EQ(ProfileReport::read(stream, options), read);
    const Result<ProfileView> view = ProfileView::open(bytes, options);
    ASSERT_EQ(view.has_value(), ok);
    // On failure the view must report exactly the reader's error.
    if (!ok) {
      EXPECT_EQ(view.error(), read.error());
    }
  }
}

}  // namespace
}  // namespace quarn_package

// Generated valid applications and reports survive writing and reading unchanged.
#include <gtest/gtest.h>

#include <sstream>

#include "package/decode.hpp"
#include "package/writer.hpp"
#include "support/every_field.hpp"
#include "support/generator.hpp"

namespace quarn_package {
namespace {

TEST(RoundTrip, GeneratedApplicationsReadBackEqual) {
  // Every generated application must validate and read back equal. Writing the read-back copy must
  // reproduce the same bytes, so the writer is deterministic and the reader keeps everything the
  // writer encodes.
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    const Application app = testing::Generator(seed).application();
    ASSERT_TRUE(app.validate()) << app.validate().error();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(app.write(bytes));
    const auto back = Application::read(bytes);
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(*back, app);
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(back->write(again));
    EXPECT_EQ(again, bytes);
    for (const TileImage& tile : app.tiles) {
      // Tile images are compared per physical tile, as derived from each application's segments.
      EXPECT_EQ(back->tile_image(tile.physical_tile), app.tile_image(tile.physical_tile));
    }
  }
}

TEST(RoundTrip, GeneratedMultiSegmentApplicationsReadBackEqual) {
  // Larger sizes than the default generator uses, written and read through a stream.
  const testing::GeneratorSizes sizes{
      .max_tiles = 6, .max_data_bytes = 9000, .extra_debug_symbols = 600};
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const Application app = testing::Generator(seed, sizes).application();
    std::stringstream stream;
    ASSERT_TRUE(app.write(stream));
    const auto back = Application::read(stream);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, app);
  }
}

TEST(RoundTrip, GeneratedReportsReadBackEqual) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const ProfileReport report = testing::Generator(seed).report();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(report.write(bytes));
    EXPECT_EQ(ProfileReport::read(bytes), report);
  }
}

// Every field of every record, each set to a value of its own, through the writer and the
// reader's traversal (without validation, which such records do not pass): a field that
// either forgets comes back at its default.
TEST(RoundTrip, EveryFieldSurvivesTheWriterAndTheReader) {
  // The encode, parse, root, header-check and decode steps are called one by one.
  // `Application::read` would validate, and a record with every field set does not pass
  // validation.
  const Application app = testing::every_field_set<Application>();
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(detail::encode_application(app, bytes));
  // Parsed with the default options, the same limits a plain read uses.
  const auto message = detail::wire::Message::parse(bytes, capnp_reader_options());
  ASSERT_TRUE(message) << message.error();
  const detail::wire::MessageReader m(*message);
  const auto root = m.root();
  ASSERT_TRUE(root) << root.error();
  ASSERT_TRUE(detail::check_header(m, *root));
  Application back;
  ASSERT_TRUE(detail::decode_application(m, *root, back));
  EXPECT_EQ(back, app);

  const ProfileReport report = testing::every_field_set<ProfileReport>();
  std::vector<std::uint8_t> report_bytes;
  ASSERT_TRUE(report.write(report_bytes));
  EXPECT_EQ(ProfileReport::read(report_bytes), report);
}

}  // namespace
}  // namespace quarn_package

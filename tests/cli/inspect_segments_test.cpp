// `quarn-pkg inspect --segments`: a segment table per tile; and columns that count
// characters, so names beyond ASCII keep the tables aligned.
#include "cli_runner.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::Application;
using quarn_package::testing::full_application;
using quarn_package::testing::segment;
using quarn_package::testing::tile;

// Adds nothing to CliTest; each test writes its package into the scratch folder with write_package
// and runs the tool with run.
class InspectSegmentsTest : public CliTest {};

// Tile 0 of the full application and tile 4 with three segments, one of them empty.
Application two_tiles() {
  Application app = full_application();
  // Tile 4 lists its segments out of address order (0x4d000 before 0x4c000), and the table keeps
  // that order; the first segment stores 300 zero bytes of a 4096-byte span with flags 0x80000001,
  // and the last covers no memory at all.
  app.tiles.push_back(tile(4, {segment(0x4d000, 0x1000, std::vector<std::uint8_t>(300), 0x80000001),
                               segment(0x4c000, 0x20, {1, 2}), segment(0x4c800, 0)}));
  return app;
}

// The end column is address plus memory size, as 0x4d000 + 0x1000 = 0x4e000, and each table sizes
// its own columns: flags is five wide for tile 0, to fit its heading, and ten wide for tile 4, to
// fit 0x80000001.
const std::string kSegmentTables =
    "\n"
    "Segments of tile 0 (1)\n"
    "  address      end  memory size  stored bytes  flags\n"
    "  0x4c000  0x4c008            8             4    0x5\n"
    "\n"
    "Segments of tile 4 (3)\n"
    "  address      end  memory size  stored bytes       flags\n"
    "  0x4d000  0x4e000         4096           300  0x80000001\n"
    "  0x4c000  0x4c020           32             2         0x0\n"
    "  0x4c800  0x4c800            0             0         0x0\n";

TEST_F(InspectSegmentsTest, ShowsEachTilesSegmentsAfterTheTiles) {
  write_package("two.qpkg", two_tiles());
  const Result plain = run({"inspect", "two.qpkg"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // The tables go in just before the newline that opens the blank line ahead of Bindings. The text
  // up to it ends in a newline, kSegmentTables starts with one and the remainder starts with one,
  // so each section keeps one blank line around it.
  const std::size_t after_tiles = plain.out.find("\nBindings");
  ASSERT_NE(after_tiles, std::string::npos) << plain.out;
  // --segments adds the tables and changes nothing else; --full shows them too.
  const std::string with_segments =
      plain.out.substr(0, after_tiles) + kSegmentTables + plain.out.substr(after_tiles);
  for (const char* option : {"--segments", "--full"}) {
    SCOPED_TRACE(option);
    const Result r = run({"inspect", "two.qpkg", option});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, with_segments);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(InspectSegmentsTest, SummarisesALongSegmentTableUnlessFull) {
  Application app = full_application();
  // Nineteen 16-byte segments, 0x100 apart and storing nothing, give tile 0 twenty. The summary
  // shows ten rows, tile 0's own and i = 1 to 9 ending at 0x4c900, then counts the other ten;
  // --full reaches i = 19 at 0x4c000 + 0x1300 = 0x4d300.
  for (std::uint32_t i = 1; i < 20; ++i)
    app.tiles[0].segments.push_back(segment(0x4c000 + 0x100 * i, 0x10));
  write_package("many.qpkg", app);
  const Result summary = run({"inspect", "many.qpkg", "--segments"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("Segments of tile 0 (20)\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("  0x4c900  0x4c910           16             0    0x0\n"
                             "  ... 10 more (--full shows all)\n"),
            std::string::npos)
      << summary.out;
  const Result full = run({"inspect", "many.qpkg", "--full"});
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_NE(full.out.find("  0x4d300  0x4d310           16             0    0x0\n"),
            std::string::npos)
      << full.out;
  EXPECT_EQ(full.out.find("more (--full shows all)"), std::string::npos);
}

TEST_F(InspectSegmentsTest, SegmentsAreATableViewNotJson) {
  write_package("two.qpkg", two_tiles());
  // Asking for both is a usage error: status 2, an empty stdout and one line on stderr naming the
  // conflict.
  const Result r = run({"inspect", "two.qpkg", "--segments", "--json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quarn-pkg: --json excludes --segments (see quarn-pkg inspect --help)\n");
}

// A terminal gives a character one column, an East Asian wide one two, a combining mark
// none (the reader refuses texts that are not UTF-8).
TEST_F(InspectSegmentsTest, ColumnsCountCharactersNotBytes) {
  Application app = full_application();
  // Widths count columns, not bytes. größe takes 5 columns from 7 bytes, 日本語 takes 6, cafe with
  // its combining accent takes 4 and añadido_€ takes 9. The name column is therefore 9 wide, and
  // kernel is followed by five spaces: 3 of padding and 2 between columns.
  const char* const names[] = {"größe", "日本語", "cafe\u0301", "añadido_€"};
  // The four symbols sit 4 bytes apart from 0x4c004, giving the rows 0x4c004 through 0x4c010.
  for (std::uint32_t i = 0; i < std::size(names); ++i)
    app.debug_symbols.push_back({.name = names[i], .address = 0x4c004 + 4 * i});
  // ñ takes one column under the four-wide heading, so three spaces of padding and two between
  // columns come before the right-aligned command.
  app.entry_points.push_back({.name = "ñ", .command = 1, .external_syncs = 0});
  write_package("names.qpkg", app);
  const Result r = run({"inspect", "names.qpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Debug symbols (5)\n"
                       "  name       address\n"
                       "  kernel     0x4c000\n"
                       "  größe      0x4c004\n"
                       "  日本語     0x4c008\n"
                       "  cafe\u0301       0x4c00c\n"
                       "  añadido_€  0x4c010\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Entry points (1)\n"
                       "  name  command  external syncs\n"
                       "  ñ           1               0\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace quarn_pkg_test

// `quarn-pkg diff` on packages whose lists differ in order or membership, and on segment
// data: keyed elements are matched by their key, so an added element is one line, and
// data differences are a few address ranges however many bytes differ.
#include <nlohmann/json.hpp>

#include "cli_runner.hpp"
#include "json_schema.hpp"
#include "support/examples.hpp"

namespace quarn_pkg_test {
namespace {

using quarn_package::Application;
using quarn_package::Binding;
using quarn_package::HostCall;
using quarn_package::testing::full_application;
using quarn_package::testing::segment;
using quarn_package::testing::tile;

// Three tiles (0, 1, 2), two inputs and a 4 KiB segment on tile 2 at 0x4d000.
Application three_tiles() {
  // The result holds tiles 0, 1 and 2, with full_application supplying tile 0 and the two later
  // tiles both placing a segment at 0x4c000. Tests find the data segment as tile 2's segments[1]
  // and "second" as inputs[1].
  Application app = full_application();
  app.tiles.push_back(tile(1, {segment(0x4c000, 16, {9, 9})}));
  std::vector<std::uint8_t> data(4096);
  // Each byte is its index truncated to 8 bits, so the 4096 bytes run 0..255 sixteen times;
  // flipping bit 7 of every byte therefore changes all of them.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  app.tiles.push_back(tile(2, {segment(0x4c000, 8), segment(0x4d000, 0x2000, data, 3)}));
  for (const char* name : {"first", "second"})
    app.inputs.push_back(Binding{.name = name, .dtype = "u8", .shape = {4}, .slices = {}});
  return app;
}

struct Case {
  std::string name;
  // Applied after the copy, so it is the only thing that sets b.qpkg apart from a.qpkg.
  void (*change)(Application&);                      // to b.qpkg only
  std::string lines;                                 // before the summary line
  // Set explicitly where a line of output is a note, such as "compared by position", which the
  // summary does not count.
  int counted = -1;                                  // differences in the summary; -1: one per line
  // Applied to the shared base before the copy, so both packages carry it; used to put a repeated
  // key into a.qpkg.
  void (*both)(Application&) = [](Application&) {};  // to both packages, first
};

// check relies on the base for run and write_package, and the JSON test uses it for violations_of.
class DiffMatchingTest : public SchemaTest {
 protected:
  // Runs diff of three_tiles() against the changed copy and checks the whole output.
  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    Application base = three_tiles();
    // Must come before the copy below, or only a.qpkg would get the change.
    c.both(base);
    write_package("a.qpkg", base);
    Application changed = base;
    c.change(changed);
    write_package("b.qpkg", changed);
    const Result r = run({"diff", "a.qpkg", "b.qpkg"});
    // Every case here changes something, so status 1 ("differ") is expected; 0 would mean the tool
    // saw them as identical.
    EXPECT_EQ(r.status, 1);
    // For example "a binding renamed" expects two lines and so two differences, while "repeated in
    // b" has two lines but counts 1.
    const auto n = c.counted >= 0 ? c.counted : std::count(c.lines.begin(), c.lines.end(), '\n');
    EXPECT_EQ(r.out, c.lines + "a.qpkg and b.qpkg differ: " + std::to_string(n) +
                         (n == 1 ? " difference\n" : " differences\n"));
    EXPECT_EQ(r.err, "");
  }
};

TEST_F(DiffMatchingTest, MatchesKeyedElementsByTheirKey) {
  const Case cases[] = {
      // The order of tiles means nothing to a loader, but the packages are not identical.
      {"reordered tiles", [](Application& a) { std::swap(a.tiles[0], a.tiles[2]); },
       "tiles: in another order (matched by physical_tile)\n"},
      {"reordered tiles, one changed",
       [](Application& a) {
         // After the swap, index 0 holds tile 1, so the changed command_address must be reported
         // under physical_tile=1: this shows the match goes by key, not by position.
         std::swap(a.tiles[0], a.tiles[1]);
         a.tiles[0].command_address = 0x4c008;
       },
       "tiles: in another order (matched by physical_tile)\n"
       "tiles[physical_tile=1].command_address: 0x0 != 0x4c008\n"},
      {"a tile inserted first",
       [](Application& a) { a.tiles.insert(a.tiles.begin(), tile(7, {segment(0x4c000, 4)})); },
       "tiles[physical_tile=7]: only in b.qpkg\n"},
      {"a tile removed", [](Application& a) { a.tiles.erase(a.tiles.begin() + 1); },
       "tiles[physical_tile=1]: only in a.qpkg\n"},
      {"a binding inserted first",
       [](Application& a) {
         // name is the key of a binding, which is also why the rename below shows as one removal
         // plus one addition.
         a.inputs.insert(a.inputs.begin(), Binding{.name = "zero", .dtype = "u8", .shape = {1}});
       },
       "inputs[name=\"zero\"]: only in b.qpkg\n"},
      {"a binding renamed", [](Application& a) { a.inputs[1].name = "2nd"; },
       "inputs[name=\"second\"]: only in a.qpkg\ninputs[name=\"2nd\"]: only in b.qpkg\n"},
      {"a segment moved", [](Application& a) { a.tiles[2].segments[0].address = 0x4c800; },
       "tiles[physical_tile=2].segments[address=0x4c000]: only in a.qpkg\n"
       "tiles[physical_tile=2].segments[address=0x4c800]: only in b.qpkg\n"},
      {"a host call added",
       [](Application& a) {
         // A copy of the existing call with a new name, so the only difference is the new key.
         HostCall call = a.host_exchange.calls[0];
         call.name = "another";
         a.host_exchange.calls.insert(a.host_exchange.calls.begin(), call);
       },
       "host_exchange.calls[name=\"another\"]: only in b.qpkg\n"},
      {"a plan moved to another tile", [](Application& a) { a.profile_tiles[0].physical_tile = 1; },
       "profile_tiles[physical_tile=0]: only in a.qpkg\n"
       "profile_tiles[physical_tile=1]: only in b.qpkg\n"},
      // Without a key, a list is compared by position.
      {"a debug symbol added first",
       [](Application& a) {
         // debug_symbols has no key, so the inserted element is compared against
         // full_application's {"kernel", 0x4c000} at index 0, and the shifted "kernel" at index 1
         // only shows up in the length line.
         a.debug_symbols.insert(a.debug_symbols.begin(), {"start", 0x4c001});
       },
       "debug_symbols[0].name: \"kernel\" != \"start\"\n"
       "debug_symbols[0].address: 0x4c000 != 0x4c001\n"
       "debug_symbols: 1 element != 2 elements\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(DiffMatchingTest, ComparesByPositionWhereAKeyRepeats) {
  // The note names the side where the key repeats, and is not counted as a difference.
  const Case cases[] = {
      {"repeated in b",
       [](Application& a) {
         // The copy repeats the name "batched" in b.qpkg; the phases change on the copy is not
         // reported, since a.qpkg has no second call to compare it with, only the length.
         a.host_exchange.calls.push_back(a.host_exchange.calls[0]);
         a.host_exchange.calls[1].phases = 5;
       },
       "host_exchange.calls: name=\"batched\" is not unique in b.qpkg, so the elements are "
       "compared by position\n"
       "host_exchange.calls: 1 element != 2 elements\n",
       1},
      {"repeated in both, the second changed",
       [](Application& a) { a.host_exchange.calls[1].phases = 6; },
       "host_exchange.calls: name=\"batched\" is not unique in a.qpkg, so the elements are "
       "compared by position\n"
       "host_exchange.calls[1].phases: 4 != 6\n",
       1, [](Application& a) { a.host_exchange.calls.push_back(a.host_exchange.calls[0]); }},
      // An empty segment may share its address with another; by position, the data of a
      // moved segment is said in offsets.
      {"a segment address repeated",
       [](Application& a) {
         // The base now has an empty segment at 0x4c000 ahead of tile 1's existing one at the same
         // address, so segments[1] is this existing segment; by position its address differs, so
         // its data is given as offsets rather than addresses.
         a.tiles[1].segments[1].address = 0x4c800;
         // The 9 at offset 1 becomes 0, the one byte that differs.
         a.tiles[1].segments[1].data[1] = 0;
       },
       "tiles[physical_tile=1].segments: address=0x4c000 is not unique in a.qpkg, so the "
       "elements are compared by position\n"
       "tiles[physical_tile=1].segments[1].address: 0x4c000 != 0x4c800\n"
       "tiles[physical_tile=1].segments[1].data: offsets 0x1..0x2: 1 byte differs\n",
       2,
       [](Application& a) {
         a.tiles[1].segments.insert(a.tiles[1].segments.begin(), segment(0x4c000, 0));
       }},
  };
  for (const Case& c : cases) check(c);
}

// Tile 2's segment at 0x4d000, of 4096 bytes.
std::vector<std::uint8_t>& data(Application& a) { return a.tiles[2].segments[1].data; }

TEST_F(DiffMatchingTest, GivesDataDifferencesAsAFewAddressRanges) {
  // Data ranges are half-open: one byte at 0x10 reads "0x4d010..0x4d011".
  const std::string at = "tiles[physical_tile=2].segments[address=0x4d000].data: ";
  const Case cases[] = {
      {"one byte", [](Application& a) { data(a)[0x10] ^= 1; },
       at + "0x4d010..0x4d011: 1 byte differs\n"},
      {"two runs far apart",
       [](Application& a) {
         // Adjacent bytes 0x10 and 0x11 form one range ending at 0x4d012; 0x800 is far enough away
         // to stay a separate line.
         data(a)[0x10] ^= 1;
         data(a)[0x11] ^= 1;
         data(a)[0x800] ^= 1;
       },
       at + "0x4d010..0x4d012: 2 bytes differ\n" + at + "0x4d800..0x4d801: 1 byte differs\n"},
      {"runs a few bytes apart are one range",
       [](Application& a) {
         // Every fourth byte from 0x100 to 0x1fc changes, 0x100 / 4 = 64 bytes; the three equal
         // bytes between them are joined into one range ending just after 0x1fc, but they are not
         // counted.
         for (std::size_t i = 0x100; i < 0x200; i += 4) data(a)[i] ^= 0xff;
       },
       at + "0x4d100..0x4d1fd: 64 bytes differ\n"},
      // 100 ranges at first; the gap that joins them grows until a few lines remain.
      {"scattered bytes",
       [](Application& a) {
         // Indices 0, 40, ..., 3960 change, 100 bytes; the last is 3960 = 0xf78, so the single
         // range ends at 0x4df79.
         for (std::size_t i = 0; i < 4000; i += 40) data(a)[i] ^= 0xff;
       },
       at + "0x4d000..0x4df79: 100 bytes differ\n"},
      {"every byte",
       [](Application& a) {
         for (auto& byte : data(a)) byte ^= 0x80;
       },
       at + "0x4d000..0x4e000: 4096 bytes differ\n"},
      {"shorter, and changed",
       [](Application& a) {
         // The common first 100 bytes are compared, where only index 99 differs (99 becomes 0),
         // and then the lengths give a second line.
         data(a).resize(100);
         data(a)[99] = 0;
       },
       at + "0x4d063..0x4d064: 1 byte differs\n" + at + "4096 bytes != 100 bytes\n"},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(DiffMatchingTest, JsonFollowsItsSchema) {
  QUARN_PKG_NEED_SCHEMA_CHECKER();
  // Each change to b is meant to bring out a different kind of difference, so that the JSON output
  // covers most of the kinds the schema lists.
  Application b = three_tiles();
  // Swapping tiles 0 and 1 leaves tile 2 at index 2, which the data changes below rely on.
  std::swap(b.tiles[0], b.tiles[1]);
  b.tiles.push_back(tile(9, {segment(0x4c000, 4)}));
  b.tiles[2].segments[1].data[7] = 0;
  b.tiles[2].segments[1].data.pop_back();
  b.inputs.erase(b.inputs.begin());
  // A repeated call name gives both a "by-position" note and a "length" difference.
  b.host_exchange.calls.push_back(b.host_exchange.calls[0]);
  b.compiler_version = "0.2.0";
  b.profile_tiles[0].steps[0].kind = quarn_package::ProfileStepKind::Idle;
  write_package("a.qpkg", three_tiles());
  write_package("b.qpkg", b);
  // One trailing zero byte leaves every field equal but the bytes different, the "encoding" kind.
  std::vector<std::uint8_t> longer = package_bytes(three_tiles());
  longer.push_back(0);
  write_bytes(path("longer.qpkg"), longer);

  struct Run {
    std::string b;
    int status;
    std::vector<std::string> kinds;
  };
  const Run runs[] = {
      {"b.qpkg",
       1,
       {"value", "order", "bytes", "length", "only-in", "only-in", "by-position", "length",
        "value"}},
      {"a.qpkg", 0, {}},
      {"longer.qpkg", 1, {"encoding"}},
  };
  for (const Run& run_case : runs) {
    SCOPED_TRACE(run_case.b);
    const Result r = run({"diff", "a.qpkg", run_case.b, "--json"});
    EXPECT_EQ(r.status, run_case.status) << r.err;
    // An empty string means the output met the "diff" schema.
    EXPECT_EQ(violations_of(r.out, "diff"), "");
    const auto document = nlohmann::json::parse(r.out);
    // The equal flag must agree with the exit status: true only for status 0.
    EXPECT_EQ(document["equal"], run_case.status == 0);
    std::vector<std::string> kinds;
    for (const auto& d : document["differences"]) kinds.push_back(d["kind"]);
    EXPECT_EQ(kinds, run_case.kinds) << r.out;
  }
}

}  // namespace
}  // namespace quarn_pkg_test

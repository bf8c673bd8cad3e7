// The table view of `inspect`.
#include "common/text_format.hpp"
#include "common/text_table.hpp"
#include "package/facts.hpp"
#include "package/inspect.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

using Align = Table::Align;
constexpr Align L = Align::Left;
constexpr Align R = Align::Right;

// Rows a table shows without --full; a table only a little longer is shown whole.
constexpr std::size_t kSummaryRows = 10;
// Tables of 11 or 12 rows are shown whole; a table of 13 or more rows shows its first kSummaryRows
// rows unless full is set.
constexpr std::size_t kSummaryMaxWhole = 12;

// The title carries the row count, and an empty table prints ": none" on the title line with no
// rows.
void print_section(std::ostream& os, const std::string& title, const Table& table, bool full,
                   const std::string& indent = "  ") {
  os << '\n' << title << " (" << table.size() << ")";
  if (table.size() == 0) {
    os << ": none\n";
    return;
  }
  os << '\n';
  // For example, 12 rows print all 12, while 40 rows print 10 unless full is set.
  const std::size_t limit = full || table.size() <= kSummaryMaxWhole ? table.size() : kSummaryRows;
  // Table::print returns how many rows it left out; any left out are reported with a pointer to
  // --full.
  if (const std::size_t hidden = table.print(os, indent, limit); hidden > 0)
    os << indent << "... " << hidden << " more (--full shows all)\n";
}

void print_header(std::ostream& os, const std::string& file, std::uint64_t file_bytes,
                  const qp::PackageView& package, const PackageFacts& facts) {
  os << file << ": application package, " << file_bytes << " bytes\n";
  // Two untitled left-aligned columns make a label and value list, printed whole regardless of
  // --full.
  Table header({{"", L}, {"", L}});
  header.add_row({"compiler version", std::string(package.compiler_version())});
  header.add_row({"tiles", std::to_string(package.tiles().size())});
  header.add_row({"segment bytes", std::to_string(facts.segment_memory_bytes) +
                                       " in tile memory, " +
                                       std::to_string(facts.segment_data_bytes) + " stored"});
  header.add_row({"tile memory", hex(qp::kTileMemoryBase) + ".." + hex(qp::kTileMemoryEnd) + " (" +
                                     std::to_string(qp::kTileMemorySize) + " bytes)"});
  header.print(os, "  ", header.size());
}

// One row per tile from the facts; a tile without segments shows "-" as its load base.
Table tile_table(const PackageFacts& facts) {
  Table t({{"tile"}, {"load base"}, {"image bytes"}, {"segments"}, {"entry point"}});
  for (const TileFacts& tile : facts.tiles)
    t.add_row({std::to_string(tile.physical_tile), tile.load_base ? hex(*tile.load_base) : "-",
               std::to_string(tile.image_bytes), std::to_string(tile.segment_count),
               hex(tile.entry_point)});
  return t;
}

// Binding rows follow the facts' order of inputs, then outputs, then weights, with size taken from
// binding_size.
Table binding_table(const PackageFacts& facts) {
  Table t({{"kind", L}, {"name", L}, {"dtype", L}, {"shape", L}, {"slices"}, {"size"}});
  for (const BindingFacts& b : facts.bindings)
    t.add_row({b.kind, std::string(b.binding.name()), std::string(b.binding.dtype()),
               bracketed(b.binding.shape().to_vector()), std::to_string(b.binding.slices().size()),
               std::to_string(b.size)});
  return t;
}

// Like `readelf -l`: where each segment lies, how much of it the package stores (the rest
// is zero-filled) and its attribute bits.
void print_segments(std::ostream& os, const qp::PackageView& package, bool full) {
  // Each tile gets its own titled section, so a tile without segments still prints a "none" line.
  for (const qp::TileImageView& tile : package.tiles()) {
    // The end column is summed as std::uint64_t, so address plus memory_size is not cut to the
    // address's own width.
    Table t({{"address"}, {"end"}, {"memory size"}, {"stored bytes"}, {"flags"}});
    for (const qp::SegmentView& s : tile.segments())
      t.add_row({hex(s.address()), hex(std::uint64_t{s.address()} + s.memory_size()),
                 std::to_string(s.memory_size()), std::to_string(s.data().size()), hex(s.flags())});
    print_section(os, "Segments of tile " + std::to_string(tile.physical_tile()), t, full);
  }
}

// The nested sections use a deeper indent, so pages and calls sit under the host exchange heading.
void print_host_exchange(std::ostream& os, const qp::HostExchangeView& h, bool full) {
  os << "\nHost exchange\n";
  os << "  command word  page " << h.command_page() << " offset " << h.command_offset()
     << "; startup mark " << h.startup_mark() << '\n';
  os << "  attach order  " << comma_list(h.attach_order().to_vector()) << '\n';
  Table pages({{"index"}, {"size"}});
  for (const qp::HostPageView& p : h.pages())
    pages.add_row({std::to_string(p.index()), std::to_string(p.size())});
  print_section(os, "  Pages", pages, full, "    ");
  Table calls({{"name", L},
               {"command"},
               {"phases"},
               {"invocations"},
               {"inputs"},
               {"input batches"},
               {"outputs"},
               {"output batches"}});
  // Each call shows the counts of its inputs, outputs and batch end lists rather than the lists
  // themselves.
  for (const qp::HostCallView& c : h.calls())
    calls.add_row({std::string(c.name()), std::to_string(c.command()), std::to_string(c.phases()),
                   std::to_string(c.invocations()), std::to_string(c.inputs().size()),
                   std::to_string(c.input_batch_ends().size()), std::to_string(c.outputs().size()),
                   std::to_string(c.output_batch_ends().size())});
  print_section(os, "  Calls", calls, full, "    ");
}

// The remaining record lists print as separate sections in this fixed order, each using --full the
// same way.
void print_records(std::ostream& os, const qp::PackageView& package, bool full) {
  Table entries({{"name", L}, {"command"}, {"external syncs"}});
  for (const qp::EntryPointView& e : package.entry_points())
    entries.add_row(
        {std::string(e.name()), std::to_string(e.command()), std::to_string(e.external_syncs())});
  print_section(os, "Entry points", entries, full);

  Table writes({{"offset"}, {"value"}});
  for (const qp::DeviceConfigWriteView& w : package.device_config_writes())
    writes.add_row({hex(w.offset()), hex(w.value())});
  print_section(os, "Configuration writes", writes, full);

  Table plans({{"tile"}, {"steps"}});
  for (const qp::TileProfilePlanView& p : package.profile_tiles())
    plans.add_row({std::to_string(p.physical_tile()), std::to_string(p.steps().size())});
  print_section(os, "Profile plans", plans, full);

  Table symbols({{"name", L}, {"address"}});
  for (const qp::DebugSymbolView& s : package.debug_symbols())
    symbols.add_row({std::string(s.name()), hex(s.address())});
  print_section(os, "Debug symbols", symbols, full);

  Table regions({{"tile"}, {"address"}, {"size"}, {"name", L}});
  for (const qp::DebugRegionView& r : package.debug_regions())
    regions.add_row({r.physical_tile() == qp::kNoTile ? "none" : std::to_string(r.physical_tile()),
                     hex(r.address()), std::to_string(r.size()), std::string(r.name())});
  print_section(os, "Debug regions", regions, full);
}

}  // namespace

void print_inspect(std::ostream& os, const std::string& file, std::uint64_t file_bytes,
                   const qp::PackageView& package, InspectLayout layout) {
  // The facts are computed once and shared by the header, tile and binding tables.
  const PackageFacts facts = package_facts(package);
  print_header(os, file, file_bytes, package, facts);
  print_section(os, "Tiles", tile_table(facts), layout.full);
  // Segment tables print only when asked for, between the tiles and the bindings.
  if (layout.segments) print_segments(os, package, layout.full);
  print_section(os, "Bindings", binding_table(facts), layout.full);
  print_host_exchange(os, package.host_exchange(), layout.full);
  print_records(os, package, layout.full);
}

}  // namespace quarn_pkg

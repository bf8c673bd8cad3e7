/*
 * Holds one timed body per benchmark operation, each repeating a whole job per iteration: allocate
 * the output, fill it, free it, mostly after handing freed pages back to the system untimed.
 * register_benchmarks pairs every Op with a body bound to the workload, or to a byte span, and add
 * registers each one under "<workload>/<operation>". add sets bytes processed from op_bytes, so
 * the console shows throughput. A failed result stops its run through ok and SkipWithError instead
 * of being timed. op_name and op_bytes also give the summary its run names and byte counts.
 */
#include "benchmarks.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "capnp_peer.hpp"

namespace quarn_bench {
namespace {

using quarn_package::Application;
using quarn_package::ProfileReport;

// Gives every page freed so far back to the system, untimed, so that the iteration that
// follows allocates as a process that has just started does: fresh pages that fault in.
// Without it, glibc would hand a later benchmark the pages an earlier one freed.
void start_fresh(benchmark::State& state) {
  // Pausing keeps the cost of malloc_trim out of the measured time; with argument 0 it keeps no
  // padding at the top of the heap.
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

// Stops the run with a message instead of timing a failure.
template <class R>
bool ok(benchmark::State& state, const R& result) {
  // The result is tested as a bool, and error() is read only once that test has failed.
  if (result) return true;
  state.SkipWithError(result.error().message().c_str());
  return false;
}

void package_write(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    std::vector<std::uint8_t> out;
    // Reserving the stored package's size means a write of the same size fills one allocation and
    // never grows it.
    out.reserve(w.package.size());
    // break ends the state loop after the error is recorded; runs that carry an error are dropped
    // from the summary's times.
    if (!ok(state, w.app.write(out))) break;
    // DoNotOptimize on the pointer keeps the compiler from discarding the write as unused.
    benchmark::DoNotOptimize(out.data());
  }
}

void package_read(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    auto app = Application::read(w.package);
    if (!ok(state, app)) break;
    benchmark::DoNotOptimize(app->tiles.data());
  }
}

void package_open(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    auto view = quarn_package::PackageView::open(w.package);
    if (!ok(state, view)) break;
    benchmark::DoNotOptimize(&*view);
  }
}

// Unlike most bodies, this one does not trim first: it times validate alone on the application
// built once, in w.app.
void validate(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    if (!ok(state, w.app.validate())) break;
  }
}

// Every image is kept until all are built, so each one is built in fresh memory: freeing
// one before building the next would hand the next the same pages, or not, depending on
// what the allocator holds from earlier benchmarks.
void tile_images(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    std::vector<std::vector<std::uint8_t>> images;
    // Reserving one slot per tile keeps the outer vector from reallocating and moving images while
    // they are collected.
    images.reserve(w.app.tiles.size());
    for (const auto& tile : w.app.tiles) {
      auto image = w.app.tile_image(tile.physical_tile);
      // return leaves both the tile loop and the state loop at once, after the error has been
      // recorded.
      if (!ok(state, image)) return;
      images.push_back(std::move(*image));
    }
    benchmark::DoNotOptimize(images.data());
  }
}

// Images kept until all are built, as in tile_images.
void read_images(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    auto app = Application::read(w.package);
    if (!ok(state, app)) break;
    std::vector<std::vector<std::uint8_t>> images;
    images.reserve(app->tiles.size());
    for (const auto& tile : app->tiles) {
      auto image = app->tile_image(tile.physical_tile);
      if (!ok(state, image)) return;
      images.push_back(std::move(*image));
    }
    benchmark::DoNotOptimize(images.data());
  }
}

// Every tile's image into its own stretch of one buffer, written once before timing.
void open_images_into(benchmark::State& state, const Workload& w) {
  // No start_fresh here: the destination has to stay resident across iterations, so only the open
  // and the copies into it are timed.
  std::vector<std::uint8_t> destination(w.image_bytes, 0xA5);
  for (auto _ : state) {
    auto view = quarn_package::PackageView::open(w.package);
    if (!ok(state, view)) break;
    // at walks the destination so that each tile gets the next image_sizes[i] bytes. For example,
    // sizes 100 and 200 give [0,100) and [100,300). image_sizes needs one entry per tile, and
    // their sum must fit in image_bytes.
    std::size_t at = 0;
    for (std::size_t i = 0; i < w.app.tiles.size(); ++i) {
      const auto place = std::span(destination).subspan(at, w.image_sizes[i]);
      if (!ok(state, view->tile_image_into(w.app.tiles[i].physical_tile, place))) return;
      at += place.size();
    }
    benchmark::DoNotOptimize(destination.data());
    // ClobberMemory makes the writes into the destination count as observable, so they cannot be
    // elided.
    benchmark::ClobberMemory();
  }
}

void report_write(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    std::vector<std::uint8_t> out;
    out.reserve(w.report_file.size());
    if (!ok(state, w.report.write(out))) break;
    benchmark::DoNotOptimize(out.data());
  }
}

void report_read(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    auto report = ProfileReport::read(w.report_file);
    if (!ok(state, report)) break;
    benchmark::DoNotOptimize(report->tiles.data());
  }
}

void profile_report(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    // kClockHz is passed as the clock rate at which the counters in runtime_output are read.
    auto report = w.app.profile_report(w.runtime_output, kClockHz);
    if (!ok(state, report)) break;
    benchmark::DoNotOptimize(report->tiles.data());
  }
}

void capnp_write_op(benchmark::State& state, const Workload& w) {
  for (auto _ : state) {
    start_fresh(state);
    // capnp_write reports no error, so there is nothing to test with ok.
    auto out = capnp_write(w.app);
    benchmark::DoNotOptimize(out.data());
  }
}

void capnp_read_op(benchmark::State& state, std::span<const std::uint8_t> message) {
  for (auto _ : state) {
    start_fresh(state);
    auto app = capnp_read(message);
    benchmark::DoNotOptimize(app.tiles.data());
  }
}

template <class Records>
void copy_records(benchmark::State& state, const Records* records) {
  for (auto _ : state) {
    start_fresh(state);
    // A copy-construction builds every vector and string anew; the copy is freed when the
    // iteration ends.
    Records copy = *records;
    benchmark::DoNotOptimize(&copy);
  }
}

// The floor: new[] leaves the memory untouched, so the copy pays for its page faults.
void memcpy_fresh(benchmark::State& state, std::span<const std::uint8_t> bytes) {
  for (auto _ : state) {
    start_fresh(state);
    // unique_ptr frees the buffer at the end of each iteration, so the next iteration's
    // start_fresh can hand its pages back.
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[bytes.size()]);
    std::memcpy(out.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}

void memcpy_warm(benchmark::State& state, std::span<const std::uint8_t> bytes) {
  // The vector is allocated and zeroed once, before timing, so every iteration copies into pages
  // that are already resident.
  std::vector<std::uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// As many bytes as the images hold, from a buffer and into one both written before.
void memcpy_images(benchmark::State& state, const Workload& w) {
  // Filling the source before timing makes its pages resident too, so only the copy is measured.
  const std::vector<std::uint8_t> in(w.image_bytes, 0x5A);
  memcpy_warm(state, in);
}

std::span<const std::uint8_t> counters(const Workload& w) {
  // The counters are the last counter_bytes of the runtime output; last() requires counter_bytes
  // to be no more than its size.
  return std::span(w.runtime_output).last(w.counter_bytes);
}

// These six operations need profile data, and register_benchmarks skips them when the workload has
// none.
bool is_profile_op(Op op) {
  return op == Op::ReportWrite || op == Op::ReportRead || op == Op::ProfileReport ||
         op == Op::MemcpyReport || op == Op::MemcpyCounters || op == Op::CopyReport;
}

using Body = std::function<void(benchmark::State&)>;

// Registers `body` as "<workload>/<operation>"; the console shows its bytes per second.
void add(const Workload& w, Op op, Body body) {
  const std::string name = w.name + "/" + std::string(op_name(op));
  // SetBytesProcessed takes a signed 64-bit count, hence the cast.
  const auto bytes = static_cast<std::int64_t>(op_bytes(w, op));
  // The lambda holds its own copy of body, so it outlives the ops array in register_benchmarks.
  benchmark::RegisterBenchmark(name.c_str(), [body, bytes](benchmark::State& state) {
    body(state);
    // This gives total bytes over the run. For example, a 10 MB package over 50 iterations counts
    // 500 MB, which the console divides by the elapsed time.
    state.SetBytesProcessed(state.iterations() * bytes);
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

std::string_view op_name(Op op) {
  switch (op) {
    case Op::Write:
      return "write";
    case Op::Read:
      return "read";
    case Op::Open:
      return "open";
    case Op::Validate:
      return "validate";
    case Op::TileImages:
      return "tile_image";
    case Op::ReadImages:
      return "read+tile_image";
    case Op::OpenImagesInto:
      return "open+image_into";
    case Op::ReportWrite:
      return "report_write";
    case Op::ReportRead:
      return "report_read";
    case Op::ProfileReport:
      return "profile_report";
    case Op::CapnpWrite:
      return "capnp_write";
    case Op::CapnpRead:
      return "capnp_read";
    case Op::MemcpyFresh:
      return "memcpy_fresh";
    case Op::MemcpyWarm:
      return "memcpy_warm";
    case Op::MemcpyImages:
      return "memcpy_images";
    case Op::MemcpyReport:
      return "memcpy_report";
    case Op::MemcpyCounters:
      return "memcpy_counters";
    case Op::CopyRecords:
      return "copy_records";
    case Op::CopyReport:
      return "copy_report";
  }
  // Reached only by a value outside the enumerators, since every one of them returns above.
  return "?";
}

std::uint64_t op_bytes(const Workload& w, Op op) {
  switch (op) {
    case Op::TileImages:
    case Op::ReadImages:
    case Op::OpenImagesInto:
    case Op::MemcpyImages:
      return w.image_bytes;
    case Op::ReportWrite:
    case Op::ReportRead:
    case Op::MemcpyReport:
    case Op::CopyReport:
      return w.report_file.size();
    case Op::ProfileReport:
    case Op::MemcpyCounters:
      return w.counter_bytes;
    // Write, Read, Open, Validate, the libcapnp operations, MemcpyFresh, MemcpyWarm and
    // CopyRecords are all measured against the package's size.
    default:
      return w.package.size();
  }
}

void register_benchmarks(const Workload& w, std::span<const std::uint8_t> capnp_message) {
  // Bodies capture a pointer rather than a copy of the workload, so the workload must stay alive
  // until the benchmarks have run.
  const Workload* p = &w;
  auto on_workload = [p](void (*fn)(benchmark::State&, const Workload&)) -> Body {
    return [p, fn](benchmark::State& s) { fn(s, *p); };
  };
  // on_bytes captures the span, not the bytes it points at, so those bytes must outlive the run as
  // well.
  auto on_bytes = [](void (*fn)(benchmark::State&, std::span<const std::uint8_t>),
                     std::span<const std::uint8_t> bytes) -> Body {
    return [fn, bytes](benchmark::State& s) { fn(s, bytes); };
  };
  // Operations register in this order, which follows the enum. MemcpyReport and MemcpyCounters
  // reuse memcpy_fresh on the report file and on the counter bytes.
  const std::pair<Op, Body> ops[] = {
      {Op::Write, on_workload(package_write)},
      {Op::Read, on_workload(package_read)},
      {Op::Open, on_workload(package_open)},
      {Op::Validate, on_workload(validate)},
      {Op::TileImages, on_workload(tile_images)},
      {Op::ReadImages, on_workload(read_images)},
      {Op::OpenImagesInto, on_workload(open_images_into)},
      {Op::ReportWrite, on_workload(report_write)},
      {Op::ReportRead, on_workload(report_read)},
      {Op::ProfileReport, on_workload(profile_report)},
      {Op::CapnpWrite, on_workload(capnp_write_op)},
      {Op::CapnpRead, on_bytes(capnp_read_op, capnp_message)},
      {Op::MemcpyFresh, on_bytes(memcpy_fresh, w.package)},
      {Op::MemcpyWarm, on_bytes(memcpy_warm, w.package)},
      {Op::MemcpyImages, on_workload(memcpy_images)},
      {Op::MemcpyReport, on_bytes(memcpy_fresh, w.report_file)},
      {Op::MemcpyCounters, on_bytes(memcpy_fresh, counters(w))},
      {Op::CopyRecords, [p](benchmark::State& s) { copy_records(s, &p->app); }},
      {Op::CopyReport, [p](benchmark::State& s) { copy_records(s, &p->report); }},
  };
  for (const auto& [op, body] : ops) {
    // has_profile decides whether the workload has profile plans; without them, no profile row is
    // registered or shown.
    if (is_profile_op(op) && !w.has_profile()) continue;
    add(w, op, body);
  }
}

}  // namespace quarn_bench

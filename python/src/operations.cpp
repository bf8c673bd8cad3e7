// What Application and ProfileReport do: read, write, validate, tile images, profile
// reports and their pandas table. The heavy work runs without the GIL.
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "records.hpp"

namespace quarn_package_python {
namespace {

using AppObject = RecordObject<qp::Application>;
using ReportObject = RecordObject<qp::ProfileReport>;

// A read from a mapped file: the mapping is dropped once the records are built.
template <class Record>
qp::Result<Record> read_mapped(const std::filesystem::path& path) {
  // The mapping lives only in `file`, which is unmapped on return, so Record::read must build
  // records that own their data; an open failure passes on its PackageError unchanged.
  auto file = qp::MappedFile::open(path);
  if (!file) return std::unexpected(file.error());
  return Record::read(file->bytes());
}

// Record::read_file for Python: the file's record, read without the GIL.
template <class Record>
py::object read_file(const std::filesystem::path& path) {
  // Declared outside the released block so the result survives it; value_or_raise and wrap make
  // Python objects and so run after the GIL is back.
  qp::Result<Record> record;
  {
    py::gil_scoped_release unlocked;
    record = read_mapped<Record>(path);
  }
  return wrap(value_or_raise(std::move(record)));
}

template <class Record>
py::bytes write_bytes(const Record& record) {
  // The record serializes into `out` without the GIL; a failure is raised only after the GIL
  // returns, and py::bytes then copies the bytes into a Python object.
  std::vector<std::uint8_t> out;
  qp::Result<void> written;
  {
    py::gil_scoped_release unlocked;
    written = record.write(out);
  }
  value_or_raise(std::move(written));
  return py::bytes(reinterpret_cast<const char*>(out.data()), static_cast<py::ssize_t>(out.size()));
}

// with_record may rebuild the record from Python values, which needs the GIL, so the GIL is
// released only inside the lambda, once the record is ready. The image vector then moves into a
// shared_ptr that is the array's owner: numpy reads it in place, and it is freed with the last
// array or slice.
py::object tile_image(const AppObject& object, std::uint32_t tile) {
  auto image = with_record(object, [&](const qp::Application& app) {
    py::gil_scoped_release unlocked;
    return app.tile_image(tile);
  });
  const auto bytes =
      std::make_shared<const std::vector<std::uint8_t>>(value_or_raise(std::move(image)));
  return read_only_bytes(*bytes, bytes);
}

// The GIL is not released here: with_buffer drops it only for an immutable output buffer, and
// keeps it otherwise so no Python code changes the bytes during the call.
py::object profile_report(const AppObject& object, py::handle output, std::uint64_t clock_hz) {
  auto report = with_record(object, [&](const qp::Application& app) {
    return with_buffer(output, [&](std::span<const std::uint8_t> bytes) {
      return app.profile_report(bytes, clock_hz);
    });
  });
  return wrap(value_or_raise(std::move(report)));
}

// One py::str per distinct text: kernels and operations repeat across many samples.
class Texts {
 public:
  // The key is a view of the caller's string, so every text passed in must outlive this cache;
  // here they are the report's strings, which live through the whole conversion.
  py::str get(const std::string& text) {
    auto [it, added] = cache_.try_emplace(text);
    if (added) it->second = py::str(text);
    return it->second;
  }

 private:
  std::unordered_map<std::string_view, py::str> cache_;
};

// The array's elements start uninitialized, so the caller must write every row. It is stored in
// the dict before its pointer is returned, so the dict keeps it alive, and the insertion order
// becomes the DataFrame's column order.
template <class T>
T* column(py::dict& table, const char* name, std::size_t rows) {
  py::array_t<T> values(static_cast<py::ssize_t>(rows));
  table[name] = values;
  return values.mutable_data();
}

py::object to_pandas(const ReportObject& object) {
  py::object pandas = py::module_::import("pandas");
  return with_record(object, [&](const qp::ProfileReport& report) {
    std::size_t rows = 0;
    // Rows are the sum of every tile's samples; e.g. tiles with 3 and 5 samples give 8 rows, the
    // first tile on rows 0 to 2.
    for (const auto& tile : report.tiles) rows += tile.samples.size();
    py::dict table;
    auto* tiles = column<std::uint32_t>(table, "tile", rows);
    auto* index = column<std::uint32_t>(table, "index", rows);
    // Text columns are Python lists filled by row, so repeated texts can share one str through
    // Texts.
    py::list kind(rows), operation(rows), kernel(rows);
    table["kind"] = kind;
    table["operation"] = operation;
    table["kernel"] = kernel;
    auto* phase = column<std::uint32_t>(table, "phase", rows);
    auto* epoch = column<std::uint32_t>(table, "epoch", rows);
    auto* start = column<std::uint32_t>(table, "start_cycle", rows);
    auto* end = column<std::uint32_t>(table, "end_cycle", rows);
    // Wider than the counters: sums of many samples' cycles must not wrap.
    auto* cycles = column<std::int64_t>(table, "cycles", rows);
    auto* seconds = column<double>(table, "seconds", rows);
    Texts texts;
    std::size_t row = 0;
    for (const auto& tile : report.tiles) {
      for (std::uint32_t i = 0; i < tile.samples.size(); ++i, ++row) {
        const qp::CycleSample& sample = tile.samples[i];
        tiles[row] = tile.physical_tile;
        index[row] = i;
        const std::string_view kind_name = qp::enumerant_name(sample.step.kind);
        kind[row] = py::str(kind_name.data(), kind_name.size());
        operation[row] = texts.get(sample.step.operation);
        kernel[row] = texts.get(sample.step.kernel);
        phase[row] = sample.step.phase;
        epoch[row] = sample.step.epoch;
        start[row] = sample.start_cycle;
        end[row] = sample.end_cycle;
        // The counter wraps: the elapsed count is the difference modulo 2^32.
        cycles[row] = static_cast<std::uint32_t>(sample.end_cycle - sample.start_cycle);
        // E.g. 2000 cycles at 1,000,000 Hz give 0.002 seconds; with clock_hz 0 there is no rate,
        // so the row gets NaN instead of a division by zero.
        seconds[row] = report.clock_hz == 0 ? std::nan("")
                                            : static_cast<double>(cycles[row]) /
                                                  static_cast<double>(report.clock_hz);
      }
    }
    return pandas.attr("DataFrame")(table);
  });
}

}  // namespace

// Adds these methods to the Application class that bind_record made, so they sit beside its field
// properties.
void bind_application_operations(ApplicationClass& cls) {
  cls.def_static(
      "read",
      [](py::handle data) {
        auto app = with_buffer(
            data, [](std::span<const std::uint8_t> bytes) { return qp::Application::read(bytes); });
        return wrap(value_or_raise(std::move(app)));
      },
      py::arg("data"),
      "Reads the package at the front of `data` (bytes, bytearray, memoryview, numpy, mmap: "
      "anything with the buffer protocol) and validates it. Raises a PackageError. Bytes "
      "that nothing can change (bytes, a read-only mmap) are read without the GIL; others "
      "with it held, so that no Python code changes them during the read.");
  cls.def_static("read_file", &read_file<qp::Application>, py::arg("path"),
                 "Reads the package file at `path`. Raises a PackageError (IoError too).");
  // with_record hands write_bytes the source or a rebuilt record; the rebuild needs the GIL, which
  // write_bytes releases only around the write itself.
  cls.def(
      "write",
      [](const AppObject& object) { return with_record(object, write_bytes<qp::Application>); },
      "Validates, then returns the package as bytes. Raises a PackageError.");
  cls.def(
      "validate",
      [](const AppObject& object) {
        // As in tile_image, the GIL is dropped only once the record is ready.
        auto valid = with_record(object, [](const qp::Application& app) {
          py::gil_scoped_release unlocked;
          return app.validate();
        });
        value_or_raise(std::move(valid));
      },
      "Checks every rule of a package; raises InvalidError naming the first broken one.");
  cls.def("tile_image", &tile_image, py::arg("tile"),
          "The memory image of one physical tile, as a read-only numpy uint8 array: zeros "
          "from its lowest segment address to its highest segment end, every segment's data "
          "copied in. Byte 0 belongs at the lowest segment address.");
  cls.def("profile_report", &profile_report, py::arg("output"), py::arg("clock_hz"),
          "Pairs each planned step with its start and end counter from the runtime output "
          "buffer `output` (any bytes-like object) of a profiled run: a ProfileReport.");
}

void bind_report_operations(ReportClass& cls) {
  cls.def_static(
      "read",
      [](py::handle data) {
        auto report = with_buffer(data, [](std::span<const std::uint8_t> bytes) {
          return qp::ProfileReport::read(bytes);
        });
        return wrap(value_or_raise(std::move(report)));
      },
      py::arg("data"), "Reads the profile file at the front of `data` (any bytes-like object).");
  cls.def_static("read_file", &read_file<qp::ProfileReport>, py::arg("path"),
                 "Reads the profile file at `path`.");
  cls.def(
      "write",
      [](const ReportObject& object) {
        return with_record(object, write_bytes<qp::ProfileReport>);
      },
      "Returns the report as a profile file's bytes.");
  cls.def("to_pandas", &to_pandas,
          "A pandas DataFrame with one row per sample: tile, index (the sample's place in its "
          "tile), kind (the step kind's name), operation, kernel, phase, epoch, start_cycle, "
          "end_cycle, cycles (end - start modulo 2^32) and seconds (cycles / clock_hz, NaN "
          "when clock_hz is 0). Imports pandas.");
}

}  // namespace quarn_package_python

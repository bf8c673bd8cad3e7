/*
 * Measures peak memory by running the helper named by QUARN_BENCH_MEMORY_PROBE as a child process
 * through popen, then parsing its one line of name=value pairs into a map. measure_memory chains
 * the write, read and open runs through a scratch file named after the process id and the
 * workload. It fills MemoryUse only if all three runs succeed.
 */
#include "memory.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace quarn_bench {
namespace {

// name=value pairs of the helper's one line of output; empty when it failed.
std::map<std::string, std::uint64_t> run_probe(const std::string& arguments) {
  const std::string command = std::string(QUARN_BENCH_MEMORY_PROBE) + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  // Only the first 511 characters of the line are read; anything longer is cut off.
  std::string line(512, '\0');
  const bool got = std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr;
  // A nonzero exit status or no output at all yields an empty map, which measure_memory treats as
  // failure.
  if (pclose(pipe) != 0 || !got) return {};
  std::map<std::string, std::uint64_t> values;
  std::istringstream fields(line.c_str());
  for (std::string field; fields >> field;) {
    const auto eq = field.find('=');
    // Fields without '=' are ignored; stoull throws if a value is not a number.
    if (eq != std::string::npos) values[field.substr(0, eq)] = std::stoull(field.substr(eq + 1));
  }
  return values;
}

std::uint64_t growth(std::map<std::string, std::uint64_t>& v) {
  // operator[] inserts 0 for a missing key, and a peak no higher than the baseline counts as no
  // growth.
  return v["peak"] > v["baseline"] ? v["peak"] - v["baseline"] : 0;
}

}  // namespace

MemoryUse measure_memory(std::string_view workload) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("quarn_bench_" + std::to_string(getpid()) + "_" + std::string(workload) + ".qpkg");
  MemoryUse use;
  auto written = run_probe("write " + std::string(workload) + " " + file.string());
  // Each step runs only if the previous one returned values, so one failure empties everything
  // after it.
  auto read = written.empty() ? written : run_probe("read " + file.string());
  auto opened = read.empty() ? read : run_probe("open " + file.string());
  // The scratch file is removed whether or not the runs succeeded.
  std::filesystem::remove(file);
  if (opened.empty()) return use;
  use.measured = true;
  use.write_extra = growth(written);
  use.package = written["package"];
  use.write_records = written["records"];
  use.read_extra = growth(read);
  use.input = read["input"];
  use.read_records = read["records"];
  use.open_extra = growth(opened);
  return use;
}

}  // namespace quarn_bench

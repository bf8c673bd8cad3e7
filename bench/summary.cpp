/*
 * Turns the benchmark results into the summary. CollectingReporter keeps the best per-iteration
 * CPU time of each run name while passing the iteration runs on to the console. print_summary then
 * builds a Table for each workload and walks every Op in enum order. Each row looks up times by
 * "<workload>/<operation>", sets them against a peer, a memcpy floor and a record copy, and adds
 * verdicts on its goals. The peak memory lines and the quarn-pkg section follow.
 */
#include "summary.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "benchmarks.hpp"

namespace quarn_bench {
namespace {

constexpr double kMB = 1e6;

std::string format(const char* pattern, auto... values) {
  char buffer[256];
  // Output longer than 255 characters is truncated by snprintf.
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

// A goal: the measured ratio against its limit.
struct Goal {
  std::string_view what;  // a literal
  double limit = 0;
};

std::string verdict(double value, const Goal& goal) {
  // The comparison is inclusive: a ratio of exactly 1.3 against a limit of 1.3 is met.
  return format("%-26s %s", std::string(goal.what).c_str(),
                value <= goal.limit ? "met" : "NOT MET");
}

// What an operation's time is set against in the "/memcpy" column.
Op floor_of(Op op) {
  switch (op) {
    case Op::ReportWrite:
    case Op::ReportRead:
    case Op::CopyReport:
      return Op::MemcpyReport;
    case Op::ProfileReport:
      return Op::MemcpyCounters;
    case Op::ReadImages:
    case Op::OpenImagesInto:
      return Op::MemcpyImages;
    default:
      // MemcpyFresh maps to itself, which row uses to print "-" in the /memcpy column of that row.
      return Op::MemcpyFresh;
  }
}

// The copy of the records an operation builds, for the "/copy" column.
std::optional<Op> copy_of(Op op) {
  switch (op) {
    case Op::Read:
    case Op::CapnpRead:
      return Op::CopyRecords;
    case Op::ReportRead:
    case Op::ProfileReport:
      return Op::CopyReport;
    default:
      return std::nullopt;
  }
}

std::optional<Op> peer_of(Op op) {
  if (op == Op::Write) return Op::CapnpWrite;
  if (op == Op::Read || op == Op::Open) return Op::CapnpRead;
  return std::nullopt;
}

// The goal a row is held to, and the ratio it is stated in.
struct RowGoal {
  Goal goal;
  std::optional<double> value;
};

class Table {
 public:
  Table(std::ostream& out, const Workload& w, const CollectingReporter& times)
      : out_(out), w_(w), times_(times) {}

  void row(Op op) {
    const auto t = time(op);
    // With no recorded time there is no row, as for profile operations that were never registered
    // or runs that failed.
    if (!t) return;
    const double bytes = static_cast<double>(op_bytes(w_, op));
    std::string line = format("%-8s %-16s %10.3f %9.0f", w_.name.c_str(),
                              std::string(op_name(op)).c_str(), *t * 1e3, bytes / kMB / *t);
    line += ratio_cell(peer_of(op) ? ratio(op, *peer_of(op)) : std::nullopt);
    line += ratio_cell(op == floor_of(op) ? std::nullopt : ratio(op, floor_of(op)));
    // The /copy cell is 7 wide, matching the "%7s" of the header.
    line += ratio_cell(copy_of(op) ? ratio(op, *copy_of(op)) : std::nullopt, 7);
    // Further goals of the same row go on lines of their own, under the first.
    bool first = true;
    for (const RowGoal& g : goals_of(op)) {
      if (!g.value) continue;
      // The cells before the goal column take 8+1+16+1+10+1+9 + 2×12 + 8 = 78 characters, so later
      // goals are padded to line up under the first.
      if (!first) line = "\n" + std::string(kGoalColumn, ' ');
      line += "   " + format("%5.2f  ", *g.value) + verdict(*g.value, g.goal);
      out_ << line;
      first = false;
    }
    // A row with no goal value is printed here, once, with its cells only.
    if (first) out_ << line;
    out_ << "\n";
  }

 private:
  std::optional<double> time(Op op) const {
    return times_.seconds(w_.name + "/" + std::string(op_name(op)));
  }
  std::optional<double> ratio(Op a, Op b) const {
    const auto ta = time(a), tb = time(b);
    // No ratio when either time is missing or the divisor is not positive, so nothing divides by
    // zero.
    if (!ta || !tb || *tb <= 0) return std::nullopt;
    return *ta / *tb;
  }
  static std::string ratio_cell(std::optional<double> r, int width = 11) {
    return r ? format(" %*.2f", width, *r) : format(" %*s", width, "-");
  }

  // Where the "ratio  goal" column starts.
  static constexpr std::size_t kGoalColumn = 78;

  std::vector<RowGoal> goals_of(Op op) const {
    const bool data = w_.name == "data";
    std::vector<RowGoal> goals;
    // On the data workload, open is held against read; elsewhere it is held against libcapnp.
    // OpenImagesInto on data carries two goals.
    if (op == Op::Open && data) {
      goals.push_back({{"open <= 0.02 x read", 0.02}, ratio(op, Op::Read)});
    } else if (op == Op::Open) {
      goals.push_back({{"open <= 0.25 x libcapnp", 0.25}, ratio(op, Op::CapnpRead)});
    } else if (op == Op::OpenImagesInto && data) {
      goals.push_back({{"<= 1.1 x memcpy_images", 1.1}, ratio(op, Op::MemcpyImages)});
      goals.push_back({{"<= 0.6 x read+tile_image", 0.6}, ratio(op, Op::ReadImages)});
    } else {
      goals.push_back(goal_of(op));
    }
    return goals;
  }

  RowGoal goal_of(Op op) const {
    const bool data = w_.name == "data";
    switch (op) {
      case Op::Write:
        return data ? RowGoal{{"write <= 1.3 x memcpy", 1.3}, ratio(op, Op::MemcpyFresh)}
                    : RowGoal{{"write <= 0.7 x libcapnp", 0.7}, ratio(op, Op::CapnpWrite)};
      case Op::Read:
        return data ? RowGoal{{"read <= 1.1 x memcpy", 1.1}, ratio(op, Op::MemcpyFresh)}
                    : RowGoal{{"read <= 0.7 x libcapnp", 0.7}, ratio(op, Op::CapnpRead)};
      case Op::Validate:
        // Validate has no goal on the data workload.
        if (data) return {};
        return {{"validate <= 0.1 x read", 0.1}, ratio(op, Op::Read)};
      case Op::ProfileReport:
        return {{"profile_report <= 2 x memcpy", 2.0}, ratio(op, Op::MemcpyCounters)};
      default:
        return {};
    }
  }

  std::ostream& out_;
  const Workload& w_;
  const CollectingReporter& times_;
};

void print_memory(std::ostream& out, const std::string& name, const MemoryUse& m) {
  if (!m.measured) {
    out << format("%-8s peak memory not measured (quarn_bench_memory failed)\n", name.c_str());
    return;
  }
  // A write may add one copy of the package, besides the tables validation builds
  // (sets of tile ids and names: a fraction of a megabyte here), hence 1 MiB of slack;
  // a read the input plus 1.2 x the records it returns.
  constexpr double kSlack = 1024 * 1024;
  // This can be negative, and it is printed with an explicit sign.
  const double write_over = static_cast<double>(m.write_extra) - static_cast<double>(m.package);
  // The slack is subtracted before dividing by the package size. For example, a 100e6-byte package
  // with 101e6 bytes of growth gives (101e6 − 1048576) / 100e6 ≈ 0.9995, which is met.
  const double write_ratio =
      (static_cast<double>(m.write_extra) - kSlack) / static_cast<double>(m.package);
  // Clamped at 0 so that growth below the input size cannot wrap the unsigned subtraction.
  const double read_over_input =
      m.read_extra > m.input ? static_cast<double>(m.read_extra - m.input) : 0.0;
  // For example, 150 MB of growth over a 100 MB input with 50 MB of records gives 1.0, which is
  // met.
  const double read_ratio = read_over_input / static_cast<double>(m.read_records);
  out << format("%-8s write: +%8.1f MB = %8.1f MB package %+6.1f MB (app %8.1f MB)  ", name.c_str(),
                m.write_extra / kMB, m.package / kMB, write_over / kMB, m.write_records / kMB)
      << verdict(write_ratio, {"write <= app + package + 1 MiB", 1.0}) << "\n";
  out << format("%-8s read:  +%8.1f MB = %8.1f MB input + %5.3f x %8.1f MB records  ", name.c_str(),
                m.read_extra / kMB, m.input / kMB, read_ratio, m.read_records / kMB)
      << verdict(read_ratio, {"read <= input + 1.2 x records", 1.2}) << "\n";
  // A loader maps the file: the pages the checks touch become resident, each with the
  // neighbours the kernel maps along (see README.md).
  out << format("%-8s open:  +%8.1f MB, the package mapped (%8.1f MB)", name.c_str(),
                m.open_extra / kMB, m.input / kMB)
      << "\n";
}

void print_tool(std::ostream& out, const ToolUse& tool) {
  if (!tool.measured) {
    out << "\nquarn-pkg on the loader package: not measured (" << tool.failure << ")\n";
    return;
  }
  out << "\nquarn-pkg on the loader package (" << format("%.1f", tool.package / kMB)
      << " MB, 1472 tiles of one 600 KiB segment), in the page cache, each\nrun a process of "
         "its own: wall time of the fastest run, the largest peak resident memory of the\nruns "
         "(ru_maxrss, as /usr/bin/time -v shows it), the file written in one write or in 4 KiB "
         "writes.\n\n";
  out << format("%-8s %-12s %-9s %9s %7s %9s   %s\n", "workload", "written in", "command", "ms",
                "/cat", "peak MB", "ratio  goal");
  // The peak is compared in bytes against 64e6, not against megabytes.
  constexpr double kPeakGoal = 64e6;
  for (const ToolFile& f : tool.files) {
    out << format("%-8s %-12s %-9s %9.1f %7s %9.1f\n", "loader", f.how.c_str(), "cat",
                  f.cat.seconds * 1e3, "-", f.cat.peak / kMB);
    const std::pair<const char*, const ProcessRun*> commands[] = {{"validate", &f.validate},
                                                                  {"inspect", &f.inspect}};
    for (const auto& [name, run] : commands) {
      // Each command is timed against cat of the same file; a ratio of 0.2 or less is met.
      const double ratio = run->seconds / f.cat.seconds;
      const double peak = static_cast<double>(run->peak);
      out << format("%-8s %-12s %-9s %9.1f %7.2f %9.1f   %5.2f  ", "loader", f.how.c_str(), name,
                    run->seconds * 1e3, ratio, peak / kMB, ratio)
          << verdict(ratio, {"<= 0.2 x cat", 0.2}) << "\n"
          << format("%61s%5.1f  ", "", peak / kMB) << verdict(peak, {"peak <= 64 MB", kPeakGoal})
          << "\n";
    }
  }
  // Of two files, /cat is against cat of both. Packages of equal bytes are compared as
  // bytes; a changed one has the records of both built and compared, which has no goal
  // yet: its ratio is tracked.
  out << format("%-8s %-12s %-9s %9.1f %7s %9.1f\n", "loader", "two files", "cat",
                tool.cat_both.seconds * 1e3, "-", tool.cat_both.peak / kMB);
  const std::pair<const char*, const ProcessRun*> diffs[] = {{"equal", &tool.diff_equal},
                                                             {"1 changed", &tool.diff_changed}};
  for (const auto& [how, run] : diffs) {
    const double ratio = run->seconds / tool.cat_both.seconds;
    out << format("%-8s %-12s %-9s %9.1f %7.2f %9.1f   %5.2f  ", "loader", how, "diff",
                  run->seconds * 1e3, ratio, run->peak / kMB, ratio)
        << (run == &tool.diff_equal ? verdict(ratio, {"<= 2 x cat", 2.0}) : "tracked") << "\n";
  }
}

}  // namespace

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Aggregates, runs with errors and runs with zero iterations are left out, so they never reach
    // the table.
    if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
    // Accumulated CPU time is divided by the iteration count: 0.5 s over 20 iterations gives 0.025
    // s.
    const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    const std::string& name = run.run_name.function_name;
    const auto known = best_.find(name);
    // Across repetitions of the same name, only the smallest time is kept.
    best_[name] = known == best_.end() ? seconds : std::min(known->second, seconds);
  }
  // The table states what the aggregates would; the console shows each repetition.
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Iteration) shown.push_back(run);
  }
  // A batch made only of aggregates passes nothing on to the console.
  if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

std::optional<double> CollectingReporter::seconds(const std::string& name) const {
  const auto found = best_.find(name);
  if (found == best_.end()) return std::nullopt;
  return found->second;
}

void print_summary(std::ostream& out, const std::vector<Workload>& workloads,
                   const CollectingReporter& times, const std::map<std::string, MemoryUse>& memory,
                   const ToolUse& tool) {
  out << "\nSummary: CPU time of the fastest repetition. Time ratios, lower is better: /capnp "
         "against libcapnp doing the\nsame; /memcpy against a memcpy of the same bytes into "
         "fresh memory (the package's, or the profile\nfile's or counters' for the profile "
         "operations); /copy against copy-constructing the records the\noperation returns, "
         "in fresh memory too.\n\n";
  out << format("%-8s %-16s %10s %9s %11s %11s %7s   %s\n", "workload", "operation", "ms", "MB/s",
                "/capnp", "/memcpy", "/copy", "ratio  goal");
  for (const Workload& w : workloads) {
    Table table(out, w, times);
    // This walks the enum as integers from 0 to kLastOp, so the enumerators must stay consecutive
    // from 0 with kLastOp last.
    for (int op = 0; op <= static_cast<int>(kLastOp); ++op) {
      table.row(static_cast<Op>(op));
    }
    out << "\n";
  }
  out << "Peak resident memory, each operation alone in a process of its own:\n";
  for (const Workload& w : workloads) {
    const auto found = memory.find(w.name);
    // A workload with no memory entry, as when memory was not measured, prints no line here.
    if (found != memory.end()) print_memory(out, w.name, found->second);
  }
  // The tool section appears when it was measured or when a failure message explains why it was
  // not.
  if (tool.measured || !tool.failure.empty()) print_tool(out, tool);
}

}  // namespace quarn_bench

#include "tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

extern char** environ;

namespace quarn_bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTime = "/usr/bin/time";

// Runs `argv` under /usr/bin/time, with its standard output to /dev/null: the wall time
// of the whole, and the peak resident memory of the command as /usr/bin/time reports it
// (the command's own: this process's memory would count too for a child spawned from it).
// None when it could not run or exited with another status than `status`.
std::optional<ProcessRun> run_once(const std::vector<std::string>& argv, const fs::path& peak_file,
                                   int status_expected = 0) {
  std::vector<std::string> timed = {kTime, "-f", "%M", "-o", peak_file.string()};
  timed.insert(timed.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (const std::string& arg : timed) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != status_expected) return std::nullopt;
  // The peak is the last line: time writes "Command exited with non-zero status N" first.
  std::ifstream peak_in(peak_file);
  std::string line, last;
  while (std::getline(peak_in, line))
    if (!line.empty()) last = line;
  std::uint64_t peak_kib = 0;
  if (last.empty() || !(std::istringstream(last) >> peak_kib)) return std::nullopt;
  return ProcessRun{elapsed.count(), peak_kib * 1024};
}

// The fastest time and the largest peak of the runs so far.
void keep_best(ProcessRun& best, const ProcessRun& run, bool first) {
  best.seconds = first ? run.seconds : std::min(best.seconds, run.seconds);
  best.peak = std::max(best.peak, run.peak);
}

// Copies `from` to `to` in 4 KiB reads and writes, as `dd bs=4k` does.
bool copy_in_pieces(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  char piece[4096];
  while (ok) {
    const ssize_t got = ::read(in, piece, sizeof piece);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = ::write(out, piece, static_cast<std::size_t>(got)) == got;
  }
  if (in >= 0) ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  return ok;
}

// cat, validate and inspect, interleaved so that a disturbance of the shared machine hits
// one repetition of each rather than every repetition of one.
std::optional<ToolFile> measure_file(const std::string& how, const fs::path& file,
                                     const fs::path& peak_file, int repetitions) {
  const std::string name = file.string();
  // The first cat brings the file into the page cache where it is not yet.
  if (!run_once({"/bin/cat", name}, peak_file)) return std::nullopt;
  ToolFile result{.how = how};
  for (int i = 0; i < repetitions; ++i) {
    const auto cat = run_once({"/bin/cat", name}, peak_file);
    const auto validate = run_once({QUARN_BENCH_TOOL, "validate", name}, peak_file);
    const auto inspect = run_once({QUARN_BENCH_TOOL, "inspect", name}, peak_file);
    if (!cat || !validate || !inspect) return std::nullopt;
    keep_best(result.cat, *cat, i == 0);
    keep_best(result.validate, *validate, i == 0);
    keep_best(result.inspect, *inspect, i == 0);
  }
  return result;
}

// A copy of `from` with the byte in its middle inverted: a byte of segment data, as the
// structure is a few KiB of the 905 MB.
bool copy_with_middle_byte_changed(const fs::path& from, const fs::path& to) {
  if (!copy_in_pieces(from, to)) return false;
  const int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const auto middle = static_cast<off_t>(fs::file_size(to) / 2);
  unsigned char byte = 0;
  bool ok = ::pread(fd, &byte, 1, middle) == 1;
  byte = static_cast<unsigned char>(~byte);
  ok = ok && ::pwrite(fd, &byte, 1, middle) == 1;
  return ::close(fd) == 0 && ok;
}

// diff of the two equal files and of one against the changed copy, interleaved with cat
// of two files like measure_file's commands.
bool measure_diff(ToolUse& use, const fs::path& whole, const fs::path& pieces,
                  const fs::path& changed, const fs::path& peak_file, int repetitions) {
  for (int i = 0; i < repetitions; ++i) {
    const auto cat = run_once({"/bin/cat", whole.string(), pieces.string()}, peak_file);
    const auto equal =
        run_once({QUARN_BENCH_TOOL, "diff", whole.string(), pieces.string()}, peak_file);
    const auto differ =
        run_once({QUARN_BENCH_TOOL, "diff", whole.string(), changed.string()}, peak_file, 1);
    if (!cat || !equal || !differ) return false;
    keep_best(use.cat_both, *cat, i == 0);
    keep_best(use.diff_equal, *equal, i == 0);
    keep_best(use.diff_changed, *differ, i == 0);
  }
  return true;
}

ToolUse measure(const fs::path& whole, const fs::path& pieces, const fs::path& changed,
                const fs::path& peak_file, int repetitions) {
  ToolUse use;
  if (::access(kTime, X_OK) != 0) {
    use.failure = std::string(kTime) + " is missing";
    return use;
  }
  if (!run_once({QUARN_BENCH_MEMORY_PROBE, "write", "loader", whole.string()}, peak_file)) {
    use.failure = "writing the package failed";
    return use;
  }
  use.package = fs::file_size(whole);
  if (!copy_in_pieces(whole, pieces)) {
    use.failure = "copying the package failed";
    return use;
  }
  for (const auto& [how, file] : {std::pair{"one write", whole}, {"4 KiB writes", pieces}}) {
    auto measured = measure_file(how, file, peak_file, repetitions);
    if (!measured) {
      use.failure = "a command failed on " + file.string();
      return use;
    }
    use.files.push_back(std::move(*measured));
  }
  if (!copy_with_middle_byte_changed(whole, changed)) {
    use.failure = "changing a copy of the package failed";
    return use;
  }
  if (!measure_diff(use, whole, pieces, changed, peak_file, repetitions)) {
    use.failure = "diff failed";
    return use;
  }
  use.measured = true;
  return use;
}

}  // namespace

ToolUse measure_tool(int repetitions) {
#ifdef QUARN_BENCH_TOOL
  const fs::path dir = fs::temp_directory_path();
  const std::string stem = "quarn_bench_" + std::to_string(::getpid()) + "_loader";
  const fs::path whole = dir / (stem + ".qpkg"), pieces = dir / (stem + "_4k.qpkg");
  const fs::path changed = dir / (stem + "_changed.qpkg"), peak_file = dir / (stem + ".peak");
  ToolUse use = measure(whole, pieces, changed, peak_file, repetitions);
  std::error_code ignored;
  for (const fs::path& file : {whole, pieces, changed, peak_file}) fs::remove(file, ignored);
  return use;
#else
  (void)repetitions;
  return {.failure = "this build has no quarn-pkg"};
#endif
}

}  // namespace quarn_bench

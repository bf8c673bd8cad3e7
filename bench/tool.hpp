// quarn-pkg on a package of the size loaders see (the `loader` workload: 1472 tiles of one
// 600 KiB segment, 905 MB): `validate` and `inspect` against `cat FILE > /dev/null`, each a
// process of its own on the file in the page cache, timed on the wall clock with its peak
// resident memory (wait4's ru_maxrss, what /usr/bin/time -v reports as "Maximum resident
// set size").
//
// The package is measured twice: as our writer's caller stores it (one large write, which
// the page cache keeps in large folios) and copied in 4 KiB writes (small folios), as the
// kernel maps a touched page with more or fewer of its neighbours depending on that.
//
// `diff` compares the two files, whose bytes are equal (what a check of a reproducible
// build pays), and one with a copy whose middle byte is changed (records built and
// compared), against `cat` of two files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn_bench {

struct ProcessRun {
  double seconds = 0;      // the fastest run's wall time
  std::uint64_t peak = 0;  // the largest peak resident memory of the runs, in bytes
};

struct ToolFile {
  std::string how;  // how the file was written
  ProcessRun cat;
  ProcessRun validate;
  ProcessRun inspect;
};

struct ToolUse {
  bool measured = false;
  std::string failure;  // what went wrong when not measured
  std::uint64_t package = 0;
  std::vector<ToolFile> files;
  ProcessRun cat_both;      // cat of both files
  ProcessRun diff_equal;    // diff of the two
  ProcessRun diff_changed;  // diff of the package and its changed copy
};

// Writes the two files to the temporary folder, runs each command `repetitions` times on
// each, and removes them. Not measured where the build has no quarn-pkg.
ToolUse measure_tool(int repetitions);

}  // namespace quarn_bench

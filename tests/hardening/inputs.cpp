/*
 * Builds the named inputs that the hardening tests give to every reader and view. Honest packages
 * and profile files come from the library's own writer, and a fixed-seed generator produces
 * truncations and byte changes of them. Hand-made messages each carry one fault, and the fuzz
 * corpus files are loaded from disk. The fault builders start from one written example. They
 * change a byte at a fixed offset or replace a text with one of equal length, then add every
 * strict prefix of that example and a copy with trailing bytes.
 */
#include "inputs.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/examples.hpp"
#include "support/generator.hpp"
#include "support/words.hpp"

namespace quarn_package::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class Record>
Bytes written(const Record& record) {
  // The result of write is discarded, so a failed write yields whatever `out` holds at that point.
  Bytes out;
  (void)record.write(out);
  return out;
}

// `bytes` with the first occurrence of `from` replaced by `to`, as long.
Bytes patched(Bytes bytes, std::string_view from, std::string_view to) {
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  // When `from` does not occur, the bytes come back unchanged; otherwise `to.size()` bytes are
  // overwritten starting at the match.
  if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
  return bytes;
}

Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

// The root pointer (the first word after a one-segment table) made null.
Bytes null_root(Bytes bytes) {
  // Bytes 0–7 are the segment table of a one-segment message, so bytes 8–15 are the root pointer;
  // the input must be at least 16 bytes long.
  std::fill_n(bytes.begin() + 8, 8, 0);
  return bytes;
}

// Every strict prefix, the message one byte into a buffer, and with bytes after it.
void add_framing_cases(std::vector<NamedInput>& out, const std::string& name, const Bytes& bytes) {
  // `n` stops before `bytes.size()`, so the whole message is never added; a 24-byte message gives
  // 24 prefixes, the empty one included.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    out.push_back({name + " cut at " + std::to_string(n), Bytes(bytes.begin(), bytes.begin() + n)});
  }
  Bytes trailing = bytes;
  trailing.insert(trailing.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1});
  out.push_back({name + " with trailing bytes", trailing});
}

}  // namespace

std::vector<NamedInput> honest_packages() {
  std::vector<NamedInput> out = {{"minimal", written(minimal_application())},
                                 {"full", written(full_application())}};
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    out.push_back({"generated " + std::to_string(seed), written(Generator(seed).application())});
  }
  Generator large(99, GeneratorSizes{.max_data_bytes = 2000, .extra_debug_symbols = 600});
  out.push_back({"multi-segment", written(large.application())});
  return out;
}

std::vector<NamedInput> honest_reports() {
  std::vector<NamedInput> out = {{"worked", written(worked_report())}};
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    out.push_back({"generated " + std::to_string(seed), written(Generator(seed).report())});
  }
  return out;
}

std::vector<NamedInput> corruptions(const std::vector<NamedInput>& messages) {
  std::vector<NamedInput> out;
  // The fixed seed makes the corruption set identical on every run, so a failure names a
  // reproducible input.
  std::mt19937_64 rng(17);
  for (const NamedInput& m : messages) {
    // The step of 1 + size/64 keeps the cuts to about 64 per message; a 640-byte message has step
    // 11 and 59 cuts (0, 11, …, 638).
    for (std::size_t cut = 0; cut < m.bytes.size(); cut += 1 + m.bytes.size() / 64) {
      out.push_back({m.name + " cut at " + std::to_string(cut),
                     Bytes(m.bytes.begin(), m.bytes.begin() + static_cast<long>(cut))});
    }
    // Each message gets 200 variants changing 1 to 4 bytes in turn; the emptiness check keeps
    // `rng() % changed.size()` from dividing by zero.
    for (int i = 0; i < 200 && !m.bytes.empty(); ++i) {
      Bytes changed = m.bytes;
      for (int k = 0; k < 1 + i % 4; ++k) {
        changed[rng() % changed.size()] = static_cast<std::uint8_t>(rng());
      }
      out.push_back({m.name + " change " + std::to_string(i), std::move(changed)});
    }
  }
  return out;
}

std::vector<NamedInput> package_faults() {
  const Bytes full = written(full_application());
  // The root struct's data section follows the table and the root pointer.
  constexpr std::size_t kRoot = 16;
  const FramedMessage m(full);
  // profile_tiles[0].steps[0], then its exchange_activities[0] (one segment: element 0
  // follows its list's tag).
  const auto element = [&m](std::size_t word) { return m.follow(0, word).word + 1; };
  const std::size_t plan = element(3 + 9);
  const std::size_t step = element(plan + 1);
  const std::size_t activity = element(step + 3 + 3);
  // Word indices count from the start of segment 0, so `8 + word * 8` turns them into byte offsets
  // past the segment table. Each patched text keeps its length, so no other offset moves.
  std::vector<NamedInput> out = {
      {"schema version 4", with_byte(full, kRoot, 4)},
      {"schema version 6", with_byte(full, kRoot, 6)},
      {"base one above", with_byte(full, kRoot + 4, 0x01)},
      {"size 0", with_byte(with_byte(full, kRoot + 9, 0), kRoot + 10, 0)},
      {"target in other case", patched(full, "quarn7", "Quarn7")},
      {"target not UTF-8", patched(full, "quarn7", "quar\xFF\x37")},
      {"null root", null_root(full)},
      {"metadata value cut inside a sequence", patched(full, "OperatorKernel", "Operator\xE2\x82")},
      {"symbol name not UTF-8", patched(full, std::string_view("kernel\0", 7), "k\xFFrnel")},
      {"region name not UTF-8", patched(full, "linked", "link\xC0\x80")},
      {"call name not UTF-8", patched(full, "batched", "batche\xFF")},
      {"step kind 4", with_byte(full, 8 + step * 8 + 12, 4)},
      {"activity kind 3", with_byte(full, 8 + activity * 8, 3)},
  };
  add_framing_cases(out, "full", full);
  return out;
}

std::vector<NamedInput> profile_faults() {
  const Bytes worked = written(worked_report());
  constexpr std::size_t kRoot = 16;
  std::vector<NamedInput> out = {
      {"schema version 0", with_byte(worked, kRoot, 0)},
      {"schema version 1", with_byte(worked, kRoot, 1)},
      {"schema version 6", with_byte(worked, kRoot, 6)},
      {"operation not UTF-8", patched(worked, "accumulate", "accum\xFFlate")},
      {"null root", null_root(worked)},
  };
  add_framing_cases(out, "worked", worked);
  return out;
}

std::vector<NamedInput> fuzz_corpus(std::string_view target) {
  namespace fs = std::filesystem;
  std::vector<NamedInput> out;
  const fs::path dir = fs::path(QUARN_FUZZ_CORPUS_DIR) / target;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream file(entry.path(), std::ios::binary);
    out.push_back({std::string(target) + "/" + entry.path().filename().string(),
                   Bytes(std::istreambuf_iterator<char>(file), {})});
  }
  // Directory iteration order is unspecified, so sorting by name gives a stable order across
  // platforms.
  std::sort(out.begin(), out.end(),
            [](const NamedInput& a, const NamedInput& b) { return a.name < b.name; });
  return out;
}

}  // namespace quarn_package::testing

#include <algorithm>
#include <limits>

#include "cli/error_messages.hpp"
#include "cli/package_files.hpp"
#include "cli/status_lines.hpp"
#include "commands/profile_commands.hpp"
#include "common/text_format.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

// The runtime output holds every output binding back to back, each binding_size bytes, so
// its length is known. The library only needs the cycle counters to be inside it, but a
// file of another length is nearly always the wrong file: it is refused unless the user
// allows a longer one.
Outcome<void> check_length(const LoadedPackage& package, const Input& runtime, bool allow_longer) {
  const qp::ListView<qp::BindingView> outputs = package.view.outputs();
  // Without counters the library's own refusal says more.
  if (std::ranges::none_of(
          outputs, [](const qp::BindingView& b) { return b.name() == qp::kProfileCyclesBinding; }))
    return {};
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::string bindings =
      "the package's " + count(outputs.size(), "output binding", "output bindings");
  std::uint64_t total = 0;
  for (const qp::BindingView& output : outputs)
    total = binding_size(output) > kMax - total ? kMax : total + binding_size(output);
  // binding_size saturates too, so the largest value stands for "this or more".
  if (total == kMax)
    return refused(package.input.name() + ": " + bindings + " take " + std::to_string(kMax) +
                   " bytes or more");
  const std::uint64_t size = runtime.bytes().size();
  if (size < total || (size > total && !allow_longer))
    return refused(runtime.name() + ": runtime output is " + std::to_string(size) + " bytes; " +
                   bindings + (outputs.size() == 1 ? " takes " : " take ") + std::to_string(total));
  return {};
}

// A profile file's bytes and what the status line tells of it.
struct Profile {
  std::vector<std::uint8_t> bytes;
  std::size_t tiles = 0;
  std::size_t steps = 0;
};

Outcome<Profile> make_profile(const ProfileOptions& options, const LoadedPackage& package,
                              const Input& runtime) {
  if (auto length = check_length(package, runtime, options.allow_longer); !length)
    return std::unexpected(length.error());
  auto report = package.view.profile_report(runtime.bytes(), options.clock_hz);
  // The buffer's length is checked, so what the library refuses here is the package.
  if (!report)
    return refused(package.input.name() +
                   ": cannot make a profile report: " + describe(report.error()));
  Profile profile{.tiles = report->tiles.size()};
  if (auto written = report->write(profile.bytes); !written)
    return refused(output_name(options.output) + ": " +
                   describe(written.error(), FileKind::ProfileFile, Direction::Writing));
  for (const auto& tile : report->tiles) profile.steps += tile.samples.size();
  return profile;
}

}  // namespace

int run_profile(const ProfileOptions& options) {
  auto package = load_package(options.package);
  if (!package) return report(package.error());
  auto runtime = Input::open(options.runtime_output);
  if (!runtime) return report(runtime.error());
  auto profile = make_profile(options, *package, *runtime);
  if (!profile) return report(profile.error());
  if (auto saved = write_output(options.output, profile->bytes, {&package->input, &*runtime});
      !saved)
    return report(saved.error());
  print_status(output_name(options.output) + ": " + std::to_string(profile->bytes.size()) +
               " bytes, " + count(profile->tiles, "tile", "tiles") + ", " +
               count(profile->steps, "step", "steps"));
  return kExitOk;
}

}  // namespace quarn_pkg

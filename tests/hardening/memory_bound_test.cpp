// Every reader and view keeps its memory bound (allocation_bound.hpp) on every input:
// honest messages and their corruptions, the honest shapes that cost the most memory per
// byte (every list full of empty elements), and inputs built to amplify. Counted by the
// replaced operator new.
#include <gtest/gtest.h>
#include <quarn_package/package.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_bound.hpp"
#include "amplification.hpp"
#include "counting_allocator.hpp"
#include "inputs.hpp"
#include "package/writer.hpp"

namespace quarn_package::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes `run` allocates, counting only the call itself.
std::size_t allocated_by(const std::function<void()>& run) {
  CountAllocations count;
  run();
  return count.bytes();
}

// The allocations of reading `input` from a span and from a stream, and of opening a
// view of it, each against its bound.
template <class Record, class View>
void expect_bounded(const NamedInput& input, AllocationBound read, AllocationBound stream_read,
                    AllocationBound open) {
  SCOPED_TRACE(input.name + " (" + std::to_string(input.bytes.size()) + " bytes)");
  const std::size_t n = input.bytes.size();
  EXPECT_LE(allocated_by([&] { (void)Record::read(std::span<const std::uint8_t>(input.bytes)); }),
            read.of(n));
  std::istringstream stream(std::string(input.bytes.begin(), input.bytes.end()));
  EXPECT_LE(allocated_by([&] { (void)Record::read(stream); }), stream_read.of(n));
  EXPECT_LE(allocated_by([&] { (void)View::open(input.bytes); }), open.of(n));
}

void expect_packages_bounded(const std::vector<NamedInput>& inputs) {
  for (const NamedInput& input : inputs) {
    expect_bounded<Application, PackageView>(input, kApplicationRead, kApplicationStreamRead,
                                             kPackageOpen);
  }
}

void expect_profiles_bounded(const std::vector<NamedInput>& inputs) {
  for (const NamedInput& input : inputs) {
    expect_bounded<ProfileReport, ProfileView>(input, kReportRead, kReportStreamRead, kProfileOpen);
  }
}

TEST(MemoryBound, HonestPackagesAndTheirCorruptions) {
  const auto honest = honest_packages();
  expect_packages_bounded(honest);
  expect_packages_bounded(corruptions(honest));
}

TEST(MemoryBound, HonestProfileFilesAndTheirCorruptions) {
  const auto honest = honest_reports();
  expect_profiles_bounded(honest);
  expect_profiles_bounded(corruptions(honest));
}

TEST(MemoryBound, PackageAmplificationInputs) {
  for (const std::uint32_t n : {16u, 4096u}) expect_packages_bounded(package_amplifications(n));
}

TEST(MemoryBound, ProfileAmplificationInputs) {
  for (const std::uint32_t n : {16u, 4096u}) expect_profiles_bounded(profile_amplifications(n));
}

// The inputs above only count if they reach the reader's limits: the empty elements are
// read in full (a rule may refuse the result, the wire layer may not), and the aliasing
// is cut off by the read budget.
TEST(MemoryBound, AmplificationInputsReachTheReader) {
  for (const NamedInput& input : package_amplifications(4096)) {
    SCOPED_TRACE(input.name);
    const auto app = Application::read(input.bytes);
    if (input.name.starts_with("aliased")) {
      ASSERT_FALSE(app.has_value());
      ASSERT_EQ(app.error().kind(), PackageError::Kind::Capnp) << app.error();
      EXPECT_EQ(std::get<PackageError::Capnp>(app.error().detail()).kind,
                CapnpErrorKind::ReadBudget);
    } else if (input.name.starts_with("zero-sized") || input.name.starts_with("void")) {
      EXPECT_TRUE(app.has_value() || app.error().kind() != PackageError::Kind::Capnp)
          << app.error();
    }
  }
}

constexpr std::size_t kEmpty = 4096;

// Applications each of whose lists of one kind holds kEmpty elements with every text and
// list empty, as a writer encodes them without validating: the costliest honest bytes.
std::vector<NamedInput> empty_element_packages() {
  const auto app = [](auto&& change) {
    Application a;
    change(a);
    Bytes bytes;
    EXPECT_TRUE(detail::encode_application(a, bytes));
    return bytes;
  };
  const auto tile_of = [](std::vector<Segment> segments) {
    return std::vector<TileImage>{TileImage{.segments = std::move(segments)}};
  };
  const auto plan_of = [](std::vector<ProfileStep> steps) {
    return std::vector<TileProfilePlan>{TileProfilePlan{.steps = std::move(steps)}};
  };
  const std::vector<std::uint32_t> numbers(kEmpty);
  return {
      {"tiles", app([](Application& a) { a.tiles.resize(kEmpty); })},
      {"segments", app([&](Application& a) { a.tiles = tile_of(std::vector<Segment>(kEmpty)); })},
      {"bindings", app([](Application& a) { a.inputs.resize(kEmpty); })},
      {"binding slices", app([](Application& a) {
         a.weights = {Binding{.slices = std::vector<RegionSlice>(kEmpty)}};
       })},
      {"binding shape", app([&](Application& a) { a.outputs = {Binding{.shape = numbers}}; })},
      {"host pages", app([](Application& a) { a.host_exchange.pages.resize(kEmpty); })},
      {"attach order", app([&](Application& a) { a.host_exchange.attach_order = numbers; })},
      {"host calls", app([](Application& a) { a.host_exchange.calls.resize(kEmpty); })},
      {"host slices", app([](Application& a) {
         a.host_exchange.calls = {HostCall{.inputs = std::vector<HostSlice>(kEmpty),
                                           .outputs = std::vector<HostSlice>(kEmpty)}};
       })},
      {"batch ends", app([&](Application& a) {
         a.host_exchange.calls = {HostCall{.input_batch_ends = numbers}};
       })},
      {"entry points", app([](Application& a) { a.entry_points.resize(kEmpty); })},
      {"configuration writes", app([](Application& a) { a.device_config_writes.resize(kEmpty); })},
      {"profile plans", app([](Application& a) { a.profile_tiles.resize(kEmpty); })},
      {"steps",
       app([&](Application& a) { a.profile_tiles = plan_of(std::vector<ProfileStep>(kEmpty)); })},
      {"metadata", app([&](Application& a) {
         a.profile_tiles = plan_of({ProfileStep{.metadata = std::vector<ProfileMetadata>(kEmpty)}});
       })},
      {"exchange activities", app([&](Application& a) {
         a.profile_tiles = plan_of(
             {ProfileStep{.exchange_activities = std::vector<ProfileExchangeActivity>(kEmpty)}});
       })},
      {"debug symbols", app([](Application& a) { a.debug_symbols.resize(kEmpty); })},
      {"debug regions", app([](Application& a) { a.debug_regions.resize(kEmpty); })},
  };
}

std::vector<NamedInput> empty_element_reports() {
  const auto report = [](ProfileReport r) {
    Bytes bytes;
    EXPECT_TRUE(r.write(bytes));
    return bytes;
  };
  return {
      {"tiles", report({.tiles = std::vector<TileProfile>(kEmpty)})},
      {"samples", report({.tiles = {TileProfile{.samples = std::vector<CycleSample>(kEmpty)}}})},
      {"metadata",
       report({.tiles = {TileProfile{
                   .samples = {CycleSample{
                       .step = {.metadata = std::vector<ProfileMetadata>(kEmpty)}}}}}})},
  };
}

// Such messages are read in full: the read budget refuses none of them.
template <class Record>
void expect_not_refused_by_the_wire_layer(const std::vector<NamedInput>& inputs) {
  for (const NamedInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const Result<Record> read = Record::read(input.bytes);
    EXPECT_TRUE(read.has_value() || read.error().kind() != PackageError::Kind::Capnp)
        << read.error();
  }
}

TEST(MemoryBound, EmptyElementsOfEveryKindAreReadWithinTheBounds) {
  const auto packages = empty_element_packages();
  expect_not_refused_by_the_wire_layer<Application>(packages);
  expect_packages_bounded(packages);
  const auto reports = empty_element_reports();
  expect_not_refused_by_the_wire_layer<ProfileReport>(reports);
  expect_profiles_bounded(reports);
}

}  // namespace
}  // namespace quarn_package::testing

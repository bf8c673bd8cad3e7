// Profile views: reading in place, and refusing what the reader refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <quarn_package/package.hpp>

#include "support/examples.hpp"

namespace quarn_package {
namespace {

using Bytes = std::vector<std::uint8_t>;

// True when `inner` lies within `outer`: the view handed out the caller's own bytes.
bool lies_within(const void* inner, std::size_t size, std::span<const std::uint8_t> outer) {
  const auto* p = static_cast<const std::uint8_t*>(inner);
  // The range [p, p + size) must lie inside `outer`.
  return p >= outer.data() && p + size <= outer.data() + outer.size();
}

// The view reads the worked report where it lies: the kernel name is a view into the caller's
// bytes.
TEST(ProfileView, ReadsInPlace) {
  Bytes bytes;
  ASSERT_TRUE(testing::worked_report().write(bytes));
  const auto view = ProfileView::open(bytes);
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->schema_version(), 5u);
  EXPECT_EQ(view->clock_hz(), 1500000000u);
  const TileProfileView tile = view->tiles()[0];
  EXPECT_EQ(tile.physical_tile(), 17u);
  ASSERT_EQ(tile.samples().size(), 4u);
  // 4294967288 is 0xFFFFFFF8, eight below 2^32, and it is read back exactly.
  EXPECT_EQ(tile.samples()[3].start_cycle(), 4294967288u);
  EXPECT_EQ(tile.samples()[3].step().kind(), ProfileStepKind::Idle);
  const std::string_view kernel = tile.samples()[0].step().kernel();
  EXPECT_EQ(kernel, "gemm_f32_accumulate");
  EXPECT_TRUE(lies_within(kernel.data(), kernel.size(), bytes));
  EXPECT_EQ(view->to_report(), testing::worked_report());
  // A default-constructed sample view reads as defaults, its step converting to a default
  // ProfileStep.
  EXPECT_EQ(CycleSampleView().step().to_record(), ProfileStep{});
}

TEST(ProfileView, RefusesWhatTheReaderRefuses) {
  Bytes bytes;
  ASSERT_TRUE(testing::worked_report().write(bytes));
  // Offset 16 is past the 8-byte segment table and the root pointer: the first byte of the root's
  // first data word.
  bytes[16] = 6;  // the schema version
  EXPECT_EQ(ProfileView::open(bytes).error(),
            PackageError::invalid("unsupported profile schema version 6"));
}

}  // namespace
}  // namespace quarn_package

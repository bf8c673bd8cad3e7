// PackageView and ProfileView against the copying readers on arbitrary bytes: open fails
// exactly when read fails, with an equal error, and on success everything read in place
// equals the records (support/view_agreement.hpp). Every open also keeps its
// allocation bound.
#include <quarn_package/package.hpp>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz_support.hpp"
#include "support/view_agreement.hpp"

namespace {

void check(const std::string& disagreement) {
  if (disagreement.empty()) return;
  std::fprintf(stderr, "%s\n", disagreement.c_str());
  quarn_package::fuzz::die("the view disagrees with the reader");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn_package;
  const std::span<const std::uint8_t> input(data, size);
  (void)fuzz::metered_read(input, testing::kPackageOpen,
                           [](std::span<const std::uint8_t> in) { return PackageView::open(in); });
  (void)fuzz::metered_read(input, testing::kProfileOpen,
                           [](std::span<const std::uint8_t> in) { return ProfileView::open(in); });
  // A few tiles at most: an image can be far larger than the input.
  check(testing::package_disagreement(input, 4));
  check(testing::profile_disagreement(input));
  return 0;
}

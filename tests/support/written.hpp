// The bytes our writer gives a record; a failure to write fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quarn_package::testing {

template <class Record>
std::vector<std::uint8_t> written(const Record& record) {
  std::vector<std::uint8_t> bytes;
  const auto result = record.write(bytes);
  EXPECT_TRUE(result.has_value()) << result.error();
  return bytes;
}

}  // namespace quarn_package::testing

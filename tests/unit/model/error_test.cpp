// PackageError: its kinds and texts.
#include <gtest/gtest.h>

#include <quarn_package/package.hpp>

#include "support/text_of.hpp"

namespace quarn_package {
namespace {

using testing::text_of;

// Each factory sets its kind, and message() returns the text it was given. text_of prints the kind
// followed by its payload in a fixed form, with nullopt printed as none. Two Capnp errors of one
// kind but with different texts compare unequal, so equality includes the message.
TEST(Records, PackageErrorTexts) {
  const PackageError invalid = PackageError::invalid("application has no tiles");
  EXPECT_EQ(invalid.kind(), PackageError::Kind::Invalid);
  EXPECT_EQ(invalid.message(), "application has no tiles");
  EXPECT_EQ(text_of(invalid), "Invalid(\"application has no tiles\")");
  EXPECT_EQ(text_of(PackageError::schema_enum(4)), "SchemaEnum(4)");
  EXPECT_EQ(text_of(PackageError::utf8(3, std::nullopt)), "Utf8(valid_up_to: 3, error_len: none)");
  const PackageError capnp = PackageError::capnp(CapnpErrorKind::Truncated, "input ends");
  EXPECT_EQ(capnp.kind(), PackageError::Kind::Capnp);
  EXPECT_EQ(text_of(capnp), "Capnp(Truncated: \"input ends\")");
  EXPECT_NE(capnp.message().find("input ends"), std::string::npos);
  EXPECT_NE(capnp, PackageError::capnp(CapnpErrorKind::Truncated, "other"));
}

}  // namespace
}  // namespace quarn_package

// The wire reader on hand-made messages: every structural fault it must refuse, the
// list compatibility it must allow, and the limits that keep crafted input cheap.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/words.hpp"
#include "wire/reader.hpp"

namespace quarn_package::detail::wire {
namespace {

using quarn_package::testing::far_ptr;
using quarn_package::testing::frame;
using quarn_package::testing::list_ptr;
using quarn_package::testing::struct_ptr;
using quarn_package::testing::tag_word;
using quarn_package::testing::Words;

// Element-size codes as Cap'n Proto list pointers encode them; the void code, 0, is written as a
// literal in the cases that need it.
constexpr std::uint8_t kBit = 1, kByte = 2, kFour = 4, kEight = 5, kComposite = 7;
// A bare pointer word whose low two bits are 3, the pointer kind Cap'n Proto uses for
// capabilities; as the root it has to be refused as the wrong kind of pointer.
constexpr std::uint64_t kCapability = 3;

// What a case reads once the message is parsed; returns the error, if any.
using Read = std::function<std::optional<PackageError>(const MessageReader&)>;

// Reduces a Result of any value type to just its error, so that reads returning different readers
// all fit the one Read signature; a success becomes nullopt and its value is dropped.
template <class T>
std::optional<PackageError> error_of(const Result<T>& r) {
  if (r) return std::nullopt;
  return r.error();
}

// Reads nothing past the root, so every fault in the segment table, the bounds or the far pointers
// has to surface from parsing or from root() alone.
std::optional<PackageError> root_only(const MessageReader& m) { return error_of(m.root()); }

// Reads pointer 0 of the root struct as the given kind of field.
Read field0(
    std::function<std::optional<PackageError>(const MessageReader&, const StructReader&)> f) {
  // f is captured by value so the returned Read outlives field0's argument; a failing root ends
  // the case before f is called, so f always gets a real struct.
  return [f](const MessageReader& m) -> std::optional<PackageError> {
    auto root = m.root();
    if (!root) return root.error();
    return f(m, *root);
  };
}
// Each of these reads pointer 0 of the root under a different expectation, so one with_field
// message can be tried as a struct, text, data or a list.
const Read kStruct = field0([](auto& m, auto& s) { return error_of(m.read_struct(s, {0})); });
const Read kText = field0([](auto& m, auto& s) { return error_of(m.read_text(s, {0})); });
const Read kData = field0([](auto& m, auto& s) { return error_of(m.read_data(s, {0})); });
const Read kU32s =
    field0([](auto& m, auto& s) { return error_of(m.read_list(s, {0}, ListExpectation::U32)); });
const Read kStructs = field0(
    [](auto& m, auto& s) { return error_of(m.read_list(s, {0}, ListExpectation::Structs)); });

// A root struct with no data and one pointer, followed by `rest`.
std::vector<Words> with_field(std::uint64_t pointer, Words rest = {}) {
  // The root's offset 0 puts its struct at word 1, which holds its single pointer, so offsets in
  // `pointer` count from word 2, the first word of `rest`: offset 0 targets that word.
  Words s = {struct_ptr(0, 0, 1), pointer};
  s.insert(s.end(), rest.begin(), rest.end());
  // One segment only; frame takes a list of segments.
  return {s};
}

// One row of the table: the framed bytes, how they are read once parsed, and the error kind
// expected from parsing or reading.
struct Case {
  const char* name;
  std::vector<std::uint8_t> bytes;
  Read read;
  std::optional<CapnpErrorKind> error;  // none: the read succeeds
};

std::vector<Case> cases() {
  // The buffer holds more than enough table bytes for 513 sizes, so the refusal has to come from
  // the count itself and not from the table being cut short.
  std::vector<std::uint8_t> segments_513(8 + 4 * 513, 0);
  segments_513[0] = 0x00, segments_513[1] = 0x02;  // 512 + 1 segments
  // One data word holding 7; dropping the last byte leaves the table claiming two words while only
  // 15 bytes follow, so parsing must stop with Truncated instead of reading past the input.
  std::vector<std::uint8_t> short_segment = frame({{struct_ptr(0, 1, 0), 7}});
  short_segment.resize(short_segment.size() - 1);
  // The largest count the 29-bit field of a list pointer holds; with zero-sized elements such a
  // list takes no words, yet the last two cases expect it to exhaust the read budget.
  const std::uint32_t huge = (1u << 29) - 1;
  // Offsets count words from the end of the pointer: in "root beyond segment" the pointer at word
  // 0 with offset 1 puts a one-word struct at word 2 of a two-word segment, which is out of
  // bounds, whereas objects of zero words pass anywhere.
  return {
      {"empty input", {}, root_only, CapnpErrorKind::Truncated},
      {"table cut short", {0, 0, 0, 0}, root_only, CapnpErrorKind::Truncated},
      {"513 segments", segments_513, root_only, CapnpErrorKind::SegmentTable},
      {"segment beyond input", short_segment, root_only, CapnpErrorKind::Truncated},
      {"no root pointer", frame({{}}), root_only, CapnpErrorKind::PointerOutOfBounds},
      {"null root", frame({{0}}), root_only, std::nullopt},
      {"root beyond segment", frame({{struct_ptr(1, 1, 0), 0}}), root_only,
       CapnpErrorKind::PointerOutOfBounds},
      {"root before segment", frame({{struct_ptr(-2, 1, 0)}}), root_only,
       CapnpErrorKind::PointerOutOfBounds},
      // Like libcapnp, an object of zero words is in bounds wherever it claims to lie.
      {"empty root beyond segment", frame({{struct_ptr(1000, 0, 0)}}), root_only, std::nullopt},
      {"empty root before segment", frame({{struct_ptr(-2, 0, 0)}}), root_only, std::nullopt},
      {"empty data beyond segment", frame(with_field(list_ptr(1000, kByte, 0))), kData,
       std::nullopt},
      {"voids beyond segment", frame(with_field(list_ptr(-1000, 0, 3), {0, 0, 0})), kStructs,
       std::nullopt},
      {"empty text beyond segment", frame(with_field(list_ptr(1000, kByte, 0))), kText,
       CapnpErrorKind::TextNotTerminated},
      {"root is a list", frame({{list_ptr(0, kByte, 0)}}), root_only,
       CapnpErrorKind::WrongPointerKind},
      {"root is a capability", frame({{kCapability}}), root_only, CapnpErrorKind::WrongPointerKind},
      {"far to missing segment", frame({{far_ptr(1, 0)}}), root_only,
       CapnpErrorKind::BadFarPointer},
      {"far pad beyond segment", frame({{far_ptr(1, 1)}, {0}}), root_only,
       CapnpErrorKind::BadFarPointer},
      {"far pad is far", frame({{far_ptr(1, 0)}, {far_ptr(1, 0)}}), root_only,
       CapnpErrorKind::BadFarPointer},
      {"single far", frame({{far_ptr(1, 0)}, {struct_ptr(0, 1, 0), 42}}), root_only, std::nullopt},
      {"double-far pad not far", frame({{far_ptr(1, 0, true)}, {0, struct_ptr(0, 1, 0)}}),
       root_only, CapnpErrorKind::BadFarPointer},
      {"double far", frame({{far_ptr(1, 0, true)}, {far_ptr(2, 0), struct_ptr(0, 1, 0)}, {42}}),
       root_only, std::nullopt},
      {"double-far tag is far",
       frame({{far_ptr(1, 0, true)}, {far_ptr(2, 0), far_ptr(2, 0)}, {42}}), root_only,
       CapnpErrorKind::BadFarPointer},
      {"struct field is a list", frame(with_field(list_ptr(0, kByte, 0))), kStruct,
       CapnpErrorKind::WrongPointerKind},
      {"text", frame(with_field(list_ptr(0, kByte, 4), {0x00636261})), kText, std::nullopt},
      {"text not terminated", frame(with_field(list_ptr(0, kByte, 2), {0x6261})), kText,
       CapnpErrorKind::TextNotTerminated},
      {"empty byte list as text", frame(with_field(list_ptr(0, kByte, 0))), kText,
       CapnpErrorKind::TextNotTerminated},
      {"text from number list", frame(with_field(list_ptr(0, kFour, 1), {0})), kText,
       CapnpErrorKind::BadListElementSize},
      {"data from struct list",
       frame(with_field(list_ptr(0, kComposite, 1), {tag_word(1, 1, 0), 0})), kData,
       CapnpErrorKind::BadListElementSize},
      {"data beyond segment", frame(with_field(list_ptr(0, kByte, 9), {0})), kData,
       CapnpErrorKind::PointerOutOfBounds},
      {"u32 list from byte list", frame(with_field(list_ptr(0, kByte, 4), {0})), kU32s,
       CapnpErrorKind::BadListElementSize},
      {"u32 list from 8-byte list", frame(with_field(list_ptr(0, kEight, 1), {5})), kU32s,
       std::nullopt},
      {"u32 list from struct list",
       frame(with_field(list_ptr(0, kComposite, 2), {tag_word(2, 1, 0), 5, 6})), kU32s,
       std::nullopt},
      {"u32 list from pointer-only structs",
       frame(with_field(list_ptr(0, kComposite, 1), {tag_word(1, 0, 1), 0})), kU32s,
       CapnpErrorKind::BadListElementSize},
      {"struct list from bit list", frame(with_field(list_ptr(0, kBit, 3), {0})), kStructs,
       CapnpErrorKind::BadListElementSize},
      {"struct list from 8-byte list", frame(with_field(list_ptr(0, kEight, 1), {5})), kStructs,
       std::nullopt},
      {"composite elements overrun",
       frame(with_field(list_ptr(0, kComposite, 1), {tag_word(2, 1, 0), 5})), kStructs,
       CapnpErrorKind::PointerOutOfBounds},
      {"composite count beyond 29 bits",
       frame(with_field(list_ptr(0, kComposite, 0), {tag_word(1u << 29, 1, 0)})), kStructs,
       std::nullopt},
      {"composite tag is a list",
       frame(with_field(list_ptr(0, kComposite, 1), {list_ptr(0, kByte, 0), 5})), kStructs,
       CapnpErrorKind::WrongPointerKind},
      {"2^29 zero-sized structs",
       frame(with_field(list_ptr(0, kComposite, 0), {tag_word(huge, 0, 0)})), kStructs,
       CapnpErrorKind::ReadBudget},
      {"2^29 voids", frame(with_field(list_ptr(0, 0, huge))), kStructs, CapnpErrorKind::ReadBudget},
  };
}

TEST(WireReader, RefusesStructuralFaultsAndAcceptsCompatibleLists) {
  // A parse failure and a read failure are folded into one optional, so every case is judged by
  // the same checks; c.read is only called on a parsed message.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto m = Message::parse(c.bytes, capnp_reader_options());
    std::optional<PackageError> error = m ? c.read(MessageReader(*m)) : std::optional(m.error());
    if (!c.error) {
      // The streamed `*error` is only evaluated when the expectation fails, that is when error
      // holds a value.
      EXPECT_FALSE(error) << *error;
      continue;
    }
    ASSERT_TRUE(error);
    // An ASSERT, so a non-Capnp error stops the case before std::get below would meet the wrong
    // alternative.
    ASSERT_EQ(error->kind(), PackageError::Kind::Capnp) << *error;
    EXPECT_EQ(std::get<PackageError::Capnp>(error->detail()).kind, *c.error) << *error;
  }
}

TEST(WireReader, CompatibleListsReadTheRightValues) {
  // The tag gives two elements of two data words each, {5, 0} and {6, 0}; read as u32, each
  // element yields the low half of its first word, hence 5 and 6.
  const auto bytes = frame(with_field(list_ptr(0, kComposite, 4), {tag_word(2, 2, 0), 5, 0, 6, 0}));
  auto message = Message::parse(bytes, capnp_reader_options());
  ASSERT_TRUE(message);
  const MessageReader m(*message);
  auto root = m.root();
  auto numbers = m.read_list(*root, {0}, ListExpectation::U32);
  ASSERT_TRUE(numbers);
  ASSERT_EQ(numbers->size(), 2u);
  EXPECT_EQ(numbers->u32(0), 5u);
  EXPECT_EQ(numbers->u32(1), 6u);

  // A struct read from a list of 8-byte numbers sees the number as its first word.
  const auto eight = frame(with_field(list_ptr(0, kEight, 2), {0x0000000200000001, 3}));
  auto message2 = Message::parse(eight, capnp_reader_options());
  const MessageReader m2(*message2);
  auto structs = m2.read_list(*m2.root(), {0}, ListExpectation::Structs);
  ASSERT_TRUE(structs);
  // In little-endian order 0x0000000200000001 keeps 1 in bytes 0 to 3 and 2 in bytes 4 to 7, so
  // the field at byte 4 of element 0 is 2.
  EXPECT_EQ(structs->struct_at(0).get(DataField<std::uint32_t>{4}), 2u);
  EXPECT_EQ(structs->struct_at(1).get(DataField<std::uint32_t>{0}), 3u);
  // Element 1 is the single word 3; byte 8 lies past its one-word data section.
  EXPECT_EQ(structs->struct_at(1).get(DataField<std::uint32_t>{8}), 0u);  // beyond: default
}

TEST(WireReader, DefaultsApplyBeyondAShortDataSection) {
  // One data word: bytes 0 to 3 hold 7 and bytes 4 to 7 hold 1.
  const auto bytes = frame({{struct_ptr(0, 1, 0), 0x0000000100000007}});
  auto message = Message::parse(bytes, capnp_reader_options());
  auto root = MessageReader(*message).root();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->get(DataField<std::uint32_t>{0}), 7u);
  EXPECT_EQ(root->get(DataField<std::uint32_t>{4, 1}), 0u);  // stored 1, xor default 1
  EXPECT_EQ(root->get(DataField<std::uint32_t>{8, 1}), 1u);  // absent: the default
  // Past the one-word section with default 0, so it reads 0.
  EXPECT_EQ(root->get(DataField<std::uint64_t>{8}), 0u);
}

// A chain of structs, each pointing at the next through pointer 0.
std::vector<std::uint8_t> chain(int depth) {
  // Each struct has no data and one pointer whose offset 0 points at the very next word, so words
  // 1 to depth are the structs and the final null pointer ends the chain.
  Words s = {struct_ptr(0, 0, 1)};
  for (int i = 1; i < depth; ++i) s.push_back(struct_ptr(0, 0, 1));
  s.push_back(0);
  return frame({s});
}

TEST(WireReader, NestingLimitIsSixtyFourPointersDeep) {
  // Follows depth - 1 fields after the root, so depth counts the structs reached, root included;
  // the loop stops at the first error, which is the one returned.
  auto depth_of = [](int depth) -> std::optional<PackageError> {
    const auto bytes = chain(depth);
    auto message = Message::parse(bytes, capnp_reader_options());
    const MessageReader m(*message);
    auto s = m.root();
    for (int i = 1; s && i < depth; ++i) s = m.read_struct(*s, {0});
    if (s) return std::nullopt;
    return s.error();
  };
  // 64 levels read cleanly while the 65th is refused as too deep.
  EXPECT_FALSE(depth_of(64));
  const auto error = depth_of(65);
  ASSERT_TRUE(error);
  EXPECT_EQ(std::get<PackageError::Capnp>(error->detail()).kind, CapnpErrorKind::NestingLimit);
}

TEST(WireReader, AliasedPointersExhaustTheBudget) {
  // 64 pointers that all lead to one 1000-word blob: 64,000 words of reading from a
  // message of about 1,070 words.
  constexpr int kPointers = 64;
  // Pointer i sits at word 1 + i and its offset 63 - i lands at word 65 for every i, the first
  // word after the pointers, where the 1000 zero words of the resize begin; 8000 bytes is exactly
  // those 1000 words.
  Words s = {struct_ptr(0, 0, kPointers)};
  for (int i = 0; i < kPointers; ++i) {
    s.push_back(list_ptr(kPointers - 1 - i, kByte, 8000));
  }
  s.resize(s.size() + 1000, 0);
  const auto bytes = frame({s});
  auto message = Message::parse(bytes, capnp_reader_options());
  const MessageReader m(*message);
  auto root = m.root();
  std::optional<PackageError> error;
  // Stops at the first error; the assertion needs the budget to run out before all 64 reads
  // succeed.
  for (std::uint16_t i = 0; i < kPointers && !error; ++i) {
    auto data = m.read_data(*root, {i});
    if (!data) error = data.error();
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(std::get<PackageError::Capnp>(error->detail()).kind, CapnpErrorKind::ReadBudget);
}

TEST(WireReader, MessageBytesCoverTableAndSegmentsOnly) {
  auto bytes = frame({{struct_ptr(0, 1, 0), 1}, {2, 3}});
  const std::size_t framed = bytes.size();
  // Three stray bytes after the last segment, which message_bytes must not count.
  bytes.insert(bytes.end(), {9, 9, 9});
  auto m = Message::parse(bytes, capnp_reader_options());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->message_bytes(), framed);
}

}  // namespace
}  // namespace quarn_package::detail::wire

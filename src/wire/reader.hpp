// Bounds-checked message reader over the caller's bytes, in place: no copy of the
// segments and no alignment required (every load goes through memcpy).
//
// A Message is the framing of one message, checked against the input's length. A
// MessageReader reads it: every pointer is resolved by one function (resolve), every
// object it reaches is cut by one checked helper (Message::within) that tests for overflow
// before size, and every object is charged against the read budget by one function
// (try_charge). The fast inline paths and the checked slow paths call the same two. The
// budget is twice the message's words: an honest message visits each object once, and
// each list element read as a struct costs at least what the caller says its record is
// worth (ListExpectation::structs), so aliased pointers and zero-sized elements cannot
// make a small input cost much.
#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <span>
#include <vector>

#include "quarn_package/detail/message_ref.hpp"
#include "quarn_package/error.hpp"
#include "quarn_package/reader_options.hpp"
#include "wire/layout.hpp"

namespace quarn_package::detail::wire {

class MessageReader;

// What a list field's schema type can read, and for a list of structs what each element
// costs against the budget at least, in words.
struct ListExpectation {
  enum class Kind : std::uint8_t { Bytes, U32, Structs };
  Kind kind;
  std::uint32_t min_element_words = 0;

  static constexpr ListExpectation structs(std::uint32_t min_words) {
    return {Kind::Structs, min_words < 1 ? 1 : min_words};
  }
  static const ListExpectation Bytes;
  static const ListExpectation U32;
  static const ListExpectation Structs;  // one word per element at least
};
inline constexpr ListExpectation ListExpectation::Bytes{Kind::Bytes};
inline constexpr ListExpectation ListExpectation::U32{Kind::U32};
inline constexpr ListExpectation ListExpectation::Structs = ListExpectation::structs(1);

// A number field of a struct: what its data section stores, exclusive-or the field's
// default, or the default itself when the section ends before the field.
template <class T>
T load_field(const StructRef& s, DataField<T> field) {
  if (field.byte_offset + sizeof(T) > s.data_bytes) return field.default_value;
  return load_le<T>(s.data + field.byte_offset) ^ field.default_value;
}

// A struct of the message; fields beyond its stored sections read as their defaults.
class StructReader : public StructRef {
 public:
  StructReader() = default;  // the all-default struct a null pointer reads as
  // A struct of a message checked before: no nesting left to count.
  static StructReader checked(const StructRef& ref) {
    StructReader s;
    static_cast<StructRef&>(s) = ref;
    s.nesting_ = std::numeric_limits<std::int32_t>::max();
    return s;
  }

  template <class T>
  T get(DataField<T> field) const {
    return load_field(*this, field);
  }

 private:
  friend class MessageReader;
  friend class ListReader;

  std::int32_t nesting_ = 0;  // nesting left for what its pointers reach
};

// A list of the message, seen as its schema type expects.
class ListReader : public ListRef {
 public:
  ListReader() = default;  // the empty list a null pointer reads as

  std::uint32_t size() const { return count; }
  // The content of a byte list (Text or Data).
  std::span<const std::uint8_t> bytes() const { return {start, count}; }
  // Element i of a struct list.
  StructReader struct_at(std::uint32_t i) const {
    StructReader s;
    static_cast<StructRef&>(s) = element(i);
    s.nesting_ = nesting_;
    return s;
  }

 private:
  friend class MessageReader;

  std::int32_t nesting_ = 0;
};

// The framing of one message over the caller's bytes.
class Message {
 public:
  // Checks the framing at the front of `input` against its length, before anything is
  // allocated: at most kMaxSegments segments, every segment inside the input.
  [[nodiscard]] static Result<Message> parse(std::span<const std::uint8_t> input,
                                             const ReaderOptions& options);

  // Bytes of the framed message (segment table and segments).
  std::size_t message_bytes() const { return message_bytes_; }
  // Words one read of the message may visit: twice its words, or the caller's traversal
  // limit when that is lower.
  std::uint64_t budget_words() const { return budget_words_; }
  bool budget_is_traversal_limit() const { return budget_is_traversal_limit_; }
  std::uint32_t nesting_limit() const { return nesting_limit_; }
  std::uint32_t segment_count() const { return static_cast<std::uint32_t>(segments_.size()); }
  std::uint64_t segment_words(std::uint32_t segment) const { return segments_[segment].words; }

  // The one check of an object's place: `words` words from word `start` lie inside
  // `segment`. Overflow is tested before size.
  bool within(std::uint32_t segment, std::int64_t start, std::uint64_t words) const {
    const std::uint64_t size = segments_[segment].words;
    return start >= 0 && static_cast<std::uint64_t>(start) <= size &&
           words <= size - static_cast<std::uint64_t>(start);
  }
  // The address of a word that within() has placed.
  const std::uint8_t* word_address(std::uint32_t segment, std::uint64_t word) const {
    return segments_[segment].start + word * kBytesPerWord;
  }

 private:
  struct SegmentView {
    const std::uint8_t* start;
    std::uint32_t words;
  };

  Message() = default;

  std::vector<SegmentView> segments_;
  std::size_t message_bytes_ = 0;
  std::uint64_t budget_words_ = 0;
  bool budget_is_traversal_limit_ = false;
  std::uint32_t nesting_limit_ = 0;
};

// One read of a Message, with its own budget.
class MessageReader {
 public:
  explicit MessageReader(const Message& message)
      : message_(&message), budget_(message.budget_words()) {}
  // A reader without a budget to exhaust, for a message that a budgeted read has passed.
  static MessageReader unmetered(const Message& message) {
    MessageReader reader(message);
    reader.budget_ = std::numeric_limits<std::uint64_t>::max();
    return reader;
  }

  const Message& message() const { return *message_; }

  [[nodiscard]] Result<StructReader> root() const;
  // The reads below are forced inline for the same reason as the near paths.
  [[nodiscard]] [[gnu::always_inline]] Result<StructReader> read_struct(const StructReader& parent,
                                                                        PointerField field) const {
    StructReader s;
    if (near_struct(parent, field, s)) return s;
    return read_struct_checked(parent, field);
  }
  [[nodiscard]] [[gnu::always_inline]] Result<ListReader> read_list(const StructReader& parent,
                                                                    PointerField field,
                                                                    ListExpectation expect) const {
    ListReader list;
    if (expect.kind == ListExpectation::Kind::Structs &&
        near_struct_list(parent, field, expect.min_element_words, list)) {
      return list;
    }
    return read_list_checked(parent, field, expect);
  }
  // Text content without its closing NUL; a null pointer reads as empty.
  [[nodiscard]] [[gnu::always_inline]] Result<std::span<const std::uint8_t>> read_text(
      const StructReader& parent, PointerField field) const {
    std::span<const std::uint8_t> bytes;
    if (near_bytes(parent, field, true, bytes)) return bytes;
    return read_text_checked(parent, field);
  }
  // Data content; a null pointer reads as empty.
  [[nodiscard]] [[gnu::always_inline]] Result<std::span<const std::uint8_t>> read_data(
      const StructReader& parent, PointerField field) const {
    std::span<const std::uint8_t> bytes;
    if (near_bytes(parent, field, false, bytes)) return bytes;
    return read_data_checked(parent, field);
  }

 private:
  // A pointer after far pointers are followed: its word, and where its target starts.
  struct Resolved {
    std::uint64_t word;  // the pointer (or landing pad / tag) that describes the target
    std::uint32_t segment;
    std::int64_t target;  // word index in `segment`; may be out of range until checked
  };

  // The one charge against the budget: takes `words` and says true, or, when fewer are
  // left, takes nothing and says false.
  bool try_charge(std::uint64_t words) const {
    if (words > budget_) return false;
    budget_ -= words;
    return true;
  }

  // The common case of each read, inline: a null pointer, or a near pointer of the
  // expected kind to an object inside its segment within the budget. Each returns false,
  // having changed nothing, for anything else, which the checked path then reads with all
  // of its checks and errors. Their inlining is forced: left to itself, the compiler
  // keeps them as calls, which cost as much again as their bodies.
  bool near_struct(const StructReader& parent, PointerField field, StructReader& out) const;
  bool near_struct_list(const StructReader& parent, PointerField field,
                        std::uint32_t min_element_words, ListReader& out) const;
  bool near_bytes(const StructReader& parent, PointerField field, bool text,
                  std::span<const std::uint8_t>& out) const;
  // The pointer word at `field` of `parent`, or nullptr when `field` lies beyond its
  // pointer section; `at` is its word index.
  const std::uint8_t* pointer_at(const StructReader& parent, PointerField field,
                                 std::uint64_t& at) const {
    if (field.index >= parent.pointer_count) return nullptr;
    at = parent.pointers_word + field.index;
    return message_->word_address(parent.segment, at);
  }
  // Where a near pointer at word `at` points, when `words` from there lie in `segment`.
  bool near_target(std::uint32_t segment, std::uint64_t at, std::uint64_t word, std::uint64_t words,
                   std::uint64_t& target) const {
    const std::int64_t start = static_cast<std::int64_t>(at) + 1 + offset_of(word);
    if (!message_->within(segment, start, words)) return false;
    target = static_cast<std::uint64_t>(start);
    return true;
  }

  // A struct whose data section begins at word `target` of `segment`, after every check.
  StructReader struct_of(std::uint32_t segment, std::uint64_t target, std::uint16_t data_words,
                         std::uint16_t pointers, std::int32_t nesting) const {
    StructReader s;
    s.message = message_;
    s.data = message_->word_address(segment, target);
    s.data_bytes = std::uint32_t{data_words} * kBytesPerWord;
    s.segment = segment;
    s.pointers_word = target + data_words;
    s.pointer_count = pointers;
    s.nesting_ = nesting;
    return s;
  }
  // A list whose first element begins at word `start_word` of `segment`, after every check.
  ListReader list_of(std::uint32_t segment, std::uint64_t start_word, std::uint32_t count,
                     std::uint32_t stride, std::uint32_t element_data_bytes,
                     std::uint16_t element_pointers, std::int32_t nesting) const {
    ListReader list;
    list.message = message_;
    list.start = message_->word_address(segment, start_word);
    list.count = count;
    list.stride = stride;
    list.element_data_bytes = element_data_bytes;
    list.element_pointers = element_pointers;
    list.segment = segment;
    list.start_word = start_word;
    list.nesting_ = nesting;
    return list;
  }

  [[nodiscard]] Result<StructReader> read_struct_checked(const StructReader& parent,
                                                         PointerField field) const;
  [[nodiscard]] Result<ListReader> read_list_checked(const StructReader& parent, PointerField field,
                                                     ListExpectation expect) const;
  [[nodiscard]] Result<std::span<const std::uint8_t>> read_text_checked(const StructReader& parent,
                                                                        PointerField field) const;
  [[nodiscard]] Result<std::span<const std::uint8_t>> read_data_checked(const StructReader& parent,
                                                                        PointerField field) const;
  [[nodiscard]] Result<Resolved> resolve(std::uint32_t segment, std::uint64_t pointer_word) const;
  [[nodiscard]] Result<void> in_segment(std::uint32_t segment, std::int64_t start,
                                        std::uint64_t words) const;
  std::int64_t placed(const Resolved& r, std::uint64_t words) const;
  [[nodiscard]] Result<void> charge(std::uint64_t words) const;
  std::unexpected<PackageError> nesting_exceeded() const;
  [[nodiscard]] Result<StructReader> struct_at(const Resolved& r, std::int32_t nesting) const;
  [[nodiscard]] Result<ListReader> list_at(const Resolved& r, ListExpectation expect,
                                           std::int32_t nesting) const;
  [[nodiscard]] Result<ListReader> composite_list_at(const Resolved& r, ListExpectation expect,
                                                     std::int32_t nesting) const;
  [[nodiscard]] Result<ListReader> read_byte_list(const StructReader& parent, PointerField field,
                                                  const char* what) const;

  const Message* message_;
  mutable std::uint64_t budget_;
};

// What a composite list of `count` elements of `per_element` words each, `words` words of
// content in all, costs beyond its tag: its words, or `min_element_words` per element
// when that is more (an element of no words still costs one).
inline std::uint64_t composite_cost(std::uint64_t words, std::uint32_t count,
                                    std::uint64_t per_element, std::uint32_t min_element_words) {
  const std::uint64_t least = per_element == 0 && min_element_words == 0 ? 1 : min_element_words;
  const std::uint64_t floor = std::uint64_t{count} * least;
  return floor > words ? floor : words;
}

[[gnu::always_inline]] inline bool MessageReader::near_bytes(
    const StructReader& parent, PointerField field, bool text,
    std::span<const std::uint8_t>& out) const {
  std::uint64_t at = 0;
  const std::uint8_t* pointer = pointer_at(parent, field, at);
  const std::uint64_t word = pointer == nullptr ? 0 : load_le<std::uint64_t>(pointer);
  if (word == 0) {
    out = {};
    return true;
  }
  constexpr std::uint64_t kByteList = (std::uint64_t{2} << 32) | 1;  // element size, kind
  if ((word & ((std::uint64_t{7} << 32) | 3)) != kByteList) return false;
  const std::uint64_t count = list_count_of(word);
  const std::uint64_t words = (count + 7) / kBytesPerWord;
  std::uint64_t target = 0;
  if (!near_target(parent.segment, at, word, words, target)) return false;
  const std::uint8_t* start = message_->word_address(parent.segment, target);
  if (text && (count == 0 || start[count - 1] != 0)) return false;
  if (!try_charge(words)) return false;
  out = {start, static_cast<std::size_t>(text ? count - 1 : count)};
  return true;
}

[[gnu::always_inline]] inline bool MessageReader::near_struct_list(const StructReader& parent,
                                                                   PointerField field,
                                                                   std::uint32_t min_element_words,
                                                                   ListReader& out) const {
  std::uint64_t at = 0;
  const std::uint8_t* pointer = pointer_at(parent, field, at);
  const std::uint64_t word = pointer == nullptr ? 0 : load_le<std::uint64_t>(pointer);
  if (word == 0) {
    out = ListReader{};
    return true;
  }
  constexpr std::uint64_t kCompositeList = (std::uint64_t{7} << 32) | 1;
  if ((word & ((std::uint64_t{7} << 32) | 3)) != kCompositeList || parent.nesting_ <= 0) {
    return false;
  }
  const std::uint64_t words = list_count_of(word);
  std::uint64_t target = 0;
  if (!near_target(parent.segment, at, word, words + 1, target)) return false;
  const std::uint64_t tag = load_le<std::uint64_t>(message_->word_address(parent.segment, target));
  const std::uint32_t count = tag_count_of(tag);
  const auto [data_words, pointers] = struct_size_of(tag);
  const std::uint64_t per_element = std::uint64_t{data_words} + pointers;
  if ((tag & 3) != 0 || per_element == 0 || per_element * count > words) return false;
  if (!try_charge(composite_cost(words, count, per_element, min_element_words) + 1)) return false;
  out = list_of(parent.segment, target + 1, count,
                static_cast<std::uint32_t>(per_element * kBytesPerWord),
                std::uint32_t{data_words} * kBytesPerWord, pointers, parent.nesting_ - 1);
  return true;
}

[[gnu::always_inline]] inline bool MessageReader::near_struct(const StructReader& parent,
                                                              PointerField field,
                                                              StructReader& out) const {
  std::uint64_t at = 0;
  const std::uint8_t* pointer = pointer_at(parent, field, at);
  const std::uint64_t word = pointer == nullptr ? 0 : load_le<std::uint64_t>(pointer);
  if (word == 0) {
    out = StructReader{};
    return true;
  }
  if ((word & 3) != 0 || parent.nesting_ <= 0) return false;
  const auto [data_words, pointers] = struct_size_of(word);
  const std::uint64_t words = std::uint64_t{data_words} + pointers;
  std::uint64_t target = 0;
  // An empty struct may point anywhere; the checked path places it.
  if (words == 0 || !near_target(parent.segment, at, word, words, target) || !try_charge(words)) {
    return false;
  }
  out = struct_of(parent.segment, target, data_words, pointers, parent.nesting_ - 1);
  return true;
}

// Reads exactly one framed message from `input` into memory, trusting no size before
// the bytes arrive.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_message_bytes(std::istream& input);

}  // namespace quarn_package::detail::wire

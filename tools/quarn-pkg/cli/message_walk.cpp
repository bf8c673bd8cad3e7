#include "cli/message_walk.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quarn_pkg {
namespace {

constexpr std::uint64_t kWordBytes = 8;
// The reader's own limits: more segments or deeper nesting than it accepts is not worth
// walking.
constexpr std::uint64_t kMaxSegments = 512;
constexpr std::size_t kMaxNesting = 64;

// Pointer kinds and list element sizes, as the encoding numbers them.
constexpr std::uint64_t kStructPointer = 0, kListPointer = 1, kFarPointer = 2;
constexpr std::uint32_t kPointerList = 6, kCompositeList = 7;

struct Segment {
  std::uint64_t offset = 0;  // of its first byte in the input
  std::uint64_t words = 0;
};

// Pointers still to visit: `count` elements `stride` words apart, each with `pointers`
// pointers from `word` on.
struct PointerRun {
  std::uint32_t segment = 0;
  std::uint64_t word = 0;
  std::uint64_t count = 0;
  std::uint64_t stride = 0;
  std::uint64_t pointers = 0;
  std::uint64_t next = 0;  // of count * pointers
};

// Where a pointer leads, once far pointers are followed: the word after which its offset
// counts (or, from a double-far landing pad, the object itself) and the word that says what
// the object is.
struct Target {
  std::uint32_t segment = 0;
  std::int64_t start = 0;
  std::uint64_t tag = 0;
};

std::int64_t signed_offset(std::uint64_t pointer) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(pointer)) >> 2;
}

class Walk {
 public:
  Walk(std::span<const std::uint8_t> input, const NeedBytes& need) : input_(input), need_(need) {}

  bool run() {
    if (!read_framing() || !need_words(0, 0, 1)) return false;
    stack_.push_back({.segment = 0, .word = 0, .count = 1, .pointers = 1});
    while (!stack_.empty()) {
      PointerRun& run = stack_.back();
      if (run.next == run.count * run.pointers) {
        stack_.pop_back();
        continue;
      }
      const std::uint64_t element = run.next / run.pointers, index = run.next % run.pointers;
      ++run.next;
      // May grow the stack, so `run` is not used after it.
      if (!follow(run.segment, run.word + element * run.stride + index)) return false;
    }
    return true;
  }

 private:
  bool need(std::uint64_t offset, std::uint64_t length) {
    return offset <= input_.size() && length <= input_.size() - offset && need_(offset, length);
  }

  bool read_framing() {
    if (!need(0, 4)) return false;
    const std::uint64_t count = std::uint64_t{load<std::uint32_t>(0)} + 1;
    const std::uint64_t table = (count / 2 + 1) * kWordBytes;
    if (count > kMaxSegments || !need(0, table)) return false;
    std::uint64_t offset = table;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t words = load<std::uint32_t>(4 + 4 * i);
      segments_.push_back({offset, words});
      offset += words * kWordBytes;
    }
    budget_ = 2 * ((offset - table) / kWordBytes);
    return offset <= input_.size() && segments_[0].words > 0;
  }

  template <class T>
  T load(std::uint64_t offset) const {
    T value;
    std::memcpy(&value, input_.data() + offset, sizeof value);
    return value;
  }
  std::uint64_t word_at(std::uint32_t segment, std::uint64_t word) const {
    return load<std::uint64_t>(segments_[segment].offset + word * kWordBytes);
  }

  bool within(std::uint32_t segment, std::int64_t start, std::uint64_t words) const {
    if (segment >= segments_.size() || start < 0) return false;
    const std::uint64_t size = segments_[segment].words;
    const auto first = static_cast<std::uint64_t>(start);
    return first <= size && words <= size - first;
  }
  // Checks a stretch of words, charges it to the budget and asks for its bytes.
  bool need_words(std::uint32_t segment, std::int64_t start, std::uint64_t words) {
    if (!within(segment, start, words)) return false;
    const std::uint64_t charge = std::max<std::uint64_t>(words, 1);
    if (charge > budget_) return false;
    budget_ -= charge;
    return need(segments_[segment].offset + static_cast<std::uint64_t>(start) * kWordBytes,
                words * kWordBytes);
  }

  bool push(const PointerRun& run) {
    if (run.count == 0 || run.pointers == 0) return true;
    if (stack_.size() >= kMaxNesting) return false;
    stack_.push_back(run);
    return true;
  }

  // Resolves far pointers: a landing pad of one word is the pointer itself, one of two
  // words points at the object and then says what it is.
  bool resolve(std::uint32_t segment, std::uint64_t word, Target& target) {
    const std::uint64_t pointer = word_at(segment, word);
    if ((pointer & 3) != kFarPointer) {
      target = {segment, static_cast<std::int64_t>(word) + 1 + signed_offset(pointer), pointer};
      return true;
    }
    const auto pad_segment = static_cast<std::uint32_t>(pointer >> 32);
    const auto pad = static_cast<std::int64_t>((pointer >> 3) & ((1u << 29) - 1));
    const bool double_far = (pointer & 4) != 0;
    if (!need_words(pad_segment, pad, double_far ? 2 : 1)) return false;
    const std::uint64_t landing = word_at(pad_segment, static_cast<std::uint64_t>(pad));
    if (!double_far) {
      if ((landing & 3) == kFarPointer) return false;
      target = {pad_segment, pad + 1 + signed_offset(landing), landing};
      return true;
    }
    if ((landing & 7) != kFarPointer) return false;
    target = {static_cast<std::uint32_t>(landing >> 32),
              static_cast<std::int64_t>((landing >> 3) & ((1u << 29) - 1)),
              word_at(pad_segment, static_cast<std::uint64_t>(pad) + 1)};
    return true;
  }

  bool follow(std::uint32_t segment, std::uint64_t word) {
    if (word_at(segment, word) == 0) return true;  // null
    Target t;
    if (!resolve(segment, word, t)) return false;
    const auto high = static_cast<std::uint32_t>(t.tag >> 32);
    switch (t.tag & 3) {
      case kStructPointer: {
        const std::uint64_t data = high & 0xffff, pointers = high >> 16;
        return need_words(t.segment, t.start, data + pointers) &&
               push({.segment = t.segment,
                     .word = static_cast<std::uint64_t>(t.start) + data,
                     .count = 1,
                     .pointers = pointers});
      }
      case kListPointer:
        return follow_list(t, high & 7, high >> 3);
      default:  // a capability: nothing in the message behind it
        return true;
    }
  }

  bool follow_list(const Target& t, std::uint32_t element_size, std::uint64_t count) {
    if (element_size == kPointerList)
      return need_words(t.segment, t.start, count) &&
             push({.segment = t.segment,
                   .word = static_cast<std::uint64_t>(t.start),
                   .count = count,
                   .stride = 1,
                   .pointers = 1});
    if (element_size != kCompositeList) return true;  // bytes or numbers: payload
    // The tag word, then `count` words of elements.
    if (!within(t.segment, t.start, count + 1) || !need_words(t.segment, t.start, 1)) return false;
    const std::uint64_t tag = word_at(t.segment, static_cast<std::uint64_t>(t.start));
    const std::uint64_t elements = (tag >> 2) & ((1u << 30) - 1);
    const std::uint64_t data = (tag >> 32) & 0xffff, pointers = tag >> 48;
    if ((tag & 3) != kStructPointer || elements * (data + pointers) > count) return false;
    // Elements of no size still cost a word each.
    if (elements > count && elements - count > budget_) return false;
    budget_ -= elements > count ? elements - count : 0;
    return need_words(t.segment, t.start + 1, count) &&
           push({.segment = t.segment,
                 .word = static_cast<std::uint64_t>(t.start) + 1 + data,
                 .count = elements,
                 .stride = data + pointers,
                 .pointers = pointers});
  }

  std::span<const std::uint8_t> input_;
  const NeedBytes& need_;
  std::vector<Segment> segments_;
  std::uint64_t budget_ = 0;
  std::vector<PointerRun> stack_;
};

}  // namespace

bool walk_message(std::span<const std::uint8_t> input, const NeedBytes& need) {
  return Walk(input, need).run();
}

}  // namespace quarn_pkg

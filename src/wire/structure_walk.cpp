/*
 * Decides which bytes of a message its readers will look at, whatever the schema. Walk reads the
 * segment table, then follows pointers depth first from the root pointer at word 0 of segment 0,
 * asking the NeedBytes callback for each stretch before reading it. A stack of PointerRun entries
 * holds the pointer sections still to visit, pushed by structs and by lists of pointers or
 * structs, and resolve turns far pointers into targets. Every stretch is charged to one budget set
 * from the message's word count, and any failure ends the walk with false.
 */
#include "wire/structure_walk.hpp"

#include <algorithm>
#include <vector>

#include "quarn_package/reader_options.hpp"
#include "wire/framing.hpp"
#include "wire/layout.hpp"

namespace quarn_package::detail::wire {
namespace {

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

// Where a pointer leads once far pointers are followed: the word its target starts at and
// the word that says what the target is.
struct Target {
  std::uint32_t segment = 0;
  std::int64_t start = 0;
  std::uint64_t tag = 0;
};

class Walk {
 public:
  Walk(std::span<const std::uint8_t> input, const NeedBytes& need) : input_(input), need_(need) {}

  // The root pointer is fetched and charged before anything reads it. Pointers are taken in order
  // within a run: with 2 pointers per element, next = 5 gives element 2, index 1, so the word read
  // is word + 2 * stride + 1.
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
  // Comparing against size - offset keeps the sum from overflowing, and need_ is asked only for
  // stretches inside the input.
  bool need(std::uint64_t offset, std::uint64_t length) {
    return offset <= input_.size() && length <= input_.size() - offset && need_(offset, length);
  }

  bool read_framing() {
    if (!need(0, 4)) return false;
    const auto count = segment_count(input_.first<4>());
    if (!count || !need(0, table_bytes(*count))) return false;
    std::uint64_t offset = table_bytes(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
      const std::uint64_t words = segment_words(input_.data(), i);
      segments_.push_back({offset, words});
      offset += words * kBytesPerWord;
    }
    budget_ = kBudgetPerWord * ((offset - table_bytes(*count)) / kBytesPerWord);
    // The segments the table claims must all fit in the input, and segment 0 must hold at least
    // the root pointer.
    return offset <= input_.size() && segments_[0].words > 0;
  }

  // Unchecked: callers read only words that an earlier need_words call has covered.
  std::uint64_t word_at(std::uint32_t segment, std::uint64_t word) const {
    return load_le<std::uint64_t>(input_.data() + segments_[segment].offset + word * kBytesPerWord);
  }

  // Fails on negative starts, which a pointer's signed offset can produce, and on stretches past
  // the segment's end, without adding start and length.
  bool within(std::uint32_t segment, std::int64_t start, std::uint64_t words) const {
    if (segment >= segments_.size() || start < 0) return false;
    const std::uint64_t size = segments_[segment].words;
    const auto first = static_cast<std::uint64_t>(start);
    return first <= size && words <= size - first;
  }
  // Checks a stretch of words, charges it to the budget and asks for its bytes.
  bool need_words(std::uint32_t segment, std::int64_t start, std::uint64_t words) {
    if (!within(segment, start, words)) return false;
    // Zero-word stretches, such as an empty struct, still cost one word, so they too use up the
    // budget.
    const std::uint64_t charge = std::max<std::uint64_t>(words, 1);
    if (charge > budget_) return false;
    budget_ -= charge;
    return need(segments_[segment].offset + static_cast<std::uint64_t>(start) * kBytesPerWord,
                words * kBytesPerWord);
  }

  bool push(const PointerRun& run) {
    // Runs with no pointers are dropped without taking a stack slot; the nesting limit caps how
    // many runs are open at once, not how many pointers there are.
    if (run.count == 0 || run.pointers == 0) return true;
    if (stack_.size() >= kDefaultNestingLimit) return false;
    stack_.push_back(run);
    return true;
  }

  // Near pointers count their offset from the word after them. A single far pointer leads to a
  // one-word landing pad read as a near pointer; a double far leads to two words, a far pointer to
  // the object's start and then its tag.
  bool resolve(std::uint32_t segment, std::uint64_t word, Target& target) {
    const std::uint64_t pointer = word_at(segment, word);
    if (kind_of(pointer) != PointerKind::Far) {
      target = {segment, static_cast<std::int64_t>(word) + 1 + offset_of(pointer), pointer};
      return true;
    }
    const FarPointer far = far_pointer_of(pointer);
    if (!need_words(far.segment, far.word, far.double_far ? 2 : 1)) return false;
    const std::uint64_t pad = word_at(far.segment, far.word);
    if (!far.double_far) {
      if (kind_of(pad) == PointerKind::Far) return false;
      target = {far.segment, std::int64_t{far.word} + 1 + offset_of(pad), pad};
      return true;
    }
    if (kind_of(pad) != PointerKind::Far) return false;
    const FarPointer object = far_pointer_of(pad);
    // The object's segment and start are checked only later, by the need_words that its tag leads
    // to.
    target = {object.segment, object.word, word_at(far.segment, std::uint64_t{far.word} + 1)};
    return true;
  }

  bool follow(std::uint32_t segment, std::uint64_t word) {
    if (word_at(segment, word) == 0) return true;  // null
    Target t;
    if (!resolve(segment, word, t)) return false;
    switch (kind_of(t.tag)) {
      case PointerKind::Struct: {
        const StructSize size = struct_size_of(t.tag);
        // The struct's data and pointer words are charged and fetched together, but only its
        // pointer section, data_words after its start, is pushed to visit.
        return need_words(t.segment, t.start, size.total_words()) &&
               push({.segment = t.segment,
                     .word = static_cast<std::uint64_t>(t.start) + size.data_words,
                     .count = 1,
                     .pointers = size.pointers});
      }
      case PointerKind::List:
        return follow_list(t, element_size_of(t.tag), list_count_of(t.tag));
      default:  // a capability: nothing in the message behind it
        return true;
    }
  }

  bool follow_list(const Target& t, ElementSize element_size, std::uint64_t count) {
    if (element_size == ElementSize::Pointer)
      return need_words(t.segment, t.start, count) &&
             push({.segment = t.segment,
                   .word = static_cast<std::uint64_t>(t.start),
                   .count = count,
                   .stride = 1,
                   .pointers = 1});
    if (element_size != ElementSize::Composite) return true;  // bytes or numbers: payload
    // The tag word, then `count` words of elements.
    if (!within(t.segment, t.start, count + 1) || !need_words(t.segment, t.start, 1)) return false;
    const std::uint64_t tag = word_at(t.segment, static_cast<std::uint64_t>(t.start));
    const std::uint64_t elements = tag_count_of(tag);
    const StructSize size = struct_size_of(tag);
    // The elements must fit the words the pointer gave: 3 elements of a struct with 1 data word
    // and 1 pointer need 6 words, so count must be at least 6.
    if (kind_of(tag) != PointerKind::Struct || elements * size.total_words() > count) return false;
    // Elements of no size still cost a word each.
    if (elements > count && elements - count > budget_) return false;
    budget_ -= elements > count ? elements - count : 0;
    // Each element's pointer section, data_words after its start, is visited stride words apart.
    return need_words(t.segment, t.start + 1, count) &&
           push({.segment = t.segment,
                 .word = static_cast<std::uint64_t>(t.start) + 1 + size.data_words,
                 .count = elements,
                 .stride = size.total_words(),
                 .pointers = size.pointers});
  }

  std::span<const std::uint8_t> input_;
  const NeedBytes& need_;
  std::vector<Segment> segments_;
  std::uint64_t budget_ = 0;
  std::vector<PointerRun> stack_;
};

}  // namespace

bool walk_structure(std::span<const std::uint8_t> input, const NeedBytes& need) {
  return Walk(input, need).run();
}

}  // namespace quarn_package::detail::wire

// The message builder: a package large enough for several segments, checked against a
// model of the allocation rule (every object is looked up through the written pointers,
// following far pointers, in creation order and must sit exactly where the rule puts
// it), and the records too large for the format, refused before anything is written.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "support/examples.hpp"
#include "support/words.hpp"
#include "wire/builder.hpp"

namespace quarn_package {
namespace {

using testing::FramedMessage;

// A word position: a segment index and a word index within that segment.
struct Loc {
  std::size_t segment;
  std::size_t word;
};

// The allocation rule, written out on its own: first segment 1024 words; the pointer's
// segment if the object fits; else the first segment with room for object and pad;
// else a new segment of max(needed, next-size), next-size growing by each segment.
class AllocationModel {
 public:
  // Where the rule puts an object. `far` is set when the object lands outside the pointer's
  // segment, and `pad` is then the word just before it.
  struct Placement {
    Loc object;
    bool far;
    Loc pad;
  };

  // Places an object of `words` words for a pointer in pointer.segment. With segment 0 holding
  // 1000 of 1024 words, 24 more fit in place; an 8000-word object does not. If no segment has 8001
  // free words, a new one of max(8001, 2048) = 8001 words opens and next_ becomes 2048 + 8001 =
  // 10049. The pad is word 0 and the object starts at word 1.
  Placement place(Loc pointer, std::size_t words) {
    Seg& own = segments_[pointer.segment];
    if (own.used + words <= own.capacity) {
      own.used += words;
      return {{pointer.segment, own.used - words}, false, {}};
    }
    // The search needs words + 1 because the pad goes in front of the object in the same segment.
    std::size_t s = 0;
    while (s < segments_.size() && segments_[s].used + words + 1 > segments_[s].capacity) ++s;
    if (s == segments_.size()) {
      const std::size_t size = std::max(words + 1, next_);
      // next_ grows by each new segment's size but is capped at 2^29 words.
      next_ = std::min<std::size_t>(next_ + size, std::size_t{1} << 29);
      segments_.push_back({size, 0});
    }
    // The pad takes the first free word and the object the words right after it.
    const Loc pad{s, segments_[s].used};
    segments_[s].used += words + 1;
    return {{s, pad.word + 1}, true, pad};
  }

  std::size_t segment_count() const { return segments_.size(); }
  std::size_t used(std::size_t s) const { return segments_[s].used; }

 private:
  struct Seg {
    std::size_t capacity;
    std::size_t used;
  };
  // Segment 0 has 1024 words of capacity and starts with one word used.
  std::vector<Seg> segments_{{1024, 1}};  // the root pointer is word 0
  std::size_t next_ = 2048;
};

// Text carries a NUL: 6 bytes take (6 + 1 + 7) / 8 = 1 word, while 8 bytes take 2.
std::size_t text_words(std::size_t bytes) { return (bytes + 1 + 7) / 8; }
// Data has no NUL: 8 bytes take 1 word, 9 take 2 and 0 take 0.
std::size_t data_words(std::size_t bytes) { return (bytes + 7) / 8; }
// One tag word in front of `count` elements of `element_words` each.
std::size_t list_words(std::size_t count, std::size_t element_words) {
  return 1 + count * element_words;
}

// Walks the message in the writer's creation order for applications that only use
// tiles and inputs, checking each object against the model.
class CreationOrderWalk {
 public:
  // `m` must outlive the walk, which keeps only a reference.
  explicit CreationOrderWalk(const FramedMessage& m) : m_(m) {}

  // Asks the model where the object belongs, follows the written pointer to where it is, and
  // compares the two. It returns the model's location, so the walk keeps going after a mismatch. A
  // far object placed in any segment but the newest counts as reused.
  Loc visit(Loc pointer, std::size_t words) {
    const auto expected = model_.place(pointer, words);
    const auto actual = m_.follow(pointer.segment, pointer.word);
    EXPECT_EQ(actual.far, expected.far) << "object " << objects_;
    EXPECT_EQ(actual.segment, expected.object.segment) << "object " << objects_;
    EXPECT_EQ(actual.word, expected.object.word) << "object " << objects_;
    if (expected.far) {
      EXPECT_EQ(actual.pad_word, expected.pad.word) << "object " << objects_;
      ++far_;
      if (expected.object.segment + 1 < model_.segment_count()) ++reused_;
    }
    ++objects_;
    return expected.object;
  }

  void walk(const Application& app) {
    // The root is 14 words: 2 data words and 12 pointers, of which slots 0 to 11 are visited
    // below.
    const Loc root = visit({0, 0}, 14);
    // Pointer slot p of a struct at `s` sits after its data words.
    auto field = [&](Loc s, std::size_t data, std::size_t p) {
      return Loc{s.segment, s.word + data + p};
    };
    visit(field(root, 2, 0), text_words(app.compiler_version.size()));
    visit(field(root, 2, 1), text_words(6));
    // Tile records are 3 words each, 2 data and 1 pointer, and that pointer leads to the segment
    // list.
    const Loc tiles = visit(field(root, 2, 2), list_words(app.tiles.size(), 3));
    for (std::size_t i = 0; i < app.tiles.size(); ++i) {
      const Loc tile{tiles.segment, tiles.word + 1 + 3 * i};
      const auto& segments = app.tiles[i].segments;
      // Segment records are also 3 words, with their single pointer leading to the data.
      const Loc list = visit(field(tile, 2, 0), list_words(segments.size(), 3));
      for (std::size_t j = 0; j < segments.size(); ++j) {
        visit(field({list.segment, list.word + 1 + 3 * j}, 2, 0),
              data_words(segments[j].data.size()));
      }
    }
    // Binding records hold 4 pointers and no data: name, dtype, shape and slices.
    const Loc inputs = visit(field(root, 2, 3), list_words(app.inputs.size(), 4));
    for (std::size_t i = 0; i < app.inputs.size(); ++i) {
      const Binding& b = app.inputs[i];
      const Loc binding{inputs.segment, inputs.word + 1 + 4 * i};
      visit(field(binding, 0, 0), text_words(b.name.size()));
      visit(field(binding, 0, 1), text_words(b.dtype.size()));
      // The shape is a list of u32 packed two to a word, with no tag word: 3 entries take (12 + 7)
      // / 8 = 2 words.
      visit(field(binding, 0, 2), (b.shape.size() * 4 + 7) / 8);
      visit(field(binding, 0, 3), list_words(b.slices.size(), 3));
    }
    // The remaining root pointers come in the writer's order. First two one-word objects, then a
    // 5-word struct with three pointers of 1, 0 and 1 words, then slots 7 to 11.
    visit(field(root, 2, 4), 1);
    visit(field(root, 2, 5), 1);
    const Loc exchange = visit(field(root, 2, 6), 5);
    visit(field(exchange, 2, 0), 1);
    visit(field(exchange, 2, 1), 0);
    visit(field(exchange, 2, 2), 1);
    for (std::size_t p = 7; p < 12; ++p) visit(field(root, 2, p), 1);
  }

  const AllocationModel& model() const { return model_; }
  int far_pointers() const { return far_; }
  int reused_segments() const { return reused_; }

 private:
  const FramedMessage& m_;
  AllocationModel model_;
  int objects_ = 0;
  int far_ = 0;
  int reused_ = 0;
};

// Six tiles with three segments each plus 400 inputs give enough objects of mixed sizes to open
// new segments, use far pointers and refill earlier segments.
Application many_segment_application() {
  Application app = testing::minimal_application();
  app.tiles.clear();
  // The 64000-byte data needs 8000 words, more than the first two segment sizes; 12 and 0 bytes
  // are small enough for leftover room.
  const std::size_t sizes[] = {5000, 20000, 1500, 64000, 12, 0, 9000};
  for (std::uint32_t t = 0; t < 6; ++t) {
    TileImage tile{.physical_tile = t};
    std::uint32_t address = kTileMemoryBase;
    for (std::size_t j = 0; j < 3; ++j) {
      // Tile t takes table entries t, t + 1 and t + 2, wrapping after the seventh.
      const std::size_t n = sizes[(t + j) % std::size(sizes)];
      std::vector<std::uint8_t> data(n);
      for (std::size_t k = 0; k < n; ++k) data[k] = static_cast<std::uint8_t>(k * 7 + t);
      // Each segment is 8 bytes larger than its data, and the next segment starts right after it.
      const auto size = static_cast<std::uint32_t>(n + 8);
      tile.segments.push_back({address, size, std::move(data), 0});
      address += size;
    }
    app.tiles.push_back(std::move(tile));
  }
  for (std::uint32_t i = 0; i < 400; ++i) {
    // Every third input has an empty dtype, shapes have 0 to 3 entries, and slices cycle through
    // the six tiles.
    app.inputs.push_back(Binding{.name = "input." + std::to_string(i),
                                 .dtype = i % 3 == 0 ? "" : "f32",
                                 .shape = std::vector<std::uint32_t>(i % 4, i),
                                 .slices = {{i % 6, kTileMemoryBase, 0, 4}}});
  }
  return app;
}

TEST(MessageBuilder, LargePackageFollowsTheAllocationRule) {
  const Application app = many_segment_application();
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(app.write(bytes));
  const FramedMessage m(bytes);
  CreationOrderWalk walk(m);
  walk.walk(app);

  // The segment count and each segment's used words must match the model exactly, and the framing
  // must account for every byte of the output.
  ASSERT_EQ(m.segment_count(), walk.model().segment_count());
  for (std::size_t s = 0; s < m.segment_count(); ++s) {
    EXPECT_EQ(m.segment_words(s), walk.model().used(s)) << "segment " << s;
  }
  EXPECT_EQ(m.size_bytes(), bytes.size());
  // The case is only worth its name if it exercises every branch of the rule.
  EXPECT_GE(m.segment_count(), 4u);
  EXPECT_GT(walk.far_pointers(), 10);
  EXPECT_GT(walk.reused_segments(), 0);

  // The message must still read back as the same application.
  const auto back = Application::read(bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, app);
}

// Address space for `bytes` bytes that reads as zeros, reserved without memory behind it:
// spans over it stand for objects gigabytes large, which the refusals never touch.
class Reserved {
 public:
  // An anonymous, private, read-only mapping reads as zeros, and MAP_NORESERVE asks for no swap
  // reservation. On failure data_ holds MAP_FAILED, which ok() reports and the destructor skips.
  explicit Reserved(std::size_t bytes)
      : bytes_(bytes),
        data_(::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                     0)) {}
  ~Reserved() {
    if (data_ != MAP_FAILED) ::munmap(data_, bytes_);
  }
  Reserved(const Reserved&) = delete;
  Reserved& operator=(const Reserved&) = delete;
  bool ok() const { return data_ != MAP_FAILED; }
  template <class T>
  std::span<const T> as(std::size_t count) const {
    return {static_cast<const T*>(data_), count};
  }

 private:
  std::size_t bytes_;
  void* data_;
};

TEST(MessageBuilder, RefusesWhatTheFormatCannotHoldBeforeWritingAnything) {
  using detail::wire::PointerField;
  using detail::wire::StructBuilder;
  using detail::wire::StructSize;
  constexpr std::size_t k2To29 = std::size_t{1} << 29;
  // 4 * 2^29 bytes, that is 2 GiB, is the largest span the cases need.
  const Reserved reserved(4 * k2To29);
  ASSERT_TRUE(reserved.ok());
  constexpr PointerField kField{0};
  struct Case {
    std::string_view name;
    std::function<void(StructBuilder<false>)> fill;  // the planning pass refuses
    std::string description;
  };
  // Each case sits just past a limit of the format. 2^29 one-word records exceed the record count,
  // and 2^27 records of 4 words reach 2^29 words. 2^29 - 1 one-word records plus the tag word make
  // 2^29 words, too many for a segment. 2^29 numbers or bytes exceed the element count, and the
  // text reaches 2^29 bytes with its NUL.
  const Case cases[] = {
      {"2^29 records",
       [](auto root) {
         root.init_struct_list(kField, StructSize{1, 0}, k2To29);
       },
       "list of 536870912 records is too large for the format"},
      {"records of 2^29 words",
       [](auto root) {
         root.init_struct_list(kField, StructSize{2, 2}, k2To29 / 4);
       },
       "list of 134217728 records is too large for the format"},
      {"records of 2^29 - 1 words, 2^29 with their tag",
       [](auto root) {
         root.init_struct_list(kField, StructSize{1, 0}, k2To29 - 1);
       },
       "object of 536870912 words is too large for a message segment"},
      {"2^29 numbers",
       [&](auto root) { root.set_u32_list(kField, reserved.as<std::uint32_t>(k2To29)); },
       "list of 536870912 numbers is too large for the format"},
      {"2^29 bytes of data",
       [&](auto root) { root.set_data(kField, reserved.as<std::uint8_t>(k2To29)); },
       "list of 536870912 bytes is too large for the format"},
      {"2^29 - 1 bytes of text and its NUL",
       [&](auto root) {
         const auto chars = reserved.as<char>(k2To29 - 1);
         root.set_text(kField, std::string_view(chars.data(), chars.size()));
       },
       "list of 536870912 bytes is too large for the format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three sentinel bytes show the output is left as it was, neither cleared nor appended to.
    std::vector<std::uint8_t> output = {1, 2, 3};
    bool wrote = false;
    const Result<void> built =
        detail::wire::build_message(output, StructSize{0, 1}, [&](auto root) {
          if constexpr (std::is_same_v<decltype(root), StructBuilder<false>>) {
            c.fill(root);
          } else {
            wrote = true;
          }
        });
    // Each refusal is a TooLarge Capnp error with the case's text, returned before the writing
    // pass begins.
    EXPECT_EQ(built, std::unexpected(PackageError::capnp(CapnpErrorKind::TooLarge, c.description)));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(output, (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace quarn_package

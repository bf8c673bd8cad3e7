/*
 * Builds hostile inputs for the package and profile readers: messages that are small on the wire
 * but would cost far more memory or time if every element, pointer or segment they name were
 * followed naively. Each input starts from a written valid record (the minimal application or the
 * worked report). A Crafted message then appends words and repoints one root field at them, and
 * the result comes back framed as bytes. The two public builders run every list encoding over
 * every list field, then add aliasing, deep nesting, segment-count and oversized-table cases. Each
 * case is scaled by n and named for reporting.
 */
#include "amplification.hpp"

#include "crafted.hpp"
#include "package/schema.hpp"
#include "profile/schema.hpp"
#include "support/examples.hpp"
#include "traversal/element_cost.hpp"

namespace quarn_package::testing {
namespace {

namespace schema = detail::schema;
// Cap'n Proto list element-size codes for the list pointers built below: void, one byte per
// element, and composite (tag word plus inline structs).
constexpr std::uint8_t kVoid = 0, kByte = 2, kComposite = 7;

// The write Result is cast to void, so a failed write yields whatever out holds at that point
// instead of stopping the builder.
template <class Record>
std::vector<std::uint8_t> written(const Record& record) {
  std::vector<std::uint8_t> out;
  (void)record.write(out);
  return out;
}

// How the crafted struct lists are encoded.
enum class Elements {
  ZeroSized,  // composite, elements of no size, room in the budget for every one
  Void,       // a void list, likewise with room in the budget
  Bytes,      // a byte list read as structs: one byte per record, and no room to spare
};

// Unreachable words enough for the read budget (twice the message's words) to pay for
// `count` elements of a record that costs `words` each.
std::size_t room_for(std::uint32_t count, std::uint32_t words) {
  // The read budget is twice the message's words, so count * words of cost needs half that many
  // words, rounded up, plus one. Example: 1000 elements at 3 words each gives (3000 + 1) / 2 + 1 =
  // 1501 words, a budget of 3002.
  return (std::size_t{count} * words + 1) / 2 + 1;
}

std::string name_of(Elements kind) {
  switch (kind) {
    case Elements::ZeroSized:
      return "zero-sized";
    case Elements::Void:
      return "void";
    case Elements::Bytes:
      return "byte";
  }
  // Reached only for a value outside the three enumerators, which yields an empty name.
  return "";
}

// A struct list of `count` elements at the pointer `at`, read as records that cost
// `words` each.
void empty_elements(Crafted& m, std::size_t at, std::uint32_t count, std::uint32_t words,
                    Elements kind) {
  switch (kind) {
    case Elements::ZeroSized:
      // The tag declares count elements of zero data words and zero pointers, and the list
      // pointer's word count is 0, so the whole list is the single tag word.
      m.point(at, m.append({tag_word(count, 0, 0)}), list_ptr(0, kComposite, 0));
      m.pad(room_for(count, words));
      break;
    case Elements::Void:
      // A void list has no content to read, so the target word at + 1 is never dereferenced; only
      // the element count in the pointer matters.
      m.point(at, at + 1, list_ptr(0, kVoid, count));
      m.pad(room_for(count, words));
      break;
    case Elements::Bytes:
      // Zero words enough for count bytes, rounded up to whole words: 9 bytes take 2 words. No pad
      // follows, so the list's own length is all the budget gets.
      m.point(at, m.append(std::vector<std::uint64_t>((count + 7) / 8, 0)),
              list_ptr(0, kByte, count));
      break;
  }
}

// Root field `field` points to one struct of `size` whose pointer `inner` holds the
// empty elements.
std::vector<std::uint8_t> nested_empty_elements(std::span<const std::uint8_t> base,
                                                std::uint16_t field, bool list_of_one,
                                                detail::wire::StructSize size, std::uint16_t inner,
                                                std::uint32_t count, std::uint32_t words,
                                                Elements kind) {
  Crafted m(base);
  std::size_t start;
  // A field typed as a list of structs gets a composite list of one element; a plain struct field
  // gets a struct pointer.
  if (list_of_one) {
    const std::size_t tag = m.append({tag_word(1, size.data_words, size.pointers)});
    m.pad(size.total_words());
    m.point(m.root_field(field), tag, list_ptr(0, kComposite, size.total_words()));
    // The struct's data starts after the tag word, and Crafted::field below locates its pointer
    // inner from there.
    start = tag + 1;
  } else {
    start = m.append(std::vector<std::uint64_t>(size.total_words(), 0));
    m.point(m.root_field(field), start, struct_ptr(0, size.data_words, size.pointers));
  }
  // The inner pointer slot lies after the struct's data words, which is why size.data_words is
  // passed along with start.
  empty_elements(m, Crafted::field(start, size.data_words, inner), count, words, kind);
  return m.bytes();
}

std::vector<std::uint8_t> root_empty_elements(std::span<const std::uint8_t> base,
                                              std::uint16_t field, std::uint32_t count,
                                              std::uint32_t words, Elements kind) {
  Crafted m(base);
  empty_elements(m, m.root_field(field), count, words, kind);
  return m.bytes();
}

// `count` segments of one tile whose data all point at one blob of `blob_words`.
std::vector<std::uint8_t> aliased_segment_data(std::span<const std::uint8_t> base,
                                               std::uint32_t count, std::uint32_t blob_words) {
  using T = schema::TileImage;
  using S = schema::Segment;
  // One tile holds count segments, and every segment's data pointer targets the same blob. The
  // blob is stored once, but a reader that copies each segment's data copies count * blob_words *
  // 8 bytes.
  Crafted m(base);
  const std::size_t tile_tag = m.append({tag_word(1, T::size.data_words, T::size.pointers)});
  m.pad(T::size.total_words());
  m.point(m.root_field(schema::Application::tiles.index), tile_tag,
          list_ptr(0, kComposite, T::size.total_words()));
  const std::size_t tag = m.append({tag_word(count, S::size.data_words, S::size.pointers)});
  m.pad(std::size_t{count} * S::size.total_words());
  m.point(Crafted::field(tile_tag + 1, T::size.data_words, T::segments.index), tag,
          list_ptr(0, kComposite, count * S::size.total_words()));
  // Every byte of the blob is 1, so the shared data is non-zero.
  const std::size_t blob = m.append(std::vector<std::uint64_t>(blob_words, 0x0101010101010101));
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t element = tag + 1 + std::size_t{i} * S::size.total_words();
    m.point(Crafted::field(element, S::size.data_words, S::data.index), blob,
            list_ptr(0, kByte, blob_words * 8));
  }
  return m.bytes();
}

// `count` debug symbols whose names all point at one text of `text_words`.
std::vector<std::uint8_t> aliased_names(std::span<const std::uint8_t> base, std::uint32_t count,
                                        std::uint32_t text_words) {
  using D = schema::DebugSymbol;
  Crafted m(base);
  const std::size_t tag = m.append({tag_word(count, D::size.data_words, D::size.pointers)});
  m.pad(std::size_t{count} * D::size.total_words());
  m.point(m.root_field(schema::Application::debug_symbols.index), tag,
          list_ptr(0, kComposite, count * D::size.total_words()));
  std::vector<std::uint64_t> text(text_words, 0x6161616161616161);
  // The byte list length text_words * 8 covers every word of the text, including this last one.
  text.back() = 0x0061616161616161;  // NUL-terminated
  const std::size_t blob = m.append(text);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t element = tag + 1 + std::size_t{i} * D::size.total_words();
    m.point(Crafted::field(element, D::size.data_words, D::name.index), blob,
            list_ptr(0, kByte, text_words * 8));
  }
  return m.bytes();
}

// Struct pointers nested `depth` deep from the root's first pointer.
std::vector<std::uint8_t> deep_chain(std::uint32_t depth) {
  // Each word is a struct pointer with no data words and one pointer. That pointer is the
  // following word, so the chain runs depth levels and ends at the trailing zero (null) word.
  Words s;
  for (std::uint32_t i = 0; i < depth; ++i) s.push_back(struct_ptr(0, 0, 1));
  s.push_back(0);
  return frame({s});
}

// The base message's segment followed by empty segments, `segments` in all.
std::vector<std::uint8_t> many_segments(std::span<const std::uint8_t> base,
                                        std::uint32_t segments) {
  // Only segment 0 of the base is copied; every later segment in all is left with no words.
  const FramedMessage framed(base);
  std::vector<Words> all(segments);
  for (std::size_t i = 0; i < framed.segment_words(0); ++i) all[0].push_back(framed.word(0, i));
  return frame(all);
}

// A table claiming a segment of 2^28 words, followed by one word: a stream reader that
// trusted the size would allocate gigabytes.
std::vector<std::uint8_t> huge_claim() {
  return {0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
}

}  // namespace

// For each of the three encodings, every listed root list field and the three nested lists get n
// elements. The shared-blob, depth, segment-count and oversized-table cases follow once each.
std::vector<NamedInput> package_amplifications(std::uint32_t n) {
  using A = schema::Application;
  using E = schema::HostExchange;
  using P = schema::TileProfilePlan;
  const std::vector<std::uint8_t> base = written(minimal_application());
  std::vector<NamedInput> out;
  for (const Elements elements : {Elements::ZeroSized, Elements::Void, Elements::Bytes}) {
    const std::string kind = name_of(elements);
    using detail::kElementWords;
    // Each root list field is paired with kElementWords of its record, the per-element cost that
    // room_for pays for.
    const std::pair<detail::wire::PointerField, std::uint32_t> root_lists[] = {
        {A::tiles, kElementWords<TileImage>},
        {A::inputs, kElementWords<Binding>},
        {A::entry_points, kElementWords<EntryPoint>},
        {A::device_config_writes, kElementWords<DeviceConfigWrite>},
        {A::debug_symbols, kElementWords<DebugSymbol>},
        {A::debug_regions, kElementWords<DebugRegion>}};
    for (const auto& [field, words] : root_lists) {
      out.push_back({kind + " elements in root field " + std::to_string(field.index),
                     root_empty_elements(base, field.index, n, words, elements)});
    }
    // host_exchange is a plain struct field (list_of_one false), while profile_tiles below is a
    // list and gets a one-element composite list.
    out.push_back({kind + " host calls",
                   nested_empty_elements(base, A::host_exchange.index, false, E::size,
                                         E::calls.index, n, kElementWords<HostCall>, elements)});
    out.push_back({kind + " host pages",
                   nested_empty_elements(base, A::host_exchange.index, false, E::size,
                                         E::pages.index, n, kElementWords<HostPage>, elements)});
    out.push_back({kind + " profile steps",
                   nested_empty_elements(base, A::profile_tiles.index, true, P::size,
                                         P::steps.index, n, kElementWords<ProfileStep>, elements)});
  }
  // 64 segments share a blob of n / 64 + 1 words. For n = 6400 that is 101 words stored and 64 *
  // 101 * 8 bytes if copied per segment.
  out.push_back({"aliased segment data", aliased_segment_data(base, 64, n / 64 + 1)});
  // n / 2 debug symbols all name one text of n / 2 words, so copies grow as the square of n / 2.
  out.push_back({"aliased names", aliased_names(base, n / 2, n / 2)});
  out.push_back({"deep nesting", deep_chain(n)});
  // The two inputs differ only by one empty segment.
  out.push_back({"511 segments", many_segments(base, 511)});
  out.push_back({"512 segments", many_segments(base, 512)});
  out.push_back({"table claiming 2 GiB", huge_claim()});
  return out;
}

// The same encodings for the profile: tile lists at the root and sample lists inside a one-element
// tile list. There are no aliasing cases, and only the 511-segment count is built.
std::vector<NamedInput> profile_amplifications(std::uint32_t n) {
  using P = schema::Profile;
  using T = schema::TileProfile;
  const std::vector<std::uint8_t> base = written(worked_report());
  std::vector<NamedInput> out;
  for (const Elements elements : {Elements::ZeroSized, Elements::Void, Elements::Bytes}) {
    const std::string kind = name_of(elements);
    out.push_back(
        {kind + " tiles", root_empty_elements(base, P::tiles.index, n,
                                              detail::kElementWords<TileProfile>, elements)});
    out.push_back({kind + " samples",
                   nested_empty_elements(base, P::tiles.index, true, T::size, T::samples.index, n,
                                         detail::kElementWords<CycleSample>, elements)});
  }
  out.push_back({"deep nesting", deep_chain(n)});
  out.push_back({"511 segments", many_segments(base, 511)});
  out.push_back({"table claiming 2 GiB", huge_claim()});
  return out;
}

}  // namespace quarn_package::testing

// The differences of two records, over the field descriptions of quarn_package/fields.hpp.
#include "package/field_diff.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "common/enum_names.hpp"
#include "common/text_format.hpp"
#include "package/byte_ranges.hpp"

namespace quarn_pkg {
namespace qp = quarn_package;
namespace {

struct FieldName {
  std::string_view record;
  std::string_view field;
};

// The lists whose elements are matched by a key field rather than by position.
struct ListKey {
  FieldName list;
  std::string_view key;
};
// Each entry names a list field by its record's described name, then the field of the list's
// elements that serves as its key.
constexpr std::array kListKeys{
    ListKey{{"Application", "tiles"}, "physical_tile"},
    ListKey{{"TileImage", "segments"}, "address"},
    ListKey{{"Application", "inputs"}, "name"},
    ListKey{{"Application", "outputs"}, "name"},
    ListKey{{"Application", "weights"}, "name"},
    ListKey{{"Application", "entry_points"}, "name"},
    ListKey{{"HostExchange", "calls"}, "name"},
    ListKey{{"Application", "profile_tiles"}, "physical_tile"},
};

// Tile addresses, offsets and register values, read in hex as inspect shows them.
constexpr std::array kHexFields{
    FieldName{"Segment", "address"},           FieldName{"TileImage", "entry_point"},
    FieldName{"TileImage", "command_address"}, FieldName{"TileImage", "diagnostic_address"},
    FieldName{"RegionSlice", "tile_address"},  FieldName{"DeviceConfigWrite", "offset"},
    FieldName{"DeviceConfigWrite", "value"},   FieldName{"DebugSymbol", "address"},
    FieldName{"DebugRegion", "address"},
};

// Segment data lies in tile memory from the segment's address on.
constexpr FieldName kDataAddress{"Segment", "address"};

// A stretch of data differing in many places is said in at most this many lines.
constexpr std::size_t kMaxRanges = 8;

// True only when `name` is `field` of Record, compared by the record's described name, so a field
// of the same name in another record does not match.
template <class Record>
constexpr bool is_field(FieldName name, std::string_view field) {
  return name.record == qp::RecordFields<Record>::name && name.field == field;
}

// Gives the key field of a list field of Record, or none when the list is compared by position;
// for example, list_key<TileImage>("segments") gives "address".
template <class Record>
std::optional<std::string_view> list_key(std::string_view list) {
  for (const ListKey& k : kListKeys)
    if (is_field<Record>(k.list, list)) return k.key;
  return std::nullopt;
}

template <class Record>
bool is_hex(std::string_view field) {
  return std::ranges::any_of(kHexFields, [&](FieldName f) { return is_field<Record>(f, field); });
}

// Byte vectors are tested before List in Differ::record, so segment data is diffed as address
// ranges rather than element by element.
template <class T>
concept ByteVector = std::is_same_v<T, std::vector<std::uint8_t>>;
// Any type with begin() except std::string counts as a list, so a string field falls through to
// the single-value branch.
template <class T>
concept List = requires(const T& t) {
  t.begin();
}
&&!std::is_same_v<T, std::string>;
template <class T>
concept RecordList = List<T> && qp::DescribedRecord<typename T::value_type>;

// The top record has an empty path, so its fields get bare names such as "tiles" rather than
// ".tiles".
std::string child(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// A value as the JSON form writes it.
template <class T>
Json json_value(const T& value) {
  // A described enum becomes its enumerant name, and every other value is handed to Json
  // unchanged.
  if constexpr (qp::DescribedEnum<T>) {
    return enum_name(value);
  } else {
    return value;
  }
}

// A value as the lines write it: the JSON form's text, or hex for an address.
template <class T>
std::string value_text(const T& value, bool hex_value) {
  // Only an integral value can be written in hex; a non-integral value always gets its JSON text,
  // even for a hex field.
  if constexpr (std::is_integral_v<T>) {
    if (hex_value) return hex(value);
  }
  return json_value(value).dump();
}

// Walks two records field by field and appends one FieldDifference per difference to out_; sides_
// only names the two sides in the text. Both references must outlive the Differ.
class Differ {
 public:
  Differ(const DiffSides& sides, std::vector<FieldDifference>& out) : sides_(sides), out_(out) {}

  template <qp::DescribedRecord T>
  void record(const T& a, const T& b, const std::string& path) {
    // Equal records are skipped whole, so only the subtrees that differ are walked.
    if (a == b) return;
    qp::for_each_field<T>([&](const auto& field) {
      const auto& va = field.of(a);
      const auto& vb = field.of(b);
      if (va == vb) return;
      using V = std::remove_cvref_t<decltype(va)>;
      const std::string at = child(path, field.name);
      // The field's type picks the comparison: a nested record, byte data, a record list that is
      // keyed where possible, any other list, or a single value.
      if constexpr (qp::DescribedRecord<V>) {
        record(va, vb, at);
      } else if constexpr (ByteVector<V>) {
        // The enclosing record's common Segment address lets byte ranges be shown as tile
        // addresses instead of offsets.
        data(va, vb, at, data_address(a, b));
      } else if constexpr (RecordList<V>) {
        const auto key = list_key<T>(field.name);
        // A record list without a key, or one whose keyed match gave up on a repeated key, is
        // compared by position.
        if (!key || !keyed(va, vb, at, *key)) by_position(va, vb, at);
      } else if constexpr (List<V>) {
        by_position(va, vb, at);
      } else {
        const bool hex_value = is_hex<T>(field.name);
        add(at, value_text(va, hex_value) + " != " + value_text(vb, hex_value),
            {{"kind", "value"}, {"a", json_value(va)}, {"b", json_value(vb)}});
      }
    });
  }

 private:
  void add(const std::string& path, const std::string& text, Json json, bool note = false) {
    // The object always begins with kind and path, then takes every other member of `json` in its
    // order.
    Json object = {{"kind", json["kind"]}, {"path", path}};
    for (auto& [name, value] : json.items())
      if (name != "kind") object[name] = std::move(value);
    out_.push_back({path, text, std::move(object), note});
  }

  const std::string& side(bool in_b) const { return in_b ? sides_.b : sides_.a; }

  // The address both sides' data starts at, when the record has one and they agree.
  template <class T>
  static std::optional<std::uint64_t> data_address(const T& a, const T& b) {
    // Stays empty when the record has no Segment.address field or the two sides' addresses differ;
    // the ranges are then shown as offsets.
    std::optional<std::uint64_t> address;
    qp::for_each_field<T>([&](const auto& field) {
      if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(field.of(a))>>) {
        if (is_field<T>(kDataAddress, field.name) && field.of(a) == field.of(b))
          address = field.of(a);
      }
    });
    return address;
  }

  void data(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
            const std::string& path, std::optional<std::uint64_t> address) {
    // For example, an address of 0x4c000 and a range from 0x10 to 0x18 are shown as
    // 0x4c010..0x4c018; with no common address the base is 0 and the line starts with "offsets ".
    const std::uint64_t base = address.value_or(0);
    const std::string where = address ? "" : "offsets ";
    for (const ByteRange& r : differing_ranges(a, b, kMaxRanges)) {
      add(path,
          where + hex(base + r.start) + ".." + hex(base + r.end) + ": " +
              count(r.differing, "byte differs", "bytes differ"),
          {{"kind", "bytes"},
           {"at", address ? "address" : "offset"},
           {"start", base + r.start},
           {"end", base + r.end},
           {"differing", r.differing}});
    }
    // A length difference is one extra line after the range lines.
    if (a.size() != b.size())
      add(path, count(a.size(), "byte", "bytes") + " != " + count(b.size(), "byte", "bytes"),
          {{"kind", "length"}, {"a", a.size()}, {"b", b.size()}});
  }

  template <class V>
  void by_position(const V& a, const V& b, const std::string& path) {
    // Only the first min(size) elements are paired; for example, sizes 3 and 5 compare [0] to [2],
    // then add one length line.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
      const std::string at = path + "[" + std::to_string(i) + "]";
      if constexpr (qp::DescribedRecord<typename V::value_type>) {
        record(a[i], b[i], at);
      } else if (a[i] != b[i]) {
        add(at, value_text(a[i], false) + " != " + value_text(b[i], false),
            {{"kind", "value"}, {"a", json_value(a[i])}, {"b", json_value(b[i])}});
      }
    }
    if (a.size() != b.size())
      add(path,
          count(a.size(), "element", "elements") + " != " + count(b.size(), "element", "elements"),
          {{"kind", "length"}, {"a", a.size()}, {"b", b.size()}});
  }

  // "physical_tile=3", "name=\"x\"", "address=0x4c000"
  template <qp::DescribedRecord E>
  static std::string key_of(const E& element, std::string_view key) {
    // Only an integral or string field can be the key; if no such field is named `key`, the text
    // stays empty.
    std::string text;
    qp::for_each_field<E>([&](const auto& field) {
      using V = std::remove_cvref_t<decltype(field.of(element))>;
      if constexpr (std::is_integral_v<V> || std::is_same_v<V, std::string>) {
        if (field.name == key)
          text = std::string(key) + "=" + value_text(field.of(element), is_hex<E>(field.name));
      }
    });
    return text;
  }

  using Index = std::unordered_map<std::string, std::size_t>;

  // Each element's key and the map from key to position; the first repeated key, if any.
  template <class V>
  static std::optional<std::string> index(const V& list, std::string_view key,
                                          std::vector<std::string>& keys, Index& positions) {
    keys.reserve(list.size());
    positions.reserve(list.size());
    for (const auto& element : list) {
      keys.push_back(key_of(element, key));
      // The emplace fails on a repeated key, so the first repeat is returned at once and the index
      // is left partial.
      if (!positions.emplace(keys.back(), keys.size() - 1).second) return keys.back();
    }
    return std::nullopt;
  }

  // Matches the elements by `key`; false, after a note, when a key repeats on one side.
  template <class V>
  bool keyed(const V& a, const V& b, const std::string& path, std::string_view key) {
    std::vector<std::string> keys_a, keys_b;
    Index in_a, in_b;
    auto repeated = index(a, key, keys_a, in_a);
    // b is indexed only when a has no repeat, and repeats_in_b tells which side the note names;
    // after a repeat the function returns false, so the unbuilt index of b is never used.
    const bool repeats_in_b = !repeated && (repeated = index(b, key, keys_b, in_b));
    if (repeated) {
      add(path,
          *repeated + " is not unique in " + side(repeats_in_b) +
              ", so the elements are compared by position",
          {{"kind", "by-position"}, {"key", *repeated}, {"in", repeats_in_b ? "b" : "a"}}, true);
      return false;
    }
    std::vector<std::size_t> matches;  // the position in b of each element of a, or npos
    for (const std::string& k : keys_a) {
      const auto found = in_b.find(k);
      matches.push_back(found == in_b.end() ? std::string::npos : found->second);
    }
    // The order line is added before the per-element lines of the list.
    order(matches, path, key);
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Elements are visited in a's order and named by a's key text, which matches b's for a
      // matched pair.
      const std::string at = path + "[" + keys_a[i] + "]";
      if (matches[i] != std::string::npos)
        record(a[i], b[matches[i]], at);
      else
        only_in(at, false);
    }
    // Elements whose key appears only in b are reported after all of a's elements.
    for (std::size_t j = 0; j < b.size(); ++j)
      if (!in_a.contains(keys_b[j])) only_in(path + "[" + keys_b[j] + "]", true);
    return true;
  }

  // One line when the elements of both sides come in another order.
  void order(const std::vector<std::size_t>& matches, const std::string& path,
             std::string_view key) {
    // Walks the b positions of matched elements in a's order and reports once, at the first
    // decrease; for example, matches 0, npos, 2, 1 report at 1 because 1 < 2. Unmatched elements
    // are skipped, so they never count as a reordering.
    std::size_t last = 0;
    bool first = true;
    for (std::size_t j : matches) {
      if (j == std::string::npos) continue;
      if (!first && j < last) {
        add(path, "in another order (matched by " + std::string(key) + ")",
            {{"kind", "order"}, {"key", key}});
        return;
      }
      last = j;
      first = false;
    }
  }

  // The side is named by the text from DiffSides, while the JSON uses "a" or "b".
  void only_in(const std::string& path, bool in_b) {
    add(path, "only in " + side(in_b), {{"kind", "only-in"}, {"in", in_b ? "b" : "a"}});
  }

  const DiffSides& sides_;
  std::vector<FieldDifference>& out_;
};

}  // namespace

std::vector<FieldDifference> field_differences(const qp::Application& a, const qp::Application& b,
                                               const DiffSides& sides) {
  std::vector<FieldDifference> out;
  // The whole Application is diffed from the empty path, so top-level fields get bare names.
  Differ(sides, out).record(a, b, "");
  return out;
}

}  // namespace quarn_pkg

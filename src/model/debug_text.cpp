// The debug text form of every record, `Name{field: value, ...}` in declaration order,
// and of every enumerant, `Enumeration::Name`: written once over the descriptions of
// quarn_package/fields.hpp.
#include <ostream>
#include <type_traits>

#include "quarn_package/fields.hpp"

namespace quarn_package {
namespace {

// Cast so that a uint8_t prints as a number, not a character: 65 prints "65", not "A".
void print_value(std::ostream& os, std::uint8_t v) { os << static_cast<unsigned>(v); }
void print_value(std::ostream& os, std::uint32_t v) { os << v; }
void print_value(std::ostream& os, std::uint64_t v) { os << v; }

// Quotes the text, escapes the quote and backslash with a backslash, and writes control bytes and
// 0x7f as \x with two hex digits. Bytes from 0x80 up pass through unchanged.
void print_value(std::ostream& os, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  os << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      os << '\\' << c;
    } else if (c < 0x20 || c == 0x7f) {
      // The high nibble is followed by the low one. For example, byte 0x1b prints as \x1b and a
      // newline (0x0a) as \x0a.
      os << "\\x" << kHex[c >> 4] << kHex[c & 0xf];
    } else {
      os << c;
    }
  }
  os << '"';
}

// Records and enumerants print through their own operator<<.
template <class T>
requires DescribedRecord<T> || DescribedEnum<T>
void print_value(std::ostream& os, const T& value) { os << value; }

// Elements are separated by ", " and each is printed by the overload for its type. An empty list
// prints "[]", and {1, 2, 3} prints "[1, 2, 3]".
template <class T>
void print_value(std::ostream& os, const std::vector<T>& list) {
  os << '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) os << ", ";
    print_value(os, list[i]);
  }
  os << ']';
}

// Writes the record's name, then each field in the order for_each_field visits them. `first` keeps
// a separator off the front, so two fields print as Name{a: 1, b: 2}.
template <DescribedRecord Record>
std::ostream& print_record(std::ostream& os, const Record& record) {
  os << RecordFields<Record>::name << '{';
  bool first = true;
  for_each_field<Record>([&](const auto& field) {
    if (!first) os << ", ";
    first = false;
    os << field.name << ": ";
    // Overload resolution picks the printer by field type. Nested records recurse through their
    // own operator<<, and vectors go through the list overload.
    print_value(os, field.of(record));
  });
  return os << '}';
}

// A value the enumeration does not name prints as its number.
template <DescribedEnum Enum>
std::ostream& print_enumerant(std::ostream& os, Enum value) {
  os << EnumNames<Enum>::name;
  const std::string_view name = enumerant_name(value);
  // An empty name from enumerant_name marks a value the enumeration does not name. It prints as
  // the enumeration's name followed by the number in parentheses, for example Name(7) instead of
  // Name::Seven.
  if (name.empty()) return os << '(' << static_cast<unsigned>(value) << ')';
  return os << "::" << name;
}

}  // namespace

// Each operator<< only forwards. A new record or enumeration prints here once it is described in
// fields.hpp and given a line like these.
std::ostream& operator<<(std::ostream& os, ProfileStepKind v) { return print_enumerant(os, v); }
std::ostream& operator<<(std::ostream& os, ExchangeActivityKind v) {
  return print_enumerant(os, v);
}

std::ostream& operator<<(std::ostream& os, const ProfileMetadata& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const ProfileExchangeActivity& v) {
  return print_record(os, v);
}
std::ostream& operator<<(std::ostream& os, const ProfileStep& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const CycleSample& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const TileProfile& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const ProfileReport& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const Segment& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const TileImage& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const RegionSlice& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const Binding& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const HostPage& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const HostSlice& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const HostCall& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const HostExchange& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const EntryPoint& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const DeviceConfigWrite& v) {
  return print_record(os, v);
}
std::ostream& operator<<(std::ostream& os, const TileProfilePlan& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const DebugSymbol& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const DebugRegion& v) { return print_record(os, v); }
std::ostream& operator<<(std::ostream& os, const Application& v) { return print_record(os, v); }

}  // namespace quarn_package

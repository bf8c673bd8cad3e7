// The debug text of a record, an enumerant or an error, as operator<< writes it.
#pragma once

#include <sstream>
#include <string>

namespace quarn_package::testing {

template <class T>
std::string text_of(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace quarn_package::testing

#pragma once

// The one place that turns a rendering written to a stream into a string, so
// that every to_string overload gives exactly the text of its operator<<.

#include <sstream>
#include <string>

namespace graph::detail {

template <class T>
std::string stream_text(const T& value) {
  std::ostringstream out;
  out << value;
  return std::move(out).str();
}

}  // namespace graph::detail

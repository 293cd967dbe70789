#pragma once

// The one place that turns a rendering written to a stream into a string, so
// that every to_string overload gives exactly the text of its operator<<.
//
// A string stream that runs out of memory sets badbit and quietly drops the
// rest of the text. The streams made here throw instead: the exception of
// the failed write (std::bad_alloc) propagates, so a text is never returned
// cut short.

#include <ios>
#include <sstream>
#include <string>

namespace graph::detail {

// An empty string stream whose failed writes throw rather than set badbit.
inline std::ostringstream text_stream() {
  std::ostringstream out;
  out.exceptions(std::ios::badbit);
  return out;
}

template <class T>
std::string stream_text(const T& value) {
  std::ostringstream out = text_stream();
  out << value;
  return std::move(out).str();
}

}  // namespace graph::detail

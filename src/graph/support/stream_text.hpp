#pragma once

// The one place that turns a rendering written to a stream into a string, so
// that every to_string overload gives exactly the text of its operator<<.
//
// A string stream that runs out of memory sets badbit and quietly drops the
// rest of the text. The streams made here throw instead, so a text is never
// returned cut short, and every text function reports that failure as
// std::bad_alloc, whichever standard library it is built against.

#include <ios>
#include <new>
#include <sstream>
#include <string>

namespace graph::detail {

// An empty string stream whose failed writes throw rather than set badbit.
inline std::ostringstream text_stream() {
  std::ostringstream out;
  out.exceptions(std::ios::badbit);
  return out;
}

// The string that `make` returns, having written it with text_stream()s.
//
// A write to a string stream fails only when its buffer cannot grow. With
// libstdc++ the buffer's std::bad_alloc reaches the caller as it is. libc++'s
// string buffer catches it and reports end-of-file, so the stream sets badbit
// and its exception mask throws std::ios_base::failure; that is turned back
// into the std::bad_alloc it stands for.
template <class Make>
std::string written_text(Make&& make) {
  try {
    return make();
  } catch (const std::ios_base::failure&) {
    throw std::bad_alloc();
  }
}

template <class T>
std::string stream_text(const T& value) {
  return written_text([&value] {
    std::ostringstream out = text_stream();
    out << value;
    return std::move(out).str();
  });
}

}  // namespace graph::detail

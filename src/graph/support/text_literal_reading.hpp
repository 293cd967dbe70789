#pragma once

// Reads back a double-quoted literal that write_quoted (text_literal.hpp)
// wrote: the escapes \" \\ \n \r \t \0, \u{hex} (a Unicode scalar value,
// written as UTF-8) and \x{hex} (one byte), one to six hex digits each.
//
//   std::size_t at = 0;
//   read_quoted(R"("say \"hi\"\n")", at);   // say "hi"<LF>, at past the quote

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace graph {

struct LiteralError {
  std::size_t offset = 0;  // of the fault, in bytes from the start of the text
  std::string message;
};

// The literal that starts at text[at] (a '"'), with `at` moved past its
// closing quote; or where and why it does not read, `at` unspecified.
[[nodiscard]] std::expected<std::string, LiteralError> read_quoted(std::string_view text,
                                                                   std::size_t& at);

}  // namespace graph

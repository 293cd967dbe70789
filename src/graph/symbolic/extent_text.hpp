#pragma once

// The text of an Extent: the canonical rendering, and the reader that
// turns such a text back into the same canonical Extent.
//
// Grammar (spaces as the rendering writes them; the reader also takes
// spaces around any token):
//
//   extent  := ["-"] term ((" + " | " - ") term)*
//   term    := integer | [integer "*"] factor ("*" factor)*
//   factor  := atom ["^" power]
//   atom    := symbol | "fdiv(" extent ", " k ")" | "mod(" extent ", " k ")"
//            | "min(" extent ", " extent ")" | "max(" extent ", " extent ")"
//   symbol  := its name when it matches [A-Za-z_][A-Za-z0-9_.]*, else the
//              name as an escaped literal (support/text_literal.hpp)
//
// Terms and factors follow the canonical order (expression.hpp): highest
// degree first, symbols in declaration order before fdiv, mod, min and max,
// the number term last; a negative first term starts with "-":
//
//   768*batch*sequence    2*sequence + 1    fdiv(height - 1, 32) + 1
//   min(sequence, 256)    batch^2 - 3       -s + 4    "input_ids:0" + 1
//
// A name followed by "(" is a function; otherwise fdiv, mod, min and max
// are symbols like any other name. The reader builds through the table, so
// its result is canonical under the table's assumptions; it reads at most
// max_extent_text bytes and nests functions at most max_extent_depth deep,
// and it refuses a symbol the table does not declare.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

#include "graph/symbolic/symbol_table.hpp"

namespace graph {

// Reading costs time linear in the text (every step works on at most
// max_expression_terms terms), so the length bound only keeps a hostile text
// from being read at all; it leaves room for 64 terms of long names.
inline constexpr std::size_t max_extent_text = std::size_t{1} << 20U;
inline constexpr std::size_t max_extent_depth = 32;

struct ExtentParseError {
  std::size_t offset = 0;  // bytes from the start of the text
  std::string message;

  friend bool operator==(const ExtentParseError&, const ExtentParseError&) = default;
};

// Renders as OFFSET: message.
std::ostream& operator<<(std::ostream& out, const ExtentParseError& error);

// The Extent that `text` names over `table`'s symbols.
[[nodiscard]] std::expected<Extent, ExtentParseError> parse_extent(std::string_view text,
                                                                   const SymbolTable& table);

// Writes a symbol's name as the grammar renders it, and returns it so.
void write_symbol_name(std::ostream& out, std::string_view name);
[[nodiscard]] std::string symbol_text(std::string_view name);

}  // namespace graph

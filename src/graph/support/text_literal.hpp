#pragma once

// Writes text as a double-quoted literal that can be read back unambiguously.
//
// Inside the quotes:
//   1. a double quote and a backslash are preceded by a backslash;
//   2. line feed, carriage return, tab and NUL become \n, \r, \t and \0;
//   3. other control and invisible format characters (C0, DEL, C1, the line
//      and paragraph separators, bidirectional and zero-width controls, the
//      byte order mark) become \u{hex}, the code point in lower-case hex;
//   4. a byte that is not part of well-formed UTF-8 becomes \x{hex}, so text
//      from any source renders without loss;
//   5. everything else is copied as it stands.
//
// Example: the text  say "hi"<LF>  renders as  "say \"hi\"\n".

#include <iosfwd>
#include <string_view>

namespace graph {

void write_quoted(std::ostream& out, std::string_view text);

}  // namespace graph

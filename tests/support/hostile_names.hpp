#pragma once

// Names of every kind of byte, for the tests that give callers' names to the
// graph and read them back from its renderings: quotes, backslashes, control
// bytes, bytes that are not UTF-8, invisible characters, escapes spelled
// out, and the words and braces of the text form.

#include <string>
#include <vector>

namespace graph::testing {

inline const std::vector<std::string> hostile_names = {
    "x",
    "say \"hi\"",
    "back\\slash\\",
    std::string("nul\0inside", 10),
    "line\nfeed\r\ttab",
    "\x01\x1f\x7f",
    "\xff\xfe not UTF-8 \xc3",
    "\xe2\x80\xae right-to-left override",
    "caf\xc3\xa9 \xf0\x9f\x99\x82",
    "\\u{41} spelled out",
    "# not a comment",
    "} yield arguments",
    " ",
};

}  // namespace graph::testing

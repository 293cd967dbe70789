/*
 * Decodes a double-quoted, escaped literal into the bytes it stands for. The reader walks the text
 * with one cursor, copies ordinary bytes unchanged and turns each escape into its byte or bytes.
 * Numeric escapes hand the same cursor to the brace parser, which leaves it after the closing
 * brace; the range is checked before the value is stored. A failure returns an offset and message,
 * and the text decoded so far is dropped.
 */
#include "graph/support/text_literal_reading.hpp"

#include <cstdint>

namespace graph {

namespace {

// The caller must already have refused surrogates and values above 0x10FFFF, since nothing is
// checked here. For example, 0x20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& text, std::uint32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0U | (code >> 6U)));
    text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0U | (code >> 12U)));
    text.push_back(static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)));
    text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
  } else {
    text.push_back(static_cast<char>(0xF0U | (code >> 18U)));
    text.push_back(static_cast<char>(0x80U | ((code >> 12U) & 0x3FU)));
    text.push_back(static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)));
    text.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
  }
}

std::unexpected<LiteralError> fault(std::size_t offset, std::string message) {
  return std::unexpected(LiteralError{offset, std::move(message)});
}

// {hex} at text[at]: one to six hexadecimal digits.
std::expected<std::uint32_t, LiteralError> braced_hex(std::string_view text, std::size_t& at,
                                                      std::size_t escape) {
  if (at >= text.size() || text[at] != '{') {
    return fault(escape, "expected {hex} after the escape");
  }
  ++at;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (at < text.size() && text[at] != '}') {
    const char c = text[at];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return fault(escape, "expected {hex} after the escape");
    }
    // Counting before the multiply keeps the value within 0xFFFFFF, so 32 bits cannot overflow.
    // Leading zeros count too: {0000041} is refused.
    if (++digits > 6) {
      return fault(escape, "expected {hex} after the escape");
    }
    value = value * 16 + digit;
    ++at;
  }
  // Catches text that ends before the closing brace, and an empty {}.
  if (at >= text.size() || digits == 0) {
    return fault(escape, "expected {hex} after the escape");
  }
  ++at;
  return value;
}

}  // namespace

std::expected<std::string, LiteralError> read_quoted(std::string_view text, std::size_t& at) {
  const std::size_t opening = at;
  if (at >= text.size() || text[at] != '"') {
    return fault(at, "expected a quoted name");
  }
  ++at;
  std::string out;
  while (true) {
    // A raw line feed ends the search, so a missing quote cannot swallow later lines. The error
    // points at the opening quote, not at where the scan stopped.
    if (at >= text.size() || text[at] == '\n') {
      return fault(opening, "the quoted name is not closed on its line");
    }
    const char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      ++at;
      continue;
    }
    const std::size_t escape = at;
    ++at;
    // A backslash at the very end yields a NUL byte here, which differs from the digit '0' and so
    // reaches the default error.
    const char kind = at < text.size() ? text[at] : '\0';
    ++at;
    switch (kind) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '0': out.push_back('\0'); break;
      case 'u':
      case 'x': {
        const std::expected<std::uint32_t, LiteralError> code = braced_hex(text, at, escape);
        if (!code) {
          return std::unexpected(code.error());
        }
        if (kind == 'x') {
          if (*code > 0xFF) {
            return fault(escape, "a \\x{...} escape holds one byte, 0 to ff");
          }
          out.push_back(static_cast<char>(*code));
        } else {
          if (*code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) {
            return fault(escape, "a \\u{...} escape holds a Unicode scalar value");
          }
          append_utf8(out, *code);
        }
        break;
      }
      default:
        return fault(escape,
                     "unknown escape; a name escapes only \\\" \\\\ \\n \\r \\t \\0 "
                     "\\u{hex} and \\x{hex}");
    }
  }
}

}  // namespace graph

/*
 * Turns arbitrary bytes into a quoted literal by walking the text from the front, one decoded
 * sequence at a time. decode_utf8 reports how many bytes a sequence took, and a length of 0 sends
 * the loop to the byte escape instead. A well-formed code point is escaped or copied in its
 * original bytes. Each pass removes at least one byte, so the loop ends.
 */
#include "graph/support/text_literal.hpp"

#include <cstdint>
#include <ios>
#include <ostream>

namespace graph {

namespace {

struct Decoded {
  std::uint32_t code_point;
  std::size_t length;  // 0 when the bytes at the front are not well-formed
};

// Decodes one UTF-8 sequence from the front of `text`, rejecting overlong
// forms, surrogates and code points above U+10FFFF.
Decoded decode_utf8(std::string_view text) {
  // Plain char may be signed, so bytes become uint8_t before they are compared and masked. Reading
  // byte(0) needs a non-empty text, which the loop in write_quoted ensures.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1};
  }
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  std::uint32_t minimum = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    code_point = lead & 0x1FU;
    minimum = 0x80;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    code_point = lead & 0x0FU;
    minimum = 0x800;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    code_point = lead & 0x07U;
    minimum = 0x10000;
  } else {
    return {0, 0};
  }
  // Checked before the loop, which would otherwise read past the end of a truncated sequence.
  if (text.size() < length) {
    return {0, 0};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return {0, 0};
    }
    code_point = (code_point << 6U) | (byte(i) & 0x3FU);
  }
  // For example, C0 80 gives 0, below the two-byte minimum of 0x80, and is refused.
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {0, 0};
  }
  return {code_point, length};
}

bool is_invisible(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB);
}

void write_hex_escape(std::ostream& out, char kind, std::uint32_t number) {
  // std::hex stays set on a stream, so the caller's flags are put back afterwards.
  const std::ios_base::fmtflags flags = out.flags();
  out << '\\' << kind << '{' << std::hex << std::nouppercase << number << '}';
  out.flags(flags);
}

}  // namespace

void write_quoted(std::ostream& out, std::string_view text) {
  out << '"';
  while (!text.empty()) {
    const Decoded decoded = decode_utf8(text);
    if (decoded.length == 0) {
      write_hex_escape(out, 'x', static_cast<std::uint8_t>(text.front()));
      // Only one byte goes, so E2 41 renders as \x{e2}A: the byte after a bad lead is decoded
      // afresh.
      text.remove_prefix(1);
      continue;
    }
    switch (decoded.code_point) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      case '\0': out << "\\0"; break;
      default:
        if (is_invisible(decoded.code_point)) {
          write_hex_escape(out, 'u', decoded.code_point);
        } else {
          out << text.substr(0, decoded.length);
        }
    }
    text.remove_prefix(decoded.length);
  }
  out << '"';
}

}  // namespace graph

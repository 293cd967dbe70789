/*
 * Writes each of the three identifiers as its type name around its number, so that equal numbers
 * of different kinds stay distinct in text. The to_string overloads go through these stream
 * operators, which keeps both renderings the same.
 */
#include "graph/vocabulary/ids.hpp"

#include <ostream>

#include "graph/support/stream_text.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, ValueId id) {
  return out << "ValueId(" << id.number << ')';
}

std::ostream& operator<<(std::ostream& out, OperationId id) {
  return out << "OperationId(" << id.number << ')';
}

std::ostream& operator<<(std::ostream& out, ValueSequenceId id) {
  return out << "ValueSequenceId(" << id.number << ')';
}

std::string to_string(ValueId id) { return detail::stream_text(id); }

std::string to_string(OperationId id) { return detail::stream_text(id); }

std::string to_string(ValueSequenceId id) { return detail::stream_text(id); }

}  // namespace graph

/*
 * Both renderings go through name(), so they agree, and an unlisted value gives "unknown".
 */
#include "graph/vocabulary/element_type.hpp"

#include <ostream>

namespace graph {

std::ostream& operator<<(std::ostream& out, ElementType type) { return out << name(type); }

std::string to_string(ElementType type) { return std::string(name(type)); }

}  // namespace graph

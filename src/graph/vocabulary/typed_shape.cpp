/*
 * Renders an element type and a shape as one text, such as f32[2, 3]; a scalar has no extents to
 * loop over and leaves i64[].
 */
#include "graph/vocabulary/typed_shape.hpp"

#include <ostream>

#include "graph/support/stream_text.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, const TypedShape& typed) {
  out << name(typed.type) << '[';
  const char* separator = "";
  for (const std::uint32_t extent : typed.shape.dimensions) {
    out << separator << extent;
    separator = ", ";
  }
  return out << ']';
}

std::string to_string(const TypedShape& typed) { return detail::stream_text(typed); }

}  // namespace graph

#include "graph/broadcast.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace graph {

namespace {

// Copies `text` to `out` and returns the end of the copy.
char* put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// The refusal. Its message is written on the stack and becomes a string in
// one step: one allocation, where joining temporaries makes several. A
// refused append should cost no more than an accepted one.
std::unexpected<GraphError> cannot_broadcast(std::uint32_t left, std::uint32_t right) {
  char text[64];
  char* const end = text + sizeof text;
  char* out = put(text, "dimensions ");
  out = std::to_chars(out, end, left).ptr;
  out = put(out, " and ");
  out = std::to_chars(out, end, right).ptr;
  out = put(out, " cannot be broadcast");
  return invalid_shape(std::string(text, out));
}

}  // namespace

Result<Dimensions> broadcast(std::span<const std::uint32_t> left,
                             std::span<const std::uint32_t> right) {
  const std::size_t rank = std::max(left.size(), right.size());
  const std::size_t left_missing = rank - left.size();
  const std::size_t right_missing = rank - right.size();
  // Built in the returned value itself (one return statement), so that the
  // extents are not moved once more on the way out.
  Result<Dimensions> output(std::in_place);
  output->resize(rank);
  std::uint32_t* extents = output->data();
  for (std::size_t index = 0; index < rank; ++index) {
    const std::uint32_t l = index < left_missing ? 1U : left[index - left_missing];
    const std::uint32_t r = index < right_missing ? 1U : right[index - right_missing];
    if (l == r || r == 1) {
      extents[index] = l;
    } else if (l == 1) {
      extents[index] = r;
    } else {
      output = cannot_broadcast(l, r);
      break;
    }
  }
  return output;
}

}  // namespace graph

#include "graph/op/axis_list.hpp"

#include <cstddef>
#include <ostream>
#include <vector>

namespace graph::op {

bool distinct_axes(std::span<const std::uint32_t> axes, std::uint64_t rank) {
  // Ranks are small in practice, so the axes seen so far fit in one word.
  constexpr std::uint64_t word_bits = 64;
  if (rank <= word_bits) {
    std::uint64_t seen = 0;
    for (const std::uint32_t axis : axes) {
      if (axis >= rank) {
        return false;
      }
      const std::uint64_t bit = std::uint64_t{1} << axis;
      if ((seen & bit) != 0) {
        return false;
      }
      seen |= bit;
    }
    return true;
  }
  // A larger rank is legal but rare; one flag per axis keeps the check
  // linear in the length of the list.
  std::vector<bool> listed(static_cast<std::size_t>(rank));
  for (const std::uint32_t axis : axes) {
    if (axis >= rank || listed[axis]) {
      return false;
    }
    listed[axis] = true;
  }
  return true;
}

void write_axes(std::ostream& out, std::span<const std::uint32_t> axes) {
  out << '[';
  const char* separator = "";
  for (const std::uint32_t axis : axes) {
    out << separator << axis;
    separator = ", ";
  }
  out << ']';
}

}  // namespace graph::op

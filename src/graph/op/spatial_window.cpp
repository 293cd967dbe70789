#include "graph/op/spatial_window.hpp"

#include <algorithm>
#include <ostream>

namespace graph::op {

bool all_positive(std::span<const std::uint32_t> list) noexcept {
  return std::ranges::none_of(list, [](std::uint32_t entry) { return entry == 0; });
}

void write_spatial_list(std::ostream& out, std::span<const std::uint32_t> list) {
  out << '[';
  const char* separator = "";
  for (const std::uint32_t entry : list) {
    out << separator << entry;
    separator = ", ";
  }
  out << ']';
}

}  // namespace graph::op

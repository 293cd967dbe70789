/*
 * Holds the zero check and the text output for the per-axis lists of windowed kinds. An empty list
 * is printed as it stands, not expanded to its default.
 */
#include "graph/op/spatial_window.hpp"

#include <algorithm>
#include <ostream>

namespace graph::op {

// An empty list passes, since it has no entry that could be 0.
bool all_positive(std::span<const std::uint32_t> list) noexcept {
  return std::ranges::none_of(list, [](std::uint32_t entry) { return entry == 0; });
}

void write_spatial_list(std::ostream& out, std::span<const std::uint32_t> list) {
  out << '[';
  // Empty for the first entry and ", " from then on, so no comma leads or trails.
  const char* separator = "";
  for (const std::uint32_t entry : list) {
    out << separator << entry;
    separator = ", ";
  }
  out << ']';
}

void write_window_lists(std::ostream& out, std::span<const std::uint32_t> stride,
                        std::span<const std::uint32_t> dilation,
                        std::span<const std::uint32_t> padding_before,
                        std::span<const std::uint32_t> padding_after) {
  out << "stride: ";
  write_spatial_list(out, stride);
  out << ", dilation: ";
  write_spatial_list(out, dilation);
  out << ", padding_before: ";
  write_spatial_list(out, padding_before);
  out << ", padding_after: ";
  write_spatial_list(out, padding_after);
}

}  // namespace graph::op

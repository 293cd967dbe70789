#pragma once

// Lists of axes that an operation's options name (a permutation, the axes of
// a reduction): the check that they are distinct axes of an input, and their
// rendering.

#include <cstdint>
#include <iosfwd>
#include <span>

#include "graph/support/small_vector.hpp"

namespace graph {

// A list of axes kept in an option record: up to four inline, so that a
// record holding one stays as small as a shape and building it allocates
// nothing; longer lists live on the heap.
//
//   graph::AxisList axes{2, 0};
using AxisList = SmallVector<std::uint32_t, 4>;

}  // namespace graph

namespace graph::op {

// True when every entry of `axes` is below `rank` and no entry appears
// twice. The empty list passes. Allocates only for a rank above 64.
//
// Example: {2, 0} are distinct axes of rank 3; {0, 0} and {3} are not.
[[nodiscard]] bool distinct_axes(std::span<const std::uint32_t> axes, std::uint64_t rank);

// Renders the list as [0, 2, 1], the empty list as [].
void write_axes(std::ostream& out, std::span<const std::uint32_t> axes);

}  // namespace graph::op

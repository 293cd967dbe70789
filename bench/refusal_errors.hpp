#pragma once

// The errors that the refused workloads' appends return, each built on its
// own the least costly way the library could build it: the yardstick that a
// refused append is measured against (bench/count-instructions). A refused
// append should cost no more than the accepted append of its kind plus the
// making and destroying of its error.
//
// Each is out of line, in a file of its own, so that the workload that
// calls them (message_of_refusal, workloads.hpp) cannot fold the message or
// drop the allocation its string makes.
//
// Example:
//
//   graph::Result<graph::ValueId> e = bench::view_count_error();
//   // InvalidShape("view must preserve element count")

#include <cstdint>

#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"

namespace bench {

// UnknownValue(value).
[[nodiscard]] graph::Result<graph::ValueId> unknown_value_error(graph::ValueId value);

// InvalidShape("view must preserve element count"): a copy of the fixed
// message.
[[nodiscard]] graph::Result<graph::ValueId> view_count_error();

// InvalidShape("dimensions L and R cannot be broadcast"), the extents
// formatted into a string allocated once.
[[nodiscard]] graph::Result<graph::ValueId> broadcast_error(std::uint32_t left,
                                                            std::uint32_t right);

// InvalidShape("FlashAttention head or sequence dimensions do not match"):
// a copy of the fixed message.
[[nodiscard]] graph::Result<graph::ValueId> attention_width_error();

}  // namespace bench

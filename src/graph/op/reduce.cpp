/*
 * Works out the shape a reduction leaves and prints its options. reduce_shape_into makes all its
 * checks before its first write to output, so a refusal leaves the caller's shape untouched, and
 * reduce_shape runs that same rule to return the shape by value. write_options prints the op
 * through the stream operator defined first here.
 */
#include "graph/op/reduce.hpp"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <span>

#include "graph/op/axis_list.hpp"
#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, ReduceOp op) {
  switch (op) {
    case ReduceOp::Sum: return out << "Sum";
    case ReduceOp::Mean: return out << "Mean";
    case ReduceOp::Max: return out << "Max";
    case ReduceOp::Min: return out << "Min";
    case ReduceOp::Prod: return out << "Prod";
    case ReduceOp::L1: return out << "L1";
    case ReduceOp::L2: return out << "L2";
    case ReduceOp::LogSumExp: return out << "LogSumExp";
    case ReduceOp::SumSquare: return out << "SumSquare";
  }
  // The cast matters because ReduceOp is stored in a std::uint8_t, which a stream would print as a
  // character rather than a number.
  return out << "ReduceOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> reduce_shape_into(InputShapes inputs, const Reduce& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const ReduceOptions& options = payload.options;
  // Both shape paths below rely on this check: an axis past the rank would index outside extents,
  // and a repeated one would make rank - reduced.size() too small.
  if (options.axes.empty() || !distinct_axes(options.axes, input.size())) {
    return shape_refusal("Reduce axes must be one or more distinct input axes");
  }
  if (!is_known(options.op)) {
    return shape_refusal("Reduce op is not a known ReduceOp");
  }
  // The axes are distinct and in range, so exactly axes.size() of them go.
  const std::size_t rank = input.size();
  Dimensions& extents = output.dimensions;
  if (options.keep_dims) {
    extents.assign(input);
    for (const std::uint32_t axis : options.axes) {
      extents[axis] = 1;
    }
    return {};
  }
  // Walking the reduced axes in ascending order keeps this linear in the
  // rank, however many axes there are.
  Dimensions reduced(std::span<const std::uint32_t>(options.axes));
  std::ranges::sort(reduced);
  extents.resize_for_overwrite(rank - reduced.size());
  std::size_t kept = 0;
  std::size_t next_reduced = 0;
  // Each axis either matches the next reduced one or fills the next free slot, so every slot left
  // unset by the resize gets written. For [2, 3, 4] over {2, 0}, sorted to {0, 2}, axes 0 and 2
  // match and axis 1 puts 3 in slot 0.
  for (std::size_t axis = 0; axis < rank; ++axis) {
    if (next_reduced < reduced.size() && reduced[next_reduced] == axis) {
      ++next_reduced;
    } else {
      extents[kept++] = input[axis];
    }
  }
  return {};
}

Result<TensorShape> reduce_shape(InputShapes inputs, const Reduce& payload) {
  return shape_result(reduce_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Reduce& payload) {
  out << " { op: " << payload.options.op << ", axes: ";
  write_axes(out, payload.options.axes);
  out << ", keep_dims: " << (payload.options.keep_dims ? "true" : "false") << " }";
}

}  // namespace graph::op

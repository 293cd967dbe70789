/*
 * Infers the shape of an arg reduction and renders its op and options as text; the by-value shape
 * function passes the writing rule to shape_result, so both forms share one set of checks.
 */
#include "graph/op/arg_reduce.hpp"

#include <cstddef>
#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, ArgOp op) {
  switch (op) {
    case ArgOp::Max: return out << "Max";
    case ArgOp::Min: return out << "Min";
  }
  // Cast to unsigned so that a number is printed: a one-byte integer would stream as a character.
  return out << "ArgOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

Result<void> arg_reduce_shape_into(InputShapes inputs, const ArgReduce& payload,
                                   TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const std::uint32_t axis = payload.options.axis;
  // Must precede the read of input[axis]; it also turns away rank 0, so input.size() - 1 below
  // cannot wrap.
  if (axis >= input.size()) {
    return shape_refusal("ArgReduce axis is out of range");
  }
  if (input[axis] == 0) {
    return shape_refusal("ArgReduce axis must not be empty");
  }
  if (!is_known(payload.op)) {
    return shape_refusal("ArgReduce op is not a known ArgOp");
  }
  Dimensions& extents = output.dimensions;
  if (payload.options.keep_dims) {
    extents.assign(input);
    extents[axis] = 1;
    return {};
  }
  extents.resize_for_overwrite(input.size() - 1);
  std::size_t kept = 0;
  // Writes each of the rank - 1 slots once: for [2, 3, 4] and axis 1, i = 0 puts 2 in slot 0 and i
  // = 2 puts 4 in slot 1.
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i != axis) {
      extents[kept++] = input[i];
    }
  }
  return {};
}

Result<TensorShape> arg_reduce_shape(InputShapes inputs, const ArgReduce& payload) {
  return shape_result(arg_reduce_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const ArgReduce& payload) {
  out << " { op: " << payload.op << ", axis: " << payload.options.axis
      << ", keep_dims: " << (payload.options.keep_dims ? "true" : "false") << " }";
}

}  // namespace graph::op

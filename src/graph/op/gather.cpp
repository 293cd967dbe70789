/*
 * Builds a gather's result shape by splicing the indices' extents into the table's shape in place
 * of the gathered axis.
 */
#include "graph/op/gather.hpp"

#include <cstddef>
#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> gather_shape_into(InputShapes inputs, const Gather& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 2); !arity) {
    return arity;
  }
  const Dimensions& table = inputs[0]->dimensions;
  const Dimensions& indices = inputs[1]->dimensions;
  const std::size_t axis = payload.axis;
  if (axis >= table.size()) {
    return shape_refusal("Gather axis is out of range");
  }
  // One table axis drops out and the indices' axes come in: table [50000, 768] with indices [4,
  // 128] gives 2 - 1 + 2 = 3 extents. The axis check has already refused a rank-0 table, so the
  // subtraction cannot wrap. The three loops below together fill exactly this many slots.
  output.dimensions.resize_for_overwrite(table.size() - 1 + indices.size());
  std::uint32_t* out = output.dimensions.data();
  for (std::size_t index = 0; index < axis; ++index) {
    *out++ = table[index];
  }
  for (const std::uint32_t extent : indices) {
    *out++ = extent;
  }
  for (std::size_t index = axis + 1; index < table.size(); ++index) {
    *out++ = table[index];
  }
  return {};
}

Result<TensorShape> gather_shape(InputShapes inputs, const Gather& payload) {
  return shape_result(gather_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Gather& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op

#include "graph/op/slice.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> slice_shape(InputShapes inputs, const Slice& payload) {
  return shape_result(slice_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Slice& payload) {
  const SliceOptions& options = payload.options;
  out << " { axis: " << options.axis << ", start: " << options.start << ", stop: " << options.stop
      << ", step: " << options.step << " }";
}

}  // namespace graph::op

#pragma once

#include "graph/graph_error.hpp"
#include "graph/op/arity.hpp"
#include "graph/options.hpp"
#include "graph/tensor_shape.hpp"

namespace graph::op {

// View (reshape) of one input as `options.shape`, which becomes the result.
// Checks, in order: exactly one input; both element counts fit in 64 bits
// ("view element count exceeds 64 bits"); the counts are equal ("view must
// preserve element count"); no target extent is 0 ("view dimensions must be
// nonzero"). Because the count comes first, an input with a 0 extent can
// never be viewed.
//
// Example: [2, 3, 4] viewed as [24] is [24]; [6] as [4] is refused.
[[nodiscard]] Result<TensorShape> view_shape(InputShapes inputs, const ViewOptions& options);

}  // namespace graph::op

#include "graph/op/norm_options.hpp"

#include <cmath>
#include <ostream>

#include "graph/support/float_text.hpp"

namespace graph::op {

bool valid_epsilon(float epsilon) { return std::isfinite(epsilon) && epsilon > 0.0F; }

void write_norm_options(std::ostream& out, const NormOptions& options) {
  out << " { axis: " << options.axis << ", epsilon: ";
  write_exact_float(out, options.epsilon);
  out << " }";
}

}  // namespace graph::op

#include "graph/op/norm_options.hpp"

#include <ostream>

#include "graph/support/float_text.hpp"

namespace graph::op {

void write_norm_options(std::ostream& out, const NormOptions& options) {
  out << " { axis: " << options.axis << ", epsilon: ";
  write_exact_float(out, options.epsilon);
  out << " }";
}

}  // namespace graph::op

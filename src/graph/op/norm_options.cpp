/*
 * The epsilon check, option text and type rule that normalizations share; norm_types settles the
 * one element type that the input and its weights must have in common.
 */
#include "graph/op/norm_options.hpp"

#include <cmath>
#include <ostream>

#include "graph/support/float_text.hpp"

namespace graph::op {

// Infinity would pass the comparison alone, so isfinite is what rejects it; NaN fails both tests.
bool valid_epsilon(float epsilon) { return std::isfinite(epsilon) && epsilon > 0.0F; }

void write_norm_options(std::ostream& out, const NormOptions& options) {
  out << " { axis: " << options.axis << ", epsilon: ";
  write_exact_float(out, options.epsilon);
  out << " }";
}

Result<ElementType> norm_types(std::string_view kind, InputTypes types, std::size_t count) {
  // Settled first because first(count) must not reach past the list.
  if (types.size() < count) {
    return invalid_shape("wrong input arity");
  }
  types = types.first(count);
  const ElementType input = types.front();
  if (auto floating = of_class(kind, "input", input, TypeClass::Float); !floating) {
    return floating;
  }
  for (const ElementType weight : types.subspan(1)) {
    if (weight != input) {
      return mismatch(kind, "input and weights", input, weight);
    }
  }
  return input;
}

}  // namespace graph::op

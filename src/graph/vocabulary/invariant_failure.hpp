#pragma once

// InvariantFailure: the exception for a broken internal invariant.
//
// Failures that a caller can cause come back as GraphError values. This type
// is thrown only when the library's own bookkeeping cannot go on: an
// identifier counter at its limit, an element count beyond 64 bits asked of
// TensorShape::elements, or a pipeline state that validation rules out.
// what() is exactly the fixed message, for example
// "attempt to add with overflow".

#include <stdexcept>

namespace graph {

class InvariantFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace graph

#include "graph/value_set.hpp"

#include "graph/invariant_failure.hpp"

namespace graph {

void ValueSet::insert(ValueId value) {
  if (empty()) {
    first_ = value.number;
  } else if (value.number != end_) {
    throw InvariantFailure("value numbers are consecutive");
  }
  // A ValueId of 4294967295 is never handed out, so end_ cannot wrap here
  // when values come from a graph's counter; guard it all the same.
  if (value.number == UINT32_MAX) {
    throw InvariantFailure("attempt to add with overflow");
  }
  end_ = value.number + 1;
}

}  // namespace graph

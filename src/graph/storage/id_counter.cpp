/*
 * Raises the failure for a counter that cannot cover a request.
 */
#include "graph/storage/id_counter.hpp"

#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

void counter_overflow() { throw InvariantFailure("attempt to add with overflow"); }

}  // namespace graph

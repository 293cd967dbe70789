/*
 * Holds the throws of ValueSet::insert, so its inlined checks stay small.
 */
#include "graph/storage/value_set.hpp"

#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

void ValueSet::not_consecutive() { throw InvariantFailure("value numbers are consecutive"); }

// Raised for 4294967295, where end_ would wrap to 0.
void ValueSet::past_last_number() { throw InvariantFailure("attempt to add with overflow"); }

}  // namespace graph

/*
 * Hands out identifier numbers from 32-bit counters and throws rather than let one wrap.
 */
#include "graph/id_counter.hpp"

#include "graph/invariant_failure.hpp"

#include <limits>

namespace graph {

namespace {
constexpr std::uint32_t counter_limit = std::numeric_limits<std::uint32_t>::max();
}  // namespace

std::uint32_t take_next(std::uint32_t& counter) {
  require_room(counter, 1);
  return counter++;
}

void require_room(std::uint32_t counter, std::uint64_t count) {
  // Subtracting from the limit cannot wrap, whereas adding count to the counter could. At
  // 4294967294, one more fits and two do not.
  if (count > std::uint64_t{counter_limit} - counter) {
    throw InvariantFailure("attempt to add with overflow");
  }
}

}  // namespace graph

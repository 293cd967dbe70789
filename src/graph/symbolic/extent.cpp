/*
 * Converts between an Extent and its canonical polynomial, keeping a constant that fits 32
 * unsigned bits in number form only.
 */
#include "graph/symbolic/extent.hpp"

#include <limits>
#include <utility>

namespace graph {

Extent Extent::of(symbolic::PolynomialPointer expression) {
  if (symbolic::is_number(*expression)) {
    const std::int64_t number = symbolic::number_of(*expression);
    if (number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()) {
      return Extent(static_cast<std::uint32_t>(number));
    }
  }
  // Constants such as -2 or 4294967296 also end up here, as expressions.
  Extent extent;
  extent.expression_ = std::move(expression);
  return extent;
}

symbolic::PolynomialPointer Extent::polynomial() const {
  return is_number() ? symbolic::number_polynomial(number_) : expression_;
}

}  // namespace graph

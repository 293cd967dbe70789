#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/pending_refusal.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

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

// view_shape, writing the result over `output`, which must not be an input
// or options.shape. On refusal `output` is unchanged.
// Inline, unlike most kinds' rules: bench/count-instructions' chain of
// GEMM, view and attention appends takes 372 instructions per operation
// with these three rules out of line, 330 with them inline.
//
// view_checks makes the checks alone, with `target_count`, which must be
// checked_element_count(options.shape.dimensions), given: a caller that has
// just copied the target (view_target) took it in the same pass, and takes
// the result, the target itself, from the options. view_refusal makes the
// same checks and tells their refusal (pending_refusal.hpp), for the front
// door, which builds it straight into its own result.
[[nodiscard]] inline PendingRefusal view_refusal(InputShapes inputs,
                                                 std::optional<std::uint64_t> target_count) {
  if (const PendingRefusal arity = exact_arity_refusal(inputs, 1); arity) {
    return arity;
  }
  // The counts come from the caller's shapes, so an overflow is a refusal,
  // not a broken invariant.
  const auto input_count = checked_element_count(inputs[0]->dimensions);
  if (!input_count || !target_count) [[unlikely]] {
    return PendingRefusal::fixed("view element count exceeds 64 bits");
  }
  if (*input_count != *target_count) [[unlikely]] {
    return PendingRefusal::fixed("view must preserve element count");
  }
  // The count is the exact product of the extents, so it is 0 exactly when
  // some target extent is 0: the count says what a scan of the extents
  // would.
  if (*target_count == 0) [[unlikely]] {
    return PendingRefusal::fixed("view dimensions must be nonzero");
  }
  return {};
}
[[nodiscard]] inline Result<void> view_checks(InputShapes inputs,
                                              std::optional<std::uint64_t> target_count) {
  return view_refusal(inputs, target_count).result();
}
[[nodiscard]] inline Result<void> view_shape_into(InputShapes inputs, const ViewOptions& options,
                                                  TensorShape& output) {
  if (auto checked = view_checks(inputs, checked_element_count(options.shape.dimensions));
      !checked) {
    return checked;
  }
  output.dimensions.assign(options.shape.dimensions);
  return {};
}

// Writes the target `extents` over `options`' shape and returns their
// element count (checked_element_count of the extents), both in one pass
// over the extents: the view's front door copies the target and counts it
// at once. The count comes back by value, apart from the options, so that
// it stays in registers.
[[nodiscard]] inline std::optional<std::uint64_t> view_target(
    std::span<const std::uint32_t> extents, ViewOptions& options) {
  constexpr std::uint64_t all_32_bits = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t all_64_bits = std::numeric_limits<std::uint64_t>::max();
  Dimensions& copy = options.shape.dimensions;
  copy.resize_for_overwrite(extents.size());
  std::uint32_t* const out = copy.data();
  // As checked_element_count: no check while the product fits 32 bits;
  // past that, a product that leaves 64 bits makes the count nothing,
  // whatever follows.
  std::uint64_t product = 1;
  std::size_t axis = 0;
  for (; axis < extents.size(); ++axis) {
    if (product > all_32_bits) {
      break;
    }
    const std::uint32_t extent = extents[axis];
    out[axis] = extent;
    product *= extent;
  }
  bool overflow = false;
  for (; axis < extents.size(); ++axis) {
    const std::uint32_t extent = extents[axis];
    out[axis] = extent;
    overflow = overflow || (extent != 0 && product > all_64_bits / extent);
    product *= extent;
  }
  if (overflow) {
    return std::nullopt;
  }
  return product;
}

// The rule that a View kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const ViewOptions& options, InputShapes inputs,
                                                  TensorShape& output) {
  return view_shape_into(inputs, options, output);
}

// View's types: any input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const ViewOptions& /*payload*/,
                                                   InputTypes types) {
  return input_type(types, 0);
}

// The accepted path of type_rule, which the front doors run inline: the
// input's type; nothing only when there is no input.
[[nodiscard]] inline std::optional<ElementType> accepted_type(const ViewOptions& /*payload*/,
                                                              InputTypes types) noexcept {
  if (types.empty()) {
    return std::nullopt;
  }
  return types[0];
}

// The View kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::View> {
  using Payload = ViewOptions;
  static constexpr std::string_view name = "View";
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const ViewOptions& payload) noexcept {
    return std::tie(payload.shape.dimensions);
  }
  static Cost cost(const ViewOptions& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op

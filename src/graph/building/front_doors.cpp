// The front doors' work on a fragment, compiled once for every builder.

#include "graph/building/front_doors.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "graph/building/single_result.hpp"

namespace graph::detail::doors {

namespace {

// The shape rule of a flash attention whose options are known to be plain
// (causal and scale alone), which need not look at the others. Its types
// take the kind's accepted path (op::accepted_type), as every attention's.
struct PlainAttentionRule {
  // Only causal and scale count here, so options carrying a bias or mask must not reach this rule.
  // The result shape is written straight into the caller's `output`, and the template leaves the
  // form of the input shapes to whoever calls it.
  template <class Shapes>
  [[gnu::always_inline]] Result<void> operator()(const AttentionOptions& options, Shapes shapes,
                                                 TensorShape& output) const {
    return op::plain_attention_shape_into(shapes, options, output);
  }
};

}  // namespace

// The pattern most doors below share: values go into an array in a fixed order, plain settings
// such as the axis go into the kind's payload, and single_result does the append or hands back the
// error. Nothing is checked here, and swapping two array entries would still compile, since both
// are ValueId.
Result<ValueId> gather_elements(Fragment& parts, ValueId input, ValueId indices,
                                std::uint32_t axis) {
  const std::array inputs{input, indices};
  return single_result(parts, op::GatherElements{axis}, std::span(inputs));
}

Result<ValueId> scatter_add(Fragment& parts, ValueId input, ValueId indices, ValueId updates,
                            std::uint32_t axis) {
  const std::array inputs{input, indices, updates};
  return single_result(parts, op::ScatterAdd{axis}, std::span(inputs));
}

Result<ValueId> index_add(Fragment& parts, ValueId input, ValueId index, ValueId source,
                          std::uint32_t axis) {
  const std::array inputs{input, index, source};
  return single_result(parts, op::IndexAdd{axis}, std::span(inputs));
}

// TopK's two results are taken to be numbered consecutively, so the second id is derived from the
// first: when the first is %7, the pair is %7 and %8. The count is ignored because the pair has a
// fixed size.
Result<TopKResults> top_k(Fragment& parts, ValueId input, TopKOptions options) {
  const std::array inputs{input};
  return several_results(parts, op::TopK{options}, std::span(inputs),
                         [](ValueId first, std::size_t /*count*/) {
                           return TopKResults{first, ValueId{first.number + 1}};
                         });
}

Result<std::vector<ValueId>> split(Fragment& parts, ValueId input, std::uint32_t axis,
                                   std::span<const std::uint32_t> sizes) {
  const std::array inputs{input};
  // The callback turns the first result's id and the number of results into the list of ids: a
  // first id of 4 and a count of 3 give 4, 5 and 6.
  return several_results(
      parts, op::Split{op::SplitSizes(sizes), axis}, std::span(inputs),
      [](ValueId first, std::size_t count) {
        std::vector<ValueId> values;
        values.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
          // The cast brings the index down to the 32 bits of an id; brace initialisation refuses a
          // narrowing std::size_t sum.
          values.push_back(ValueId{first.number + static_cast<std::uint32_t>(i)});
        }
        return values;
      });
}

Result<ValueId> view(Fragment& parts, ValueId input, std::span<const std::uint32_t> shape) {
  const std::array inputs{input};
  // The target is copied and counted in one pass; the rule takes the count.
  ViewOptions options;
  // This fills `options` as well as returning the count, so it has to be a statement of its own
  // before the next one moves `options` away. Inside one call the order of the two arguments would
  // not be fixed.
  const std::optional<std::uint64_t> count = op::view_target(shape, options);
  return single_result(parts, std::move(options), std::span(inputs), ViewRule{count});
}

Result<ValueId> gemm(Fragment& parts, ValueId left, ValueId right, GemmOptions options) {
  const std::array inputs{left, right};
  return single_result(parts, GemmOptions{options}, std::span(inputs));
}

// Passes exactly three inputs and never looks at a bias or mask. Options that hold either belong
// in extended_flash_attention; here they would be copied into the record without their value among
// the inputs.
Result<ValueId> flash_attention(Fragment& parts, ValueId query, ValueId key, ValueId value,
                                const AttentionOptions& options) {
  const std::array inputs{query, key, value};
  return single_result(parts, AttentionOptions{options}, std::span(inputs), PlainAttentionRule{});
}

Result<ValueId> extended_flash_attention(Fragment& parts, ValueId query, ValueId key, ValueId value,
                                         const AttentionOptions& options) {
  // Bias and mask are optional and packed without a gap after query, key and value. With both,
  // bias is input 3 and mask input 4; with a mask alone, the mask is input 3. The copied options
  // still say which of the two is present, which the input count alone cannot.
  std::array<ValueId, 5> inputs{query, key, value};
  std::size_t count = 3;
  if (options.bias) {
    inputs[count++] = *options.bias;
  }
  if (options.mask) {
    inputs[count++] = *options.mask;
  }
  // The span ends at `count`, so that the unfilled tail of the array is not taken for real values.
  // No rule is passed, unlike in flash_attention.
  return single_result(parts, AttentionOptions{options},
                       std::span<const ValueId>(inputs.data(), count));
}

Result<ValueId> gelu(Fragment& parts, ValueId input) {
  const std::array inputs{input};
  return single_result(parts, op::Gelu{}, std::span(inputs));
}

// Broadcasting is fixed to the Numpy rule: shapes [8, 1] and [3] give [8, 3].
Result<ValueId> add(Fragment& parts, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, AddOptions{BroadcastMode::Numpy}, std::span(inputs));
}

Result<ValueId> permute(Fragment& parts, ValueId input, std::span<const std::uint32_t> axes) {
  const std::array inputs{input};
  return single_result(parts, op::Permute{Dimensions(axes)}, std::span(inputs));
}

Result<ValueId> binary(Fragment& parts, BinaryOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, op::Binary{op}, std::span(inputs));
}

// The alpha recorded is the function's default; a caller with its own alpha uses
// unary_with_options, which appends the same kind of operation.
Result<ValueId> unary(Fragment& parts, UnaryOp op, ValueId input) {
  const std::array inputs{input};
  return single_result(parts, op::Unary{op, op::default_alpha(op)}, std::span(inputs));
}

// Since -0 compares equal to 0, the test below catches both zeros and records +0 for a function
// without an alpha. A nonzero alpha given to such a function is passed on as it is, and a function
// that takes one keeps its -0.
Result<ValueId> unary_with_options(Fragment& parts, ValueId input, UnaryOptions options) {
  const std::array inputs{input};
  // A function without an alpha records 0 for -0 as well, as the text form
  // (which writes no alpha for it) reads it back.
  const float alpha = !op::takes_alpha(options.op) && options.alpha == 0.0F ? 0.0F : options.alpha;
  return single_result(parts, op::Unary{options.op, alpha}, std::span(inputs));
}

Result<ValueId> softmax(Fragment& parts, ValueId input, std::uint32_t axis) {
  const std::array inputs{input};
  return single_result(parts, op::Softmax{axis}, std::span(inputs));
}

Result<ValueId> layer_norm(Fragment& parts, ValueId input, ValueId scale, ValueId bias,
                           NormOptions options) {
  const std::array inputs{input, scale, bias};
  return single_result(parts, op::LayerNorm{options}, std::span(inputs));
}

Result<ValueId> rms_norm(Fragment& parts, ValueId input, ValueId scale, NormOptions options) {
  const std::array inputs{input, scale};
  return single_result(parts, op::RmsNorm{options}, std::span(inputs));
}

// The options are given up to the payload before the append is tried, so the caller must not rely
// on their contents afterwards, even when the append is refused.
Result<ValueId> reduce(Fragment& parts, ValueId input, ReduceOptions&& options) {
  const std::array inputs{input};
  return single_result(parts, op::Reduce{std::move(options)}, std::span(inputs));
}

Result<ValueId> slice(Fragment& parts, ValueId input, SliceOptions options) {
  const std::array inputs{input};
  return single_result(parts, op::Slice{options}, std::span(inputs));
}

// The caller's list is the input list itself, whatever its length; an empty one is passed on too.
Result<ValueId> concat(Fragment& parts, std::span<const ValueId> values, std::uint32_t axis) {
  return single_result(parts, op::Concat{axis}, values);
}

Result<ValueId> gather(Fragment& parts, ValueId table, ValueId indices, std::uint32_t axis) {
  const std::array inputs{table, indices};
  return single_result(parts, op::Gather{axis}, std::span(inputs));
}

Result<ValueId> expand(Fragment& parts, ValueId input, std::span<const std::uint32_t> shape) {
  const std::array inputs{input};
  return single_result(parts, op::Expand{TensorShape(shape)}, std::span(inputs));
}

Result<ValueId> cast(Fragment& parts, ValueId input, ElementType type) {
  const std::array inputs{input};
  return single_result(parts, op::Cast{type}, std::span(inputs));
}

Result<ValueId> compare(Fragment& parts, CompareOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, op::Compare{op}, std::span(inputs));
}

Result<ValueId> logical(Fragment& parts, LogicalOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, op::Logical{op}, std::span(inputs));
}

Result<ValueId> where(Fragment& parts, ValueId condition, ValueId when_true, ValueId when_false) {
  const std::array inputs{condition, when_true, when_false};
  return single_result(parts, op::Where{}, std::span(inputs));
}

Result<ValueId> constant(Fragment& parts, op::Number value, ElementType type) {
  const Result<op::Literal> literal = op::literal_for("Constant", value, type);
  // Returning here leaves `parts` untouched, and `*literal` may be read only past this point.
  if (!literal) {
    return std::unexpected(literal.error());
  }
  return single_result(parts, op::Constant{*literal, type}, std::span<const ValueId, 0>());
}

Result<ValueId> full(Fragment& parts, std::span<const std::uint32_t> shape, op::Number value,
                     ElementType type) {
  // The value is converted first, so when both the value and the shape are unacceptable, the error
  // is the value's.
  const Result<op::Literal> literal = op::literal_for("Full", value, type);
  if (!literal) {
    return std::unexpected(literal.error());
  }
  return single_result(parts, op::Full{op::FullExtents(shape), type, *literal},
                       std::span<const ValueId, 0>());
}

Result<ValueId> iota(Fragment& parts, std::span<const std::uint32_t> shape, std::uint32_t axis,
                     ElementType type) {
  return single_result(parts, op::Iota{op::IotaExtents(shape), axis, type},
                       std::span<const ValueId, 0>());
}

// The bounds are graph values, hence inputs rather than numbers in the payload.
Result<ValueId> clamp(Fragment& parts, ValueId input, ValueId low, ValueId high) {
  const std::array inputs{input, low, high};
  return single_result(parts, op::Clamp{}, std::span(inputs));
}

Result<ValueId> arg_reduce(Fragment& parts, ArgOp op, ValueId input, ArgReduceOptions options) {
  const std::array inputs{input};
  return single_result(parts, op::ArgReduce{op, options}, std::span(inputs));
}

Result<ValueId> cumulative(Fragment& parts, ValueId input, CumulativeOptions options) {
  const std::array inputs{input};
  return single_result(parts, op::Cumulative{options}, std::span(inputs));
}

Result<ValueId> one_hot(Fragment& parts, ValueId indices, std::uint32_t depth, std::uint32_t axis,
                        ElementType type) {
  const std::array inputs{indices};
  // Depth and axis have the same type, so exchanging them here would compile without a word.
  return single_result(parts, op::OneHot{depth, axis, type}, std::span(inputs));
}

Result<ValueId> tile(Fragment& parts, ValueId input, std::span<const std::uint32_t> repeats) {
  const std::array inputs{input};
  return single_result(parts, op::Tile{Dimensions(repeats)}, std::span(inputs));
}

Result<ValueId> pad(Fragment& parts, ValueId input, const PadOptions& options) {
  const std::array inputs{input};
  return single_result(parts, op::pad_payload(options), std::span(inputs));
}

// The fill is a second input here, while the payload is built just as in the overload without one;
// the input count tells the two forms apart.
Result<ValueId> pad(Fragment& parts, ValueId input, ValueId fill, const PadOptions& options) {
  const std::array inputs{input, fill};
  return single_result(parts, op::pad_payload(options), std::span(inputs));
}

Result<ValueId> resize(Fragment& parts, ValueId input, std::span<const std::uint32_t> sizes) {
  const std::array inputs{input};
  return single_result(parts, op::Resize{Dimensions(sizes)}, std::span(inputs));
}

Result<ValueId> flip(Fragment& parts, ValueId input, std::span<const std::uint32_t> axes) {
  const std::array inputs{input};
  // The payload gets its own list built from the span, as in permute, tile and resize.
  return single_result(parts, op::Flip{AxisList(axes)}, std::span(inputs));
}

}  // namespace graph::detail::doors

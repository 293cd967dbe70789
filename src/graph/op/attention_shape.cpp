#include "graph/op/attention_shape.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "graph/op/shape_result.hpp"

namespace graph::op {

namespace {

// `extents` as a message writes a shape: [2, 8, 16, 16].
void append_extents(std::string& message, Extents extents) {
  message += '[';
  const char* separator = "";
  for (const std::uint32_t extent : extents) {
    message += separator;
    message += std::to_string(extent);
    separator = ", ";
  }
  message += ']';
}

// Whether `operand` broadcasts to `target`: no more axes, and aligned at
// the right each extent equal to the target's or 1.
bool broadcasts_to(Extents operand, Extents target) {
  if (operand.size() > target.size()) {
    return false;
  }
  const Extents aligned = target.last(operand.size());
  for (std::size_t axis = 0; axis < operand.size(); ++axis) {
    if (operand[axis] != aligned[axis] && operand[axis] != 1) {
      return false;
    }
  }
  return true;
}

// InvalidShape("FlashAttention <what> [..] does not broadcast to the
// scores [..]") when `operand` does not broadcast to `scores`.
Result<void> check_broadcasts_to_scores(std::string_view what, Extents operand, Extents scores) {
  if (broadcasts_to(operand, scores)) {
    return {};
  }
  std::string message = "FlashAttention ";
  message += what;
  message += ' ';
  append_extents(message, operand);
  message += " does not broadcast to the scores ";
  append_extents(message, scores);
  return detail::shape_refusal(std::move(message));
}

// Whether key and value heads `heads` serve `query_heads` query heads: a
// whole multiple of them (0 query heads over any, 0 over 0 included).
bool heads_divide(std::uint32_t query_heads, std::uint32_t heads) {
  return query_heads == heads || (heads != 0 && query_heads % heads == 0);
}

}  // namespace

Result<TensorShape> attention_shape(InputShapes inputs, const AttentionOptions& options) {
  return shape_result(attention_shape_into, inputs, options);
}

Result<void> extended_attention_shape_into(InputShapes inputs, const AttentionOptions& options,
                                           TensorShape& output) {
  if (auto arity = exact_arity(inputs, options.input_count()); !arity) {
    return arity;
  }
  const Extents query = inputs[0]->dimensions;
  const Extents key = inputs[1]->dimensions;
  const Extents value = inputs[2]->dimensions;
  if (auto operands = attention_operand_checks(query, key, value, options); !operands) {
    return operands;
  }
  if (options.window && *options.window == 0) {
    return shape_refusal("FlashAttention window must be at least 1");
  }
  if (options.grouped_heads && (query.size() < 3 || key.size() < 3 || value.size() < 3)) {
    return shape_refusal("FlashAttention grouped heads need inputs of rank at least three");
  }
  Dimensions kv_batch;
  if (auto written = broadcast_into(batch_axes(key), batch_axes(value), kv_batch); !written) {
    return written;
  }
  if (!options.grouped_heads) {
    if (auto written = broadcast_into(batch_axes(query), kv_batch, output.dimensions); !written) {
      return written;
    }
  } else {
    // The axes before the heads broadcast; the heads are the query's, once
    // they are known to be a whole multiple of the key and value heads.
    const Extents query_batch = batch_axes(query);
    const Extents kv_axes = kv_batch;
    const std::uint32_t query_heads = query_batch.back();
    const std::uint32_t heads = kv_axes.back();
    if (auto written = broadcast_into(query_batch.first(query_batch.size() - 1),
                                      kv_axes.first(kv_axes.size() - 1), output.dimensions);
        !written) {
      return written;
    }
    if (!heads_divide(query_heads, heads)) {
      std::string message = "FlashAttention query heads ";
      message += std::to_string(query_heads);
      message += " are not a whole multiple of key and value heads ";
      message += std::to_string(heads);
      return detail::shape_refusal(std::move(message));
    }
    output.dimensions.push_back(query_heads);
  }
  if (options.bias || options.mask) {
    Dimensions scores = output.dimensions;
    append_matrix_axes(scores, matrix_rows(query), matrix_rows(key));
    std::size_t next = 3;
    if (options.bias) {
      if (auto fits = check_broadcasts_to_scores("bias", inputs[next]->dimensions, scores); !fits) {
        return fits;
      }
      ++next;
    }
    if (options.mask) {
      if (auto fits = check_broadcasts_to_scores("mask", inputs[next]->dimensions, scores); !fits) {
        return fits;
      }
    }
  }
  append_matrix_axes(output.dimensions, matrix_rows(query), matrix_width(value));
  return {};
}

Result<ElementType> extended_attention_type(const AttentionOptions& options, InputTypes types) {
  const Result<ElementType> query = one_type("FlashAttention", types, 3, TypeClass::Float);
  if (!query) {
    return query;
  }
  std::size_t next = 3;
  if (options.bias) {
    const Result<ElementType> bias = input_type(types, next);
    if (!bias) {
      return bias;
    }
    if (*bias != *query) {
      std::string message = "FlashAttention bias must have the query's type ";
      message += name(*query);
      message += ", not ";
      message += name(*bias);
      return invalid_type(std::move(message));
    }
    ++next;
  }
  if (options.mask) {
    const Result<ElementType> mask = input_type(types, next);
    if (!mask) {
      return mask;
    }
    if (auto checked = of_class("FlashAttention", "mask", *mask, TypeClass::Bool); !checked) {
      return checked;
    }
  }
  return query;
}

}  // namespace graph::op

namespace graph::op {

// Per score entry, a multiply and an add per query column, as many per
// value column, and five more (scale, the softmax's exponential, sum and
// division, and the mask or bias); once for every batch entry.
Cost Kind<KindTag::FlashAttention>::cost(const AttentionOptions& /*payload*/,
                                         const CostQuery& query) noexcept {
  const TensorShape& result = query.result;
  const TensorShape& queries = *query.inputs[0];
  const TensorShape& key = *query.inputs[1];
  const std::size_t rank = result.dimensions.size();
  const std::uint64_t query_rows = result.dimensions[rank - 2];
  const std::uint64_t value_width = result.dimensions[rank - 1];
  const std::uint64_t key_rows = key.dimensions[key.dimensions.size() - 2];
  const std::uint64_t query_width = queries.dimensions[queries.dimensions.size() - 1];
  const std::uint64_t scores = saturating_times(query_rows, key_rows);
  const std::uint64_t per_entry =
      saturating_plus(saturating_plus(saturating_times(2, saturating_times(scores, query_width)),
                                      saturating_times(2, saturating_times(scores, value_width))),
                      saturating_times(5, scores));
  return {.flops = saturating_times(extent_product(result, 0, rank - 2), per_entry),
          .bytes = read_and_written(query)};
}

}  // namespace graph::op

#include "graph/op/attention_shape.hpp"

#include <cmath>

#include "graph/broadcast.hpp"
#include "graph/op/batch_axes.hpp"

namespace graph::op {

namespace {

std::uint32_t width(const TensorShape& shape) { return shape.dimensions.back(); }

std::uint32_t rows(const TensorShape& shape) {
  return shape.dimensions[shape.dimensions.size() - 2];
}

}  // namespace

Result<TensorShape> attention_shape(InputShapes inputs, const AttentionOptions& options) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return Result<TensorShape>(std::unexpect, std::move(arity).error());
  }
  const TensorShape& query = *inputs[0];
  const TensorShape& key = *inputs[1];
  const TensorShape& value = *inputs[2];
  if (query.rank() < 2 || key.rank() < 2 || value.rank() < 2) {
    return invalid_shape("FlashAttention inputs must have rank at least two");
  }
  if (width(query) != width(key) || rows(key) != rows(value)) {
    return invalid_shape("FlashAttention head or sequence dimensions do not match");
  }
  if (const std::optional<float> scale = options.scale.as_value();
      scale && !(std::isfinite(*scale) && *scale > 0.0F)) {
    return invalid_shape("attention scale must be finite and positive");
  }
  auto kv_batch = broadcast(batch_axes(key), batch_axes(value));
  if (!kv_batch) {
    return Result<TensorShape>(std::unexpect, std::move(kv_batch).error());
  }
  auto output = broadcast(batch_axes(query), *kv_batch);
  if (!output) {
    return Result<TensorShape>(std::unexpect, std::move(output).error());
  }
  output->push_back(rows(query));
  output->push_back(width(value));
  return TensorShape(std::move(*output));
}

}  // namespace graph::op

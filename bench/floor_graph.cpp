#include "floor_graph.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace bench {

namespace {

using Shape = FloorGraph::Shape;

// Broadcasts `count_left` extents at `left` with `count_right` at `right`
// into `out`, aligned at their right ends; false when an axis clashes.
bool broadcast_into(const std::uint32_t* left, std::uint32_t count_left, const std::uint32_t* right,
                    std::uint32_t count_right, Shape& out) {
  const std::uint32_t rank = count_left > count_right ? count_left : count_right;
  for (std::uint32_t axis = 0; axis < rank; ++axis) {
    const std::uint32_t l = axis + count_left < rank ? 1U : left[axis + count_left - rank];
    const std::uint32_t r = axis + count_right < rank ? 1U : right[axis + count_right - rank];
    if (l == r || r == 1) {
      out.extents[axis] = l;
    } else if (l == 1) {
      out.extents[axis] = r;
    } else {
      return false;
    }
  }
  out.rank = rank;
  return true;
}

// The element count of `extents`, or false when it leaves 64 bits.
bool element_count(const std::uint32_t* extents, std::uint32_t rank, std::uint64_t& count) {
  std::uint64_t product = 1;
  for (std::uint32_t axis = 0; axis < rank; ++axis) {
    if (product > std::numeric_limits<std::uint32_t>::max() && extents[axis] != 0 &&
        product > std::numeric_limits<std::uint64_t>::max() / extents[axis]) {
      return false;
    }
    product *= extents[axis];
  }
  count = product;
  return true;
}

}  // namespace

void FloorGraph::reserve(std::size_t values, std::size_t operations) {
  shapes_.reserve(shapes_.size() + values);
  operations_.reserve(operations_.size() + operations);
}

Outcome FloorGraph::add_value(const Shape& shape) {
  if (shapes_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return {0, Refusal::Overflow};
  }
  const auto value = static_cast<std::uint32_t>(shapes_.size());
  shapes_.push_back(shape);
  return {value, Refusal::None};
}

Outcome FloorGraph::record(const Operation& operation, const Shape& shape) {
  if (operations_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return {0, Refusal::Overflow};
  }
  const Outcome outcome = add_value(shape);
  if (outcome.refusal == Refusal::None) {
    operations_.push_back(operation);
    operations_.back().result = outcome.value;
  }
  return outcome;
}

Outcome FloorGraph::input(std::span<const std::uint32_t> extents) {
  if (extents.size() > max_rank) {
    return {0, Refusal::TooManyAxes};
  }
  Shape shape;
  shape.rank = static_cast<std::uint32_t>(extents.size());
  for (std::uint32_t axis = 0; axis < shape.rank; ++axis) {
    shape.extents[axis] = extents[axis];
  }
  return add_value(shape);
}

Outcome FloorGraph::gemm(std::uint32_t left, std::uint32_t right, bool transpose_left,
                         bool transpose_right) {
  if (left >= shapes_.size() || right >= shapes_.size()) {
    return {0, Refusal::UnknownValue};
  }
  const Shape& l = shapes_[left];
  const Shape& r = shapes_[right];
  if (l.rank < 2 || r.rank < 2) {
    return {0, Refusal::Rank};
  }
  const std::uint32_t l_second = l.extents[l.rank - 2];
  const std::uint32_t l_last = l.extents[l.rank - 1];
  const std::uint32_t r_second = r.extents[r.rank - 2];
  const std::uint32_t r_last = r.extents[r.rank - 1];
  const std::uint32_t rows = transpose_left ? l_last : l_second;
  const std::uint32_t left_inner = transpose_left ? l_second : l_last;
  const std::uint32_t right_inner = transpose_right ? r_last : r_second;
  const std::uint32_t columns = transpose_right ? r_second : r_last;
  if (left_inner != right_inner) {
    return {0, Refusal::Extents};
  }
  Shape result;
  if (!broadcast_into(l.extents, l.rank - 2, r.extents, r.rank - 2, result)) {
    return {0, Refusal::Broadcast};
  }
  result.extents[result.rank] = rows;
  result.extents[result.rank + 1] = columns;
  result.rank += 2;
  Operation operation;
  operation.kind = Kind::Gemm;
  operation.flags =
      static_cast<std::uint8_t>((transpose_left ? 1U : 0U) | (transpose_right ? 2U : 0U));
  operation.inputs[0] = left;
  operation.inputs[1] = right;
  return record(operation, result);
}

Outcome FloorGraph::view(std::uint32_t input, std::span<const std::uint32_t> extents) {
  if (input >= shapes_.size()) {
    return {0, Refusal::UnknownValue};
  }
  if (extents.size() > max_rank) {
    return {0, Refusal::TooManyAxes};
  }
  const Shape& source = shapes_[input];
  Shape target;
  target.rank = static_cast<std::uint32_t>(extents.size());
  for (std::uint32_t axis = 0; axis < target.rank; ++axis) {
    target.extents[axis] = extents[axis];
  }
  std::uint64_t source_count = 0;
  std::uint64_t target_count = 0;
  if (!element_count(source.extents, source.rank, source_count) ||
      !element_count(target.extents, target.rank, target_count) || source_count != target_count) {
    return {0, Refusal::ViewCount};
  }
  for (std::uint32_t axis = 0; axis < target.rank; ++axis) {
    if (target.extents[axis] == 0) {
      return {0, Refusal::ViewZero};
    }
  }
  Operation operation;
  operation.kind = Kind::View;
  operation.inputs[0] = input;
  return record(operation, target);
}

Outcome FloorGraph::flash_attention(std::uint32_t query, std::uint32_t key, std::uint32_t value,
                                    bool causal, bool explicit_scale, std::uint32_t scale_bits) {
  if (query >= shapes_.size() || key >= shapes_.size() || value >= shapes_.size()) {
    return {0, Refusal::UnknownValue};
  }
  const Shape& q = shapes_[query];
  const Shape& k = shapes_[key];
  const Shape& v = shapes_[value];
  if (q.rank < 2 || k.rank < 2 || v.rank < 2) {
    return {0, Refusal::Rank};
  }
  if (q.extents[q.rank - 1] != k.extents[k.rank - 1] ||
      k.extents[k.rank - 2] != v.extents[v.rank - 2]) {
    return {0, Refusal::Extents};
  }
  if (explicit_scale) {
    const float scale = std::bit_cast<float>(scale_bits);
    if (!(std::isfinite(scale) && scale > 0.0F)) {
      return {0, Refusal::Scale};
    }
  }
  Shape kv_batch;
  Shape result;
  if (!broadcast_into(k.extents, k.rank - 2, v.extents, v.rank - 2, kv_batch) ||
      !broadcast_into(q.extents, q.rank - 2, kv_batch.extents, kv_batch.rank, result)) {
    return {0, Refusal::Broadcast};
  }
  result.extents[result.rank] = q.extents[q.rank - 2];
  result.extents[result.rank + 1] = v.extents[v.rank - 1];
  result.rank += 2;
  Operation operation;
  operation.kind = Kind::FlashAttention;
  operation.flags = causal ? 4U : 0U;
  operation.explicit_scale = explicit_scale ? 1U : 0U;
  operation.inputs[0] = query;
  operation.inputs[1] = key;
  operation.inputs[2] = value;
  operation.scale_bits = scale_bits;
  return record(operation, result);
}

}  // namespace bench

#include "floor_graph.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace bench {

namespace {

using Shape = FloorGraph::Shape;

// Broadcasts the `left_rank` extents at `left` with the `right_rank` at
// `right`, aligned at their right ends, into `out`, which receives the
// larger rank's count; false at the first axis that clashes. Equal extents
// pass, and where one is 1 the other passes, 0 included.
inline bool broadcast(const std::uint32_t* left, std::uint32_t left_rank,
                      const std::uint32_t* right, std::uint32_t right_rank, std::uint32_t* out) {
  // The longer list's leading extents meet missing axes, which count as 1,
  // so they pass unchanged; only the aligned tail is compared.
  const std::uint32_t* const longer = left_rank >= right_rank ? left : right;
  // Batch axes {2, 1} against {5}: one axis is aligned and one leads, so 2 is copied, then 1 meets
  // 5, and out becomes {2, 5}.
  const std::uint32_t aligned = std::min(left_rank, right_rank);
  const std::uint32_t leading = std::max(left_rank, right_rank) - aligned;
  for (std::uint32_t axis = 0; axis < leading; ++axis) {
    out[axis] = longer[axis];
  }
  left += left_rank - aligned;
  right += right_rank - aligned;
  out += leading;
  for (std::uint32_t axis = 0; axis < aligned; ++axis) {
    const std::uint32_t l = left[axis];
    const std::uint32_t r = right[axis];
    if (l == r || r == 1) {
      out[axis] = l;
    } else if (l == 1) {
      out[axis] = r;
    } else {
      // The axes before the clash are already written to out, so a caller must discard it on
      // false.
      return false;
    }
  }
  return true;
}

// The element types as bits of a mask, by their position in ElementType:
// f64 to f8e5m2 are the floats, i64 to u8 the integers, then bool.
constexpr std::uint32_t bit(graph::ElementType type) {
  return std::uint32_t{1} << static_cast<unsigned>(type);
}
constexpr std::uint32_t float_types = bit(graph::ElementType::F64) | bit(graph::ElementType::F32) |
                                      bit(graph::ElementType::F16) | bit(graph::ElementType::BF16) |
                                      bit(graph::ElementType::F8E4M3FN) |
                                      bit(graph::ElementType::F8E5M2);
constexpr std::uint32_t integer_types =
    bit(graph::ElementType::I64) | bit(graph::ElementType::I32) | bit(graph::ElementType::I16) |
    bit(graph::ElementType::I8) | bit(graph::ElementType::U64) | bit(graph::ElementType::U32) |
    bit(graph::ElementType::U16) | bit(graph::ElementType::U8);
constexpr std::uint32_t known_types = float_types | integer_types | bit(graph::ElementType::Bool);

// Whether `type` is one of the types in `mask`; false for a type outside
// the enumeration.
inline bool among(graph::ElementType type, std::uint32_t mask) {
  const auto position = static_cast<unsigned>(type);
  return position < 32 && ((mask >> position) & 1U) != 0;
}

// Multiplies `count` by `extent`; true when the product leaves 64 bits.
inline bool multiply_overflows(std::uint64_t& count, std::uint32_t extent) {
  // On overflow the builtin still stores the wrapped product, so count means nothing afterwards
  // and the caller has to remember the result.
  return __builtin_mul_overflow(count, std::uint64_t{extent}, &count);
}

// The capacity after `capacity` when it is full: twice as much, at least
// 16, at most FloorGraph::max_count.
std::uint32_t doubled(std::uint32_t capacity) {
  // Widened before doubling, since a capacity of 2^31 would wrap to 0 in 32 bits. Capacity 0 gives
  // 16, and 16 gives 32.
  const std::uint64_t twice = std::max<std::uint64_t>(2 * std::uint64_t{capacity}, 16);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(twice, FloorGraph::max_count));
}

// `array` holding `count` entries, moved into a fresh array of `capacity`
// entries when that is larger. Allocates before it changes anything.
template <class T>
class Regrown {
 public:
  Regrown(std::unique_ptr<T[]>& array, std::uint32_t count, std::uint32_t& capacity,
          std::uint32_t wanted)
      : array_(array), count_(count), capacity_(capacity), wanted_(wanted) {
    if (wanted_ > capacity_) {
      // Skips value-initialization: commit() copies over the first count_ entries, and an append
      // writes each later one before counting it.
      fresh_ = std::make_unique_for_overwrite<T[]>(wanted_);
    }
  }
  // Cannot throw, and does nothing when no larger array was wanted. Replacing the array frees the
  // old one, so references into it dangle from here on.
  void commit() noexcept {
    if (fresh_) {
      std::copy_n(array_.get(), count_, fresh_.get());
      array_ = std::move(fresh_);
      capacity_ = wanted_;
    }
  }

 private:
  std::unique_ptr<T[]>& array_;
  std::uint32_t count_;
  std::uint32_t& capacity_;
  std::uint32_t wanted_;
  std::unique_ptr<T[]> fresh_;
};

}  // namespace

// Both arguments count entries beyond those already held: with 10 values, reserving 5 asks for
// room for 15. Requests past max_count are cut down to it.
void FloorGraph::reserve(std::size_t values, std::size_t operations) {
  const auto wanted = [](std::uint32_t count, std::size_t more) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(count + std::uint64_t{more}, max_count));
  };
  Regrown<Shape> shapes(shapes_, values_, value_capacity_, wanted(values_, values));
  Regrown<Operation> records(operations_, operation_count_, operation_capacity_,
                             wanted(operation_count_, operations));
  // Both allocations are done by now. Had the second thrown, the first fresh array would have been
  // freed and the graph left unchanged.
  shapes.commit();
  records.commit();
}

// Enlarges only the arrays that are full, and returns false when one of them already holds
// max_count entries. An input passes false because it adds no operation record.
bool FloorGraph::grow(bool with_operation) {
  const bool values_full = values_ == value_capacity_;
  const bool operations_full = with_operation && operation_count_ == operation_capacity_;
  if ((values_full && values_ == max_count) || (operations_full && operation_count_ == max_count)) {
    return false;
  }
  Regrown<Shape> shapes(shapes_, values_, value_capacity_,
                        values_full ? doubled(value_capacity_) : value_capacity_);
  Regrown<Operation> records(operations_, operation_count_, operation_capacity_,
                             operations_full ? doubled(operation_capacity_) : operation_capacity_);
  shapes.commit();
  records.commit();
  return true;
}

Outcome FloorGraph::input(std::span<const std::uint32_t> extents, graph::ElementType type) {
  if (!among(type, known_types)) {
    return {0, Refusal::Type};
  }
  if (extents.size() > max_rank) {
    return {0, Refusal::TooManyAxes};
  }
  if (values_ == value_capacity_ && !grow(false)) [[unlikely]] {
    return {0, Refusal::Overflow};
  }
  Shape& out = shapes_[values_];
  out.rank = static_cast<std::uint8_t>(extents.size());
  out.type = type;
  std::copy(extents.begin(), extents.end(), out.extents);
  return {values_++, Refusal::None};
}

Outcome FloorGraph::gemm(std::uint32_t left, std::uint32_t right, bool transpose_left_operand,
                         bool transpose_right_operand) {
  if (left >= values_ || right >= values_) {
    return {0, Refusal::UnknownValue};
  }
  if ((values_ == value_capacity_ || operation_count_ == operation_capacity_) && !grow(true))
      [[unlikely]] {
    return {0, Refusal::Overflow};
  }
  const Shape& l = shapes_[left];
  const Shape& r = shapes_[right];
  const std::uint32_t l_rank = l.rank;
  const std::uint32_t r_rank = r.rank;
  // The types are read with the ranks, but refuse only once the shapes
  // have passed, as the library's do.
  const graph::ElementType type = l.type;
  const bool typed = type == r.type && among(type, float_types | integer_types);
  if (l_rank < 2 || r_rank < 2) {
    return {0, Refusal::Rank};
  }
  const std::uint32_t l_rows = l.extents[l_rank - 2];
  const std::uint32_t l_width = l.extents[l_rank - 1];
  const std::uint32_t r_rows = r.extents[r_rank - 2];
  const std::uint32_t r_width = r.extents[r_rank - 1];
  if ((transpose_left_operand ? l_rows : l_width) != (transpose_right_operand ? r_width : r_rows)) {
    return {0, Refusal::Extents};
  }
  // The result is built where it will live; it becomes a value only below.
  Shape& out = shapes_[values_];
  if (!broadcast(l.extents, l_rank - 2, r.extents, r_rank - 2, out.extents)) {
    return {0, Refusal::Broadcast};
  }
  if (!typed) {
    return {0, Refusal::Type};
  }
  const std::uint32_t batch = std::max(l_rank, r_rank) - 2;
  out.extents[batch] = transpose_left_operand ? l_width : l_rows;
  out.extents[batch + 1] = transpose_right_operand ? r_rows : r_width;
  out.rank = static_cast<std::uint8_t>(batch + 2);
  out.type = type;
  operations_[operation_count_++] = {
      Kind::Gemm,
      static_cast<std::uint8_t>((transpose_left_operand ? transpose_left : 0) |
                                (transpose_right_operand ? transpose_right : 0)),
      {left, right, 0},
      values_,
      0};
  return {values_++, Refusal::None};
}

Outcome FloorGraph::view(std::uint32_t input, std::span<const std::uint32_t> extents) {
  if (input >= values_) {
    return {0, Refusal::UnknownValue};
  }
  if (extents.size() > max_rank) {
    return {0, Refusal::TooManyAxes};
  }
  if ((values_ == value_capacity_ || operation_count_ == operation_capacity_) && !grow(true))
      [[unlikely]] {
    return {0, Refusal::Overflow};
  }
  const Shape& source = shapes_[input];
  Shape& out = shapes_[values_];
  // Running products in axis order: one that leaves 64 bits refuses the
  // view even if a later extent is 0.
  bool overflow = false;
  std::uint64_t source_count = 1;
  const std::uint32_t source_rank = source.rank;
  for (std::uint32_t axis = 0; axis < source_rank; ++axis) {
    overflow |= multiply_overflows(source_count, source.extents[axis]);
  }
  const auto rank = static_cast<std::uint32_t>(extents.size());
  std::uint64_t target_count = 1;
  for (std::uint32_t axis = 0; axis < rank; ++axis) {
    out.extents[axis] = extents[axis];
    overflow |= multiply_overflows(target_count, extents[axis]);
  }
  if (overflow || source_count != target_count) {
    return {0, Refusal::ViewCount};
  }
  // The count is the exact product, so it is 0 exactly when an extent is.
  if (target_count == 0) {
    return {0, Refusal::ViewZero};
  }
  out.rank = static_cast<std::uint8_t>(rank);
  out.type = source.type;
  operations_[operation_count_++] = {Kind::View, 0, {input, 0, 0}, values_, 0};
  return {values_++, Refusal::None};
}

Outcome FloorGraph::flash_attention(std::uint32_t query, std::uint32_t key, std::uint32_t value,
                                    bool is_causal, bool has_scale, std::uint32_t scale_bits) {
  if (query >= values_ || key >= values_ || value >= values_) {
    return {0, Refusal::UnknownValue};
  }
  if ((values_ == value_capacity_ || operation_count_ == operation_capacity_) && !grow(true))
      [[unlikely]] {
    return {0, Refusal::Overflow};
  }
  const Shape& q = shapes_[query];
  const Shape& k = shapes_[key];
  const Shape& v = shapes_[value];
  const std::uint32_t q_rank = q.rank;
  const std::uint32_t k_rank = k.rank;
  const std::uint32_t v_rank = v.rank;
  if (q_rank < 2 || k_rank < 2 || v_rank < 2) {
    return {0, Refusal::Rank};
  }
  if (q.extents[q_rank - 1] != k.extents[k_rank - 1] ||
      k.extents[k_rank - 2] != v.extents[v_rank - 2]) {
    return {0, Refusal::Extents};
  }
  if (has_scale) {
    const float scale = std::bit_cast<float>(scale_bits);
    if (!(std::isfinite(scale) && scale > 0.0F)) {
      return {0, Refusal::Scale};
    }
  }
  std::uint32_t kv_batch[max_rank - 2];
  Shape& out = shapes_[values_];
  if (!broadcast(k.extents, k_rank - 2, v.extents, v_rank - 2, kv_batch)) {
    return {0, Refusal::Broadcast};
  }
  const std::uint32_t kv_rank = std::max(k_rank, v_rank) - 2;
  if (!broadcast(q.extents, q_rank - 2, kv_batch, kv_rank, out.extents)) {
    return {0, Refusal::Broadcast};
  }
  // Types once the shapes have passed, as the library checks them.
  if (q.type != k.type || q.type != v.type || !among(q.type, float_types)) {
    return {0, Refusal::Type};
  }
  const std::uint32_t batch = std::max(q_rank - 2, kv_rank);
  out.extents[batch] = q.extents[q_rank - 2];
  out.extents[batch + 1] = v.extents[v_rank - 1];
  out.rank = static_cast<std::uint8_t>(batch + 2);
  out.type = q.type;
  operations_[operation_count_++] = {
      Kind::FlashAttention,
      static_cast<std::uint8_t>((is_causal ? causal : 0) | (has_scale ? explicit_scale : 0)),
      {query, key, value},
      values_,
      has_scale ? scale_bits : 0};
  return {values_++, Refusal::None};
}

}  // namespace bench

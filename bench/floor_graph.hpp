#pragma once

// FloorGraph: the least a graph builder can do, written by hand as the
// yardstick for the library's cost.
//
// It makes the same decisions as graph::ComputeGraph for view, batched GEMM
// and flash attention (known inputs, ranks, matching extents, an explicit
// scale that is finite and positive, batch broadcasting with 0 against 1
// giving 0, view element counts that fit 64 bits and match, no zero view
// extent, counters that never wrap; then, once the shapes have passed, the
// element types: GEMM operands of one numeric type, attention inputs of one
// float type, a view keeping its input's type, an input of a known type)
// and nothing more:
//
//   - two flat arrays, one of shapes and one of operation records, grown by
//     doubling when not reserved up front;
//   - shapes inline up to rank 6 (a larger rank is the floor's own refusal,
//     TooManyAxes; the library has no such limit), each with its value's
//     element type in a byte beside the rank;
//   - each result shape is computed in place, in the free slot past the last
//     value, and becomes a value only once every check has passed, so a
//     refusal changes nothing and an acceptance copies nothing;
//   - the counters are checked only when an array is full: an array never
//     holds more than max_count entries, so a counter that stays below its
//     array's capacity cannot wrap;
//   - a refusal is one enumerator with no text.
//
// Its methods are compiled out of line, as the library's are, so both pay
// the same call into the builder. The library is measured beside it in the
// same run, and its cost is reported as a ratio to this one's.
// floor_check.cpp keeps the two honest: on a table of cases and on random
// ones, the floor refuses what the library refuses and gives the shapes it
// gives.
//
// Example:
//
//   bench::FloorGraph g;
//   g.reserve(3, 1);
//   const std::uint32_t dims[] = {4, 8, 64, 64};
//   auto a = g.input(dims);                            // f32
//   auto y = g.gemm(a.value, a.value, false, false);   // y.refusal == Refusal::None

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "graph/vocabulary/element_type.hpp"

namespace bench {

// Why the floor refused an append; None when it accepted it.
enum class Refusal : std::uint8_t {
  None,
  UnknownValue,
  Rank,
  Extents,
  Scale,
  Broadcast,
  ViewCount,  // a count leaves 64 bits, or the two counts differ
  ViewZero,
  Type,         // element types the kind does not take
  TooManyAxes,  // the floor's own limit: more than max_rank axes
  Overflow,     // a counter would wrap
};

// The outcome of an append: the new value, or the reason it was refused.
struct Outcome {
  std::uint32_t value = 0;
  Refusal refusal = Refusal::None;
};

class FloorGraph {
 public:
  static constexpr std::uint32_t max_rank = 6;
  // The most values, and the most operations, a graph holds: identifiers
  // run from 0 to 4294967294, as the library's do, and never wrap.
  static constexpr std::uint32_t max_count = std::numeric_limits<std::uint32_t>::max();

  // Trivially constructible, so that fresh array slots are left as they
  // are: every slot is written before it is read.
  // The rank and the type share the first word, so that a shape stays 28
  // bytes: a type costs the floor no more memory than the library's byte
  // per value.
  struct Shape {
    std::uint8_t rank;
    graph::ElementType type;
    std::uint32_t extents[max_rank];
  };

  enum class Kind : std::uint8_t { Input, Gemm, View, FlashAttention };

  // Bits of Operation::flags.
  static constexpr std::uint8_t transpose_left = 1;
  static constexpr std::uint8_t transpose_right = 2;
  static constexpr std::uint8_t causal = 4;
  // scale_bits holds an explicit scale; without it the scale is
  // 1/sqrt(query width).
  static constexpr std::uint8_t explicit_scale = 8;

  struct Operation {
    Kind kind;
    std::uint8_t flags;
    std::uint32_t inputs[3];  // unused ones are 0
    std::uint32_t result;
    std::uint32_t scale_bits;  // 0 unless explicit_scale
  };

  // Makes room for `values` more values and `operations` more operations
  // (at most max_count each), so that no append allocates. Throws
  // std::bad_alloc and changes nothing when memory runs out.
  void reserve(std::size_t values, std::size_t operations);

  // Appends; each either returns the new value or refuses and changes
  // nothing. Each may throw std::bad_alloc, also changing nothing.
  Outcome input(std::span<const std::uint32_t> extents,
                graph::ElementType type = graph::ElementType::F32);
  Outcome gemm(std::uint32_t left, std::uint32_t right, bool transpose_left_operand,
               bool transpose_right_operand);
  Outcome view(std::uint32_t input, std::span<const std::uint32_t> extents);
  // `scale_bits` (a float's bits) is read only when `has_scale` is set.
  Outcome flash_attention(std::uint32_t query, std::uint32_t key, std::uint32_t value,
                          bool is_causal, bool has_scale, std::uint32_t scale_bits);

  // `value` must be below value_count(); `index` below operation_count().
  [[nodiscard]] const Shape& shape(std::uint32_t value) const { return shapes_[value]; }
  [[nodiscard]] const Operation& operation(std::uint32_t index) const { return operations_[index]; }
  [[nodiscard]] std::uint32_t value_count() const { return values_; }
  [[nodiscard]] std::uint32_t operation_count() const { return operation_count_; }

 private:
  // Room for one more value and, with `with_operation`, one more operation;
  // false when a counter would wrap. Out of line: it runs only when an
  // array is full.
  bool grow(bool with_operation);

  std::unique_ptr<Shape[]> shapes_;
  std::unique_ptr<Operation[]> operations_;
  std::uint32_t values_ = 0;
  std::uint32_t value_capacity_ = 0;
  std::uint32_t operation_count_ = 0;
  std::uint32_t operation_capacity_ = 0;
};

}  // namespace bench

#pragma once

// CallGenerator: a seeded stream of builder calls that reach both the
// accepting and the refusing paths of every rule.
//
// Uniformly random shapes would almost never fit together, so most
// operations would die on the first check. The generator therefore often
// plans a short scenario: it adds inputs whose shapes it derives from a value
// already in the graph (a GEMM partner with the right inner extent, a key and
// value for a query, a broadcast partner, a reshape of the same element
// count), then the operation on them; and it slips small mutations into some
// of those shapes so that each later check in a rule fails too. Element
// types are drawn the same way: mostly f32, now and then bf16, i64, i32,
// bool or any other (a type outside the enumeration, rarely), a partner
// mostly of its known value's type, gather indices mostly integers, so that
// every type rule both accepts and refuses often. The rest is
// hostile input: unknown and fresh ids, bad names, ranks up to 10,000,
// extents up to 4294967295, scales across the float space. Sequences mostly
// gather values of one shape; repeats mostly name known values and
// sequences, run a body of a few operations (a repeat nested in some) and
// yield values of the carried shapes and types, with each check's failure
// slipped in now and then (a sequence of mixed types, a body whose gemm
// accumulates into a wider type than it carries).
//
//   CallGenerator calls(seed);
//   ReferenceModel model;
//   BuilderCall call = calls.next(model);   // reads the model, never changes it
//
// The same seed and the same model states give the same calls.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "model/builder_call.hpp"
#include "model/operation_calls.hpp"
#include "model/reference_model.hpp"
#include "model/split_mix.hpp"

namespace graph::model {

class CallGenerator {
 public:
  explicit CallGenerator(std::uint64_t seed) noexcept : random_(seed) {}

  BuilderCall next(const ReferenceModel& model);

 private:
  // A call of a planned scenario. An operand slot k >= 0 means "the value
  // that the scenario's k-th input was given".
  struct Planned {
    BuilderCall call;
    std::array<int, 3> slots = {-1, -1, -1};
    std::array<int, 2> more_slots = {-1, -1};  // operands 3 and 4 (batch_norm)
    std::vector<int> value_slots = {};         // the same for call.values (concat)
  };

  BuilderCall from_plan(const ReferenceModel& model);
  BuilderCall random_input(const ReferenceModel& model);
  BuilderCall random_view(const ReferenceModel& model);
  BuilderCall random_add(const ReferenceModel& model);
  BuilderCall random_gemm(const ReferenceModel& model, bool with_options);
  BuilderCall random_attention(const ReferenceModel& model, bool with_options);
  BuilderCall blind_call(const ReferenceModel& model, CallKind kind);
  BuilderCall random_sequence(const ReferenceModel& model);
  // A repeat on `model` (a graph, or a body `depth` levels down), with a
  // body of a few calls that may nest another repeat.
  BuilderCall random_repeat(const ReferenceModel& model, int depth);
  // A repeat planned on a new square input whose body's gemm may widen the
  // carried type: accepted, or refused as YieldShape for the type alone.
  BuilderCall repeat_changing_type(const ReferenceModel& model);
  BuilderCall body_operation(const ReferenceModel& body, int depth);
  std::vector<ValueId> yields_for(const ReferenceModel& body, std::size_t carried);
  // A value of `model` whose shape is `extents` (and whose type is `type`,
  // when given), preferring recent ones, or `fallback` when none is near.
  ValueId same_shape(const ReferenceModel& model, const Extents& extents, ValueId fallback,
                     std::optional<ElementType> type = std::nullopt);

  // Plans inputs of these shapes and types (one each) followed by
  // `operation`.
  BuilderCall plan(const ReferenceModel& model, std::vector<Extents> inputs,
                   std::vector<ElementType> types, Planned operation);

  ValueId operand(const ReferenceModel& model);
  ValueId known_or_fresh(const ReferenceModel& model);
  ValueId unknown(const ReferenceModel& model);
  std::string name(bool mostly_valid);
  std::uint32_t extent();
  std::uint32_t small_extent();
  Extents shape();
  Extents reshaped(Extents extents);
  Extents broadcast_partner(const Extents& extents);
  void mutate(Extents& extents);
  AttentionOptions attention_options();
  // An input's type: mostly f32, then bf16, i64, i32, bool and the rest;
  // with `hostile`, now and then a value outside the enumeration.
  ElementType element_type(bool hostile);
  // Mostly `like` itself (when known), else any type.
  ElementType type_like(std::optional<ElementType> like);
  // `count` types each like the type of `value` in `model`.
  std::vector<ElementType> types_like(const ReferenceModel& model, ValueId value,
                                      std::size_t count);
  // Gather's indices: mostly i64 or i32, else any type.
  ElementType index_type();
  // The types of a windowed kind's `count` operands: mostly f32 for all,
  // else one other type for all; now and then one operand of another type.
  std::vector<ElementType> window_types(std::size_t count);

  // The operation kinds of real models (call_generator_kinds.cpp).
  BuilderCall random_new_kind(const ReferenceModel& model);
  BuilderCall random_permute(const ReferenceModel& model, bool braced);
  BuilderCall random_binary(const ReferenceModel& model, CallKind kind);
  BuilderCall random_softmax(const ReferenceModel& model);
  BuilderCall random_norm(const ReferenceModel& model, CallKind kind);
  BuilderCall random_reduce(const ReferenceModel& model);
  BuilderCall random_slice(const ReferenceModel& model);
  BuilderCall random_concat(const ReferenceModel& model, bool braced);
  BuilderCall random_gather(const ReferenceModel& model);
  BuilderCall random_expand(const ReferenceModel& model, bool braced);
  // An attention with a bias, a mask, a window or grouped heads, on fresh
  // inputs of shapes that mostly fit.
  BuilderCall random_extended_attention(const ReferenceModel& model);
  // gather_elements (or scatter_add) on a known value: indices (and
  // updates) of its rank that mostly fit it off the axis.
  BuilderCall random_element_index(const ReferenceModel& model, CallKind kind);
  // index_add on a known value: an index vector and a source that mostly
  // fit it.
  BuilderCall random_index_add(const ReferenceModel& model);
  // The kinds of element types (call_generator_kinds.cpp).
  BuilderCall random_typed_kind(const ReferenceModel& model);
  BuilderCall random_cast(const ReferenceModel& model);
  // A comparison, or a logical function of (mostly) two bool values.
  BuilderCall random_compare(const ReferenceModel& model, CallKind kind);
  BuilderCall random_where(const ReferenceModel& model);
  BuilderCall random_literal(CallKind kind);
  BuilderCall random_iota();
  // The windowed kinds (call_generator_windows.cpp).
  BuilderCall random_windowed_kind(const ReferenceModel& model);
  BuilderCall random_convolution(const ReferenceModel& model, bool with_bias);
  BuilderCall random_transposed_convolution(const ReferenceModel& model, bool with_bias);
  BuilderCall random_pool(const ReferenceModel& model);
  // batch_norm or group_norm (call_generator_windows.cpp).
  BuilderCall random_channel_norm(const ReferenceModel& model, CallKind kind);
  // The further element-wise and reshaping kinds (call_generator_kinds.cpp).
  BuilderCall random_further_kind(const ReferenceModel& model);
  BuilderCall random_clamp(const ReferenceModel& model);
  // Mostly of new integer indices, else of any value.
  BuilderCall random_one_hot(const ReferenceModel& model);
  // Repeats of the input's rank, mostly small, now and then 0 or large.
  BuilderCall random_tile(const ReferenceModel& model);
  // Widths of the input's rank, small or at the edges of each rule, with
  // or without a fill value.
  BuilderCall random_pad(const ReferenceModel& model);
  // Sizes of the input's rank, mostly near its extents, now and then 0.
  BuilderCall random_resize(const ReferenceModel& model);
  // A shape that broadcasts to `extents` (a suffix of it, some extents 1),
  // or now and then one that does not.
  Extents bound_shape(const Extents& extents);
  // A constant's value: mostly a small integer, as an integer or a double,
  // else one of hostile_numbers.
  NumberArgument number();
  // A constant's or an iota's type: any of the fifteen, now and then one
  // outside the enumeration.
  ElementType any_type();
  // An enumerator of `known` mostly, and now and then a value outside the
  // enumeration, which the library refuses.
  template <class Enum, std::size_t Count>
  Enum op_from(const std::array<Enum, Count>& known);
  // An axis for an input of `rank` axes: mostly one of them, else just past
  // the last, or far out.
  std::uint32_t axis_for(std::size_t rank);
  // 0 to rank - 1 in random order.
  Extents shuffled_axes(std::size_t rank);
  // A normalization epsilon: the default, positive normals, or the hostile
  // floats of hostile_scale_bits.
  float epsilon();

  // The options of a blind call, drawn for the row of its kind
  // (operation_calls.hpp); call_generator.cpp defines it.
  class RandomOptions;

  SplitMix64 random_;
  std::deque<Planned> plan_;
  std::vector<std::uint32_t> planned_values_;
  std::string last_name_ = "x";
};

}  // namespace graph::model

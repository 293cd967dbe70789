#pragma once

// The append pipeline's steps as inline code, shared by the graph's own
// append and by the public step functions of pipeline.hpp.
//
// Almost every front door appends an operation with exactly one result and
// a fixed number of inputs, so their path is written for that:
// look_up_shapes, the kind's rule, then append_single_result, which runs
// prepare_append and records the operation in the fragment. The lookups
// have found every input among the fragment's shapes, whose keys are its
// values, so the inputs are not checked a second time. The input counts
// are compile-time span extents there, so every loop over the inputs is
// unrolled, and the kind and the result shape are each moved exactly once,
// into the recorded Operation and the shape map. The kinds with several
// results (top_k, split) take append_several_results, a path of its own,
// so that the one-result path pays nothing for them. The public steps
// (result_shapes, allocate_values, append_operation) take lists of any
// length and share the same checks.
//
// Not part of the public interface: include "graph/building/pipeline.hpp".

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "graph/op/op_kind.hpp"
#include "graph/records/operation.hpp"
#include "graph/storage/fragment.hpp"
#include "graph/storage/id_counter.hpp"
#include "graph/storage/shape_map.hpp"
#include "graph/storage/value_set.hpp"
#include "graph/support/room.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/invariant_failure.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::detail {

// The append builds the kind inside the operation record after the graph's
// counters have advanced (append_single_result below), which keeps the
// strong guarantee only because nothing there can throw: moving a payload
// into its kind, and the kind into the record. Asserted here, where it is
// relied on, rather than in every translation unit that names a kind.
static_assert(op::kinds_build_without_throwing(op::Kinds{}),
              "a payload must move into its kind without a throw");
static_assert(std::is_nothrow_move_constructible_v<op::OpKind> &&
              std::is_nothrow_move_assignable_v<op::OpKind>);

// The shapes of an operation's inputs, inline for up to three inputs.
using InputShapeList = SmallVector<const TensorShape*, 3>;

// Room for the shapes of `Extent` inputs: an array when the count is fixed,
// so that the lookups unroll, and an InputShapeList otherwise.
template <std::size_t Extent>
class InputShapeBuffer {
 public:
  explicit InputShapeBuffer(std::size_t /*count*/) noexcept {}
  [[nodiscard]] std::span<const TensorShape*, Extent> span() noexcept { return shapes_; }

 private:
  std::array<const TensorShape*, Extent> shapes_;
};

template <>
class InputShapeBuffer<std::dynamic_extent> {
 public:
  explicit InputShapeBuffer(std::size_t count) { shapes_.resize(count); }
  [[nodiscard]] std::span<const TensorShape*> span() noexcept { return shapes_; }

 private:
  InputShapeList shapes_;
};

// Room for the element types of `Extent` inputs, as InputShapeBuffer.
template <std::size_t Extent>
class InputTypeBuffer {
 public:
  explicit InputTypeBuffer(std::size_t /*count*/) noexcept {}
  [[nodiscard]] std::span<ElementType, Extent> span() noexcept { return types_; }

 private:
  std::array<ElementType, Extent> types_;
};

template <>
class InputTypeBuffer<std::dynamic_extent> {
 public:
  explicit InputTypeBuffer(std::size_t count) { types_.resize(count); }
  [[nodiscard]] std::span<ElementType> span() noexcept { return types_; }

 private:
  SmallVector<ElementType, 16> types_;
};

// Writes the shape of each input into `found`, in input order, and returns
// inputs.size(); or returns the position of the first input that `shapes`
// lacks.
template <std::size_t Extent>
[[nodiscard]] inline std::size_t look_up_shapes(const ShapeMap& shapes,
                                                std::span<const ValueId, Extent> inputs,
                                                std::span<const TensorShape*, Extent> found) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    found[i] = shapes.find(inputs[i]);
    if (found[i] == nullptr) {
      return i;
    }
  }
  return inputs.size();
}

// look_up_shapes, also writing each input's element type into `types`.
template <std::size_t Extent>
[[nodiscard]] inline std::size_t look_up_typed_shapes(const ShapeMap& shapes,
                                                      std::span<const ValueId, Extent> inputs,
                                                      std::span<const TensorShape*, Extent> found,
                                                      std::span<ElementType, Extent> types) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!shapes.holds(inputs[i])) {
      return i;
    }
    found[i] = &shapes.known_shape(inputs[i], types[i]);
  }
  return inputs.size();
}

// The refusal UnknownValue(value), out of line: built straight into the
// caller's result, and kept off the accepted path.
[[nodiscard, gnu::cold]] Result<ValueId> unknown_value(ValueId value);

// See graph::result_shapes. The scan for an unknown input and the lookups
// are one pass: a lookup has no effect, so the first unknown input in input
// order is reported exactly as a scan ahead of the lookups would report it,
// and no lookup can come back empty after the scan.
[[nodiscard]] inline Result<ShapeList> result_shapes(const op::OpKind& kind,
                                                     std::span<const ValueId> inputs,
                                                     const ShapeMap& shapes) {
  InputShapeList input_shapes;
  input_shapes.resize(inputs.size());
  if (const std::size_t unknown = look_up_shapes(shapes, inputs, std::span(input_shapes));
      unknown != inputs.size()) {
    return std::unexpected<GraphError>(GraphError::UnknownValue{inputs[unknown]});
  }
  return kind.result_shapes(input_shapes);
}

// See graph::validate_inputs.
template <std::size_t Extent>
[[nodiscard]] inline Result<void> validate_inputs(const ValueSet& values,
                                                  std::span<const ValueId, Extent> inputs) {
  for (const ValueId value : inputs) {
    if (!values.contains(value)) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
  }
  return {};
}

// See graph::allocate_values.
[[nodiscard]] inline ResultList allocate_values(std::uint32_t& next_value, std::uint64_t count) {
  require_room(next_value, count);
  ResultList fresh;
  fresh.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    fresh.push_back(ValueId{next_value++});
  }
  return fresh;
}

// Checks that both counters can hand out an operation and `results` values
// and makes room for them in `operations` and `shapes`. Every check, and
// every allocation that may throw, comes before the first change of an
// append, so that a failure leaves the graph exactly as it was.
inline void prepare_append(OperationList& operations, ShapeMap& shapes,
                           std::uint32_t next_operation, std::uint32_t next_value,
                           std::size_t results) {
  require_room(next_operation, 1);
  require_room(next_value, results);
  make_room_for_one(operations);
  shapes.make_room(results);
}

// See graph::append_operation; this one takes the kind over by rvalue
// reference, copies the inputs into the record and moves each result shape
// into the shape map.
[[nodiscard]] inline Result<ResultList> append_operation(
    OperationList& operations, ValueSet& values, ShapeMap& shapes, std::uint32_t& next_operation,
    std::uint32_t& next_value, op::OpKind&& kind, std::span<const ValueId> inputs,
    std::span<TensorShape> result_shapes, std::span<const ElementType> result_types) {
  if (result_types.size() != result_shapes.size()) {
    throw InvariantFailure("one type per result shape");
  }
  if (auto valid = detail::validate_inputs(values, inputs); !valid) {
    return pass_error<ResultList>(std::move(valid));
  }
  prepare_append(operations, shapes, next_operation, next_value, result_shapes.size());

  // The answer and the record, whose lists may allocate (more than three
  // inputs or two results), are built before the first change: after them
  // nothing can fail.
  Result<ResultList> results(std::in_place);
  results->reserve(result_shapes.size());
  for (std::size_t i = 0; i < result_shapes.size(); ++i) {
    results->push_back(ValueId{next_value + static_cast<std::uint32_t>(i)});
  }
  Operation record{OperationId{next_operation}, InputList(inputs), *results, std::move(kind)};
  next_value += static_cast<std::uint32_t>(result_shapes.size());
  ++next_operation;
  for (std::size_t i = 0; i < results->size(); ++i) {
    values.insert((*results)[i]);
    shapes.insert((*results)[i], std::move(result_shapes[i]), result_types[i]);
  }
  operations.unchecked_emplace_back(std::move(record));
  return results;
}

// Whether an operation holding `payload`, with inline input and result
// lists, owns no memory (Fragment::plain_operations): a payload with nothing
// to destroy, or one whose lists (its declaration names them) are all
// inline. A boxed payload counts as owning memory.
template <class Payload>
[[nodiscard]] bool owns_nothing(const Payload& payload) noexcept {
  if constexpr (op::OpKind::boxed<Payload>) {
    return false;
  } else if constexpr (std::is_trivially_destructible_v<Payload>) {
    return true;
  } else {
    return std::apply([](const auto&... lists) { return (lists.is_inline() && ...); },
                      op::KindOf<Payload>::lists(payload));
  }
}

// The result shape of an append that is its payload's own shape, known to
// be inline: a view's target (append_single_result).
struct InlineTarget {
  const TensorShape& shape;
};
// append_operation for an operation with exactly one result, which is what
// every front door but top_k's, split's and repeat's appends, into a
// fragment that holds
// every input (look_up_shapes found them): the same changes in the same
// order, written without the loops over a result list, and returning the
// one result value. The kind is built from `payload` in the recorded
// operation itself, so neither it nor its options are moved once more on
// the way in.
//
// `result_shape` is moved into the shape map, or is an InlineTarget: a
// view's target, inline, copied from `payload` before the payload moves
// (an inline shape's copy cannot throw, and such a payload owns nothing).
//
// Always inlined: at -O2 g++ otherwise keeps the view's two instances (a
// copied target and a moved one) calls of their own.
template <std::size_t InputCount, class Payload, class ResultShape>
[[nodiscard, gnu::always_inline]] inline Result<ValueId> append_single_result(
    Fragment& parts, Payload&& payload, std::span<const ValueId, InputCount> inputs,
    ResultShape&& result_shape, ElementType result_type) {
  prepare_append(parts.operations, parts.shapes, parts.next_operation, parts.next_value, 1);
  // A list of inputs longer than the record keeps inline (a concat's, a
  // batch_norm's five) is allocated here, before the first change; a fixed
  // count of inputs that fits inline is written straight into the record.
  constexpr bool listed =
      InputCount == std::dynamic_extent || InputCount > InputList::inline_capacity();
  auto input_list = [&] {
    if constexpr (listed) {
      return InputList(inputs);
    } else {
      return inputs;
    }
  }();

  // So is a kind whose payload is boxed; any other is built in the record.
  constexpr bool boxed = op::OpKind::boxed<std::remove_cvref_t<Payload>>;
  auto boxed_kind = [&] {
    if constexpr (boxed) {
      return op::OpKind::of(std::forward<Payload>(payload));
    } else {
      return 0;
    }
  }();
  const auto make_kind = [&] {
    if constexpr (boxed) {
      return std::move(boxed_kind);
    } else {
      return op::OpKind::of(std::forward<Payload>(payload));
    }
  };

  constexpr bool inline_target = std::is_same_v<std::remove_cvref_t<ResultShape>, InlineTarget>;
  bool plain = inline_target || owns_nothing(std::as_const(payload));
  if constexpr (listed) {
    plain = plain && input_list.is_inline();
  }

  // After the checks and allocations above, nothing below can fail.
  const ValueId result{parts.next_value++};
  const OperationId id{parts.next_operation++};
  parts.values.insert_next(result);
  if constexpr (inline_target) {
    parts.shapes.insert_next_inline(result, result_shape.shape, result_type);
  } else {
    parts.shapes.insert_next(result, std::forward<ResultShape>(result_shape), result_type);
  }
  parts.operations.unchecked_emplace_back_from([&] {
    if constexpr (listed) {
      return Operation{id, std::move(input_list), ResultList{result}, make_kind()};
    } else {
      return Operation{id, InputList(input_list), ResultList{result}, make_kind()};
    }
  });
  parts.plain_operations += plain ? 1U : 0U;
  return result;
}

// The append of a kind with several results (op/several_results.hpp), into
// a fragment that holds every input: `shapes` and `types` hold one entry
// per result, in result order, and the results are numbered consecutively
// in that order. `answer(first, count)` makes what the front door returns
// from the first result value and the count; it runs, as does every
// allocation (a result list longer than the record keeps inline), before
// the first change, so that a failure leaves the fragment as it was.
template <std::size_t InputCount, class Payload, class MakeAnswer>
[[nodiscard]] inline auto append_several_results(Fragment& parts, Payload&& payload,
                                                 std::span<const ValueId, InputCount> inputs,
                                                 std::span<TensorShape> shapes,
                                                 std::span<const ElementType> types,
                                                 MakeAnswer answer)
    -> Result<decltype(answer(ValueId{}, std::size_t{}))> {
  static_assert(InputCount != std::dynamic_extent && InputCount <= InputList::inline_capacity());
  static_assert(!op::OpKind::boxed<std::remove_cvref_t<Payload>>);
  const std::size_t count = shapes.size();
  if (types.size() != count) {
    throw InvariantFailure("one type per result shape");
  }
  prepare_append(parts.operations, parts.shapes, parts.next_operation, parts.next_value, count);
  const std::uint32_t first = parts.next_value;
  Result<decltype(answer(ValueId{}, std::size_t{}))> made(std::in_place,
                                                          answer(ValueId{first}, count));
  ResultList results;
  results.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    results.push_back(ValueId{first + static_cast<std::uint32_t>(i)});
  }
  const bool plain = owns_nothing(std::as_const(payload)) && results.is_inline();
  Operation record{OperationId{parts.next_operation}, InputList(inputs), std::move(results),
                   op::OpKind::of(std::forward<Payload>(payload))};

  // After the checks and allocations above, nothing below can fail.
  parts.next_value += static_cast<std::uint32_t>(count);
  ++parts.next_operation;
  for (std::size_t i = 0; i < count; ++i) {
    const ValueId result{first + static_cast<std::uint32_t>(i)};
    parts.values.insert_next(result);
    parts.shapes.insert_next(result, std::move(shapes[i]), types[i]);
  }
  parts.operations.unchecked_emplace_back(std::move(record));
  parts.plain_operations += plain ? 1U : 0U;
  return made;
}

}  // namespace graph::detail

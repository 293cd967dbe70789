#pragma once

// ComputeGraph: a graph of tensor values under construction.
//
// A caller adds named graph inputs of fixed shape, then appends operations
// that consume known values and produce new ones. Each append checks its
// inputs and infers the result shape on the spot. A request the graph
// cannot accept comes back as a GraphError and leaves the graph exactly as
// it was, with no identifier consumed, so building simply goes on.
//
// Example:
//
//   graph::ComputeGraph g;
//   auto x = g.host_input("x", {8, 128, 512});
//   auto w = g.parameter("w", {512, 2048});
//   auto y = g.gemm_with_options(*x, *w, {});   // ValueId(2), shape [8, 128, 2048]
//   auto bad = g.view(*y, {7});                  // InvalidShape("view must ...")
//   g.value_shape(*y);                           // TensorShape([8, 128, 2048])
//
// Identifiers are numbered from 0 per graph: values (inputs and results
// alike) in creation order, operations in append order. A graph has one
// owner; the builder calls need exclusive access, reads may be shared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "graph/graph_error.hpp"
#include "graph/graph_input.hpp"
#include "graph/ids.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/operation.hpp"
#include "graph/options.hpp"
#include "graph/shape_map.hpp"
#include "graph/tensor_shape.hpp"
#include "graph/value_sequence.hpp"
#include "graph/value_set.hpp"

namespace graph {

class ComputeGraph {
 public:
  using Extents = std::span<const std::uint32_t>;
  using ExtentList = std::initializer_list<std::uint32_t>;

  // An empty graph: no inputs, no operations, every counter at 0.
  ComputeGraph() = default;

  // Adds a graph input fed by the host. The name is kept exactly as given
  // and need not be unique; an empty one is refused with EmptyName. Any
  // shape is accepted, rank 0 and zero extents included.
  Result<ValueId> host_input(std::string_view name, Extents shape);
  Result<ValueId> host_input(std::string_view name, ExtentList shape);

  // Adds a graph input that is a model parameter; otherwise as host_input.
  Result<ValueId> parameter(std::string_view name, Extents shape);
  Result<ValueId> parameter(std::string_view name, ExtentList shape);

  // The shape of `value`, or null when this graph does not hold it. The
  // pointer stays valid until the graph is next changed.
  [[nodiscard]] const TensorShape* value_shape(ValueId value) const noexcept {
    return shapes_.find(value);
  }

  // Reinterprets `input` as `shape`, which must hold the same number of
  // elements and no zero extent.
  Result<ValueId> view(ValueId input, Extents shape);
  Result<ValueId> view(ValueId input, ExtentList shape);

  // Batched matrix product of `left` and `right`, either operand optionally
  // transposed; batch axes broadcast.
  Result<ValueId> gemm_with_options(ValueId left, ValueId right, GemmOptions options);

  // Flash attention of `query`, `key` and `value`: the result keeps the
  // query's rows and the value's width over the broadcast batch axes.
  Result<ValueId> flash_attention_with_options(ValueId query, ValueId key, ValueId value,
                                               AttentionOptions options);

  // GELU of `input`: same shape as the input.
  Result<ValueId> gelu(ValueId input);

  // Element-wise sum of `left` and `right`, their shapes broadcast under the
  // Numpy rule.
  Result<ValueId> add(ValueId left, ValueId right);

  // gemm_with_options with neither operand transposed.
  Result<ValueId> gemm(ValueId left, ValueId right);

  // flash_attention_with_options, not causal, scaled by 1/sqrt(query width).
  Result<ValueId> flash_attention(ValueId query, ValueId key, ValueId value);

  // Makes room for this many more values and operations, so that building
  // a graph of known size reallocates nothing. Changes no identifier.
  void reserve(std::size_t values, std::size_t operations);

  [[nodiscard]] std::span<const GraphInput> inputs() const noexcept { return inputs_; }
  [[nodiscard]] std::span<const ValueSequence> sequences() const noexcept { return sequences_; }
  [[nodiscard]] std::span<const Operation> operations() const noexcept { return operations_; }
  [[nodiscard]] std::span<const ValueId> outputs() const noexcept { return outputs_; }
  [[nodiscard]] const ValueSet& values() const noexcept { return values_; }
  [[nodiscard]] const ShapeMap& shapes() const noexcept { return shapes_; }
  [[nodiscard]] std::uint32_t next_operation() const noexcept { return next_operation_; }
  [[nodiscard]] std::uint32_t next_value() const noexcept { return next_value_; }
  [[nodiscard]] std::uint32_t next_sequence() const noexcept { return next_sequence_; }

  friend bool operator==(const ComputeGraph&, const ComputeGraph&) = default;

 private:
  // Lets the library's own tests start a graph's counters near their limit
  // without adding four billion values. Not part of the interface.
  friend struct ComputeGraphTestAccess;

  Result<ValueId> input(std::string_view name, GraphInputKind kind, TensorShape shape);
  // The append of every front door: result_shapes, then append_operation,
  // for a kind with one result and a fixed number of inputs. The front door
  // names the payload type of the kind it built, so that the kind's shape
  // rule is called directly rather than dispatched at run time. Defined
  // beside the front doors, its only callers.
  template <class Payload, std::size_t InputCount>
  Result<ValueId> single_result(op::OpKind&& kind, const std::array<ValueId, InputCount>& inputs);

  std::vector<GraphInput> inputs_;
  std::vector<ValueSequence> sequences_;
  OperationList operations_;
  std::vector<ValueId> outputs_;
  ValueSet values_;
  ShapeMap shapes_;
  std::uint32_t next_operation_ = 0;
  std::uint32_t next_value_ = 0;
  std::uint32_t next_sequence_ = 0;
};

}  // namespace graph

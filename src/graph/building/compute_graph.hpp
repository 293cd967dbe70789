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
// alike) in creation order, operations in append order, value sequences in
// the order they were added. A graph has one owner; the builder calls need
// exclusive access, reads (users() included) may be shared.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "graph/building/front_doors.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/records/operation.hpp"
#include "graph/storage/fragment.hpp"
#include "graph/storage/output_list.hpp"
#include "graph/storage/shape_map.hpp"
#include "graph/storage/uses.hpp"
#include "graph/storage/value_set.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/graph_input.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"
#include "graph/vocabulary/value_sequence.hpp"

namespace graph {

class ComputeGraph : public FrontDoors<ComputeGraph> {
 public:
  // An empty graph: no inputs, no operations, every counter at 0.
  ComputeGraph() = default;

  // A copy is equal to the original and independent of it. Copy assignment
  // has the strong guarantee: if a copy throws (std::bad_alloc), the target
  // is unchanged. A moved-from graph equals ComputeGraph{}, and moving or
  // copying a graph onto itself leaves it as it was.
  ComputeGraph(const ComputeGraph& other);
  ComputeGraph(ComputeGraph&& other) noexcept;
  ComputeGraph& operator=(const ComputeGraph& other);
  ComputeGraph& operator=(ComputeGraph&& other) noexcept;
  ~ComputeGraph();

  // Adds a graph input fed by the host. The name is kept exactly as given
  // and need not be unique; an empty one is refused with EmptyName. Any
  // shape is accepted, rank 0 and zero extents included. The value holds
  // elements of `type` (f32 unless given); a type outside ElementType's
  // enumeration is refused with InvalidType.
  [[nodiscard]] Result<ValueId> host_input(std::string_view name, Extents shape,
                                           ElementType type = ElementType::F32);
  [[nodiscard]] Result<ValueId> host_input(std::string_view name, ExtentList shape,
                                           ElementType type = ElementType::F32);

  // Adds a graph input that is a model parameter; otherwise as host_input.
  [[nodiscard]] Result<ValueId> parameter(std::string_view name, Extents shape,
                                          ElementType type = ElementType::F32);
  [[nodiscard]] Result<ValueId> parameter(std::string_view name, ExtentList shape,
                                          ElementType type = ElementType::F32);

  // The operation front doors (view, gemm, flash_attention, ..., repeat),
  // value_shape, producer and users come from FrontDoors, which
  // RegionBuilder shares.

  // Marks `value` as an output of the graph; UnknownValue when the graph
  // does not hold it. Outputs keep the order of their first marking; marking
  // an output again succeeds and changes nothing. O(1) amortised.
  [[nodiscard]] Result<void> output(ValueId value);

  // Adds a named value sequence: an ordered list of graph values of one
  // shape and element type, such as the per-layer weights that a repeat
  // iterates. Checks, in order: EmptyName; UnknownValue (the first unknown
  // value, in list order); SequenceShape { entry: i } (the first entry whose
  // shape or element type differs from entry 0's). An empty list is accepted. Returns the
  // sequence's id, taken from the sequence counter.
  [[nodiscard]] Result<ValueSequenceId> sequence(std::string_view name,
                                                 std::span<const ValueId> values);
  [[nodiscard]] Result<ValueSequenceId> sequence(std::string_view name,
                                                 std::initializer_list<ValueId> values);

  // The sequence `id`, or null when the graph does not hold it. O(1).
  [[nodiscard]] const ValueSequence* value_sequence(ValueSequenceId id) const noexcept;

  // Makes room for this many more values and operations, so that building
  // a graph of known size reallocates nothing. Storage grows geometrically,
  // so calling this before every append costs no more than not calling it.
  // Changes no identifier. Throws std::length_error when the totals cannot
  // fit 32-bit identifiers, or std::bad_alloc; the graph is unchanged then.
  void reserve(std::size_t values, std::size_t operations);

  // Stored shapes never move: the pointer from value_shape stays valid until
  // the graph is destroyed or assigned to (after a move, it refers into the
  // graph moved to). The spans below follow the usual container rules
  // instead: a change that adds to the list they show may invalidate them.
  // They are built from a pointer and a size: a span's constructor from a
  // container checks the container against the range concepts, which every
  // caller's translation unit would compile.

  [[nodiscard]] std::span<const GraphInput> inputs() const noexcept {
    return {inputs_.data(), inputs_.size()};
  }
  [[nodiscard]] std::span<const ValueSequence> sequences() const noexcept {
    return {sequences_.data(), sequences_.size()};
  }
  [[nodiscard]] std::span<const Operation> operations() const noexcept {
    return {parts_.operations.data(), parts_.operations.size()};
  }
  [[nodiscard]] std::span<const ValueId> outputs() const noexcept { return outputs_.values(); }
  [[nodiscard]] const ValueSet& values() const noexcept { return parts_.values; }
  [[nodiscard]] const ShapeMap& shapes() const noexcept { return parts_.shapes; }
  [[nodiscard]] std::uint32_t next_operation() const noexcept { return parts_.next_operation; }
  [[nodiscard]] std::uint32_t next_value() const noexcept { return parts_.next_value; }
  [[nodiscard]] std::uint32_t next_sequence() const noexcept { return next_sequence_; }

  friend bool operator==(const ComputeGraph&, const ComputeGraph&) = default;

 private:
  friend class FrontDoors<ComputeGraph>;
  // Lets the library's own tests start a graph's counters near their limit
  // without adding four billion values. Not part of the interface.
  friend struct ComputeGraphTestAccess;

  [[nodiscard]] detail::Fragment& fragment() noexcept { return parts_; }
  [[nodiscard]] const detail::Fragment& fragment() const noexcept { return parts_; }
  [[nodiscard]] const detail::UseCache& use_cache() const noexcept { return uses_; }
  [[nodiscard]] std::span<const ValueSequence> held_sequences() const noexcept {
    return {sequences_.data(), sequences_.size()};
  }

  Result<ValueId> input(std::string_view name, GraphInputKind kind, TensorShape shape,
                        ElementType type);

  std::vector<GraphInput> inputs_;
  std::vector<ValueSequence> sequences_;
  detail::OutputList outputs_;
  detail::Fragment parts_;
  std::uint32_t next_sequence_ = 0;
  // The index behind users(): a cache, neither copied nor compared.
  detail::UseCache uses_;
};

}  // namespace graph

#include "graph/building/repeat_door.hpp"

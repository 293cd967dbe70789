#pragma once

// What the model test and the fuzzer know of each operation call of a
// builder, one row per call, in CallKind order: its name, how many operands
// it takes, how its options are drawn, how it is written in a failure
// report, its reference rules (of the result's shape, then of its element
// type), the kind its front door records, and the front door itself on a
// graph and on a repeat's body.
//
// The reference model, the conformance check, the call generator's blind
// calls and the fuzzer's decoder all read these rows, so a new kind is one
// CallKind enumerator (builder_call.hpp) and one row here; a kind of the
// library without a row fails to compile. The generator's
// planned scenarios (call_generator_kinds.cpp) and the fuzzer's seeds
// (fuzz/seed_corpus.py) may add more for it, but need not.
//
//   const OperationCall& row = operation_row(CallKind::Softmax);
//   row.name;                      // "softmax"
//   row.reference(shapes, call);   // the model's answer for these input shapes
//   row.reference_type(types, call);   // and for their element types

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.hpp"
#include "model/builder_call.hpp"
#include "model/reference_rules.hpp"
#include "model/reference_type_rules.hpp"

namespace graph::model {

class ReferenceModel;

// A result's shape and element type.
struct TypedExtents {
  Extents shape;
  ElementType type;
};

// Where a call's options come from: the fuzzer's bytes, or the generator's
// random draws. Each draw may take the first operand's shape as a hint (null
// when the operand is unknown); the bytes ignore it.
class OptionSource {
 public:
  // A choice among a few: an enumerator or a set of flags.
  virtual std::uint8_t byte() = 0;
  virtual std::uint32_t axis(const Extents* input) = 0;
  // A list of axes: a permutation of the input's, often spoilt.
  virtual Extents axes(const Extents* input) = 0;
  // A shape: a view's target.
  virtual Extents extents() = 0;
  // A broadcast of the input, or not quite: an expand's target.
  virtual Extents target(const Extents* input) = 0;
  virtual float epsilon() = 0;
  // A slice bound near `about`.
  virtual std::uint32_t bound(std::uint32_t about) = 0;
  // Values of `model`, known or not: a concat's inputs.
  virtual std::vector<ValueId> values(const ReferenceModel& model) = 0;
  virtual AttentionOptions attention() = 0;
  // An element type, known or not: a gemm's result type, a cast's target,
  // a constant's type.
  virtual ElementType element_type() = 0;
  // A constant's value, which may or may not fit the type drawn for it.
  virtual NumberArgument number() = 0;

 protected:
  OptionSource() = default;
  OptionSource(const OptionSource&) = default;
  OptionSource& operator=(const OptionSource&) = default;
  ~OptionSource() = default;
};

struct OperationCall {
  CallKind kind;
  // The kind its front door records; every kind but Repeat has a row
  // (operation_calls.cpp checks it when it compiles).
  op::KindTag records;
  // The builder function's name; the braced-list overloads are told apart,
  // e.g. "concat (braced list)".
  std::string_view name;
  // How many ValueIds the call takes in BuilderCall::operands; 0 for concat,
  // whose inputs are BuilderCall::values, and for the kinds without inputs,
  // whose values stay empty.
  std::size_t operands;
  // Draws the call's options, after its operands are set.
  void (*draw)(OptionSource& source, BuilderCall& call, const ReferenceModel& model);
  // The call's arguments as describe() writes them, operands included.
  std::string (*arguments)(const BuilderCall& call);
  // The rule as the reference model states it, on the shapes of the call's
  // inputs (operands, or concat's values), all of them known.
  RuleAnswer (*reference)(std::span<const Extents* const> inputs, const BuilderCall& call);
  // The kind's type rule as the reference model states it, on the element
  // types of the same inputs; the model asks it only once `reference` has
  // accepted their shapes (reference_type_rules.hpp has the shared parts).
  TypeAnswer (*reference_type)(Types types, const BuilderCall& call);
  // The kind, with its options, that the front door records; nothing when
  // the options cannot be recorded at all (a constant's fraction for an
  // integer type), which the front door refuses before it builds a kind.
  std::optional<op::OpKind> (*recorded)(const BuilderCall& call);
  // The front door, on a graph and on a repeat's body: the first result.
  Result<ValueId> (*on_graph)(ComputeGraph& graph, const BuilderCall& call);
  Result<ValueId> (*on_body)(RegionBuilder& body, const BuilderCall& call);
  // For a kind with several results, the reference of the results after
  // the first, each with its type, once `reference` and `reference_type`
  // have accepted the first; null for a kind with one result.
  std::vector<TypedExtents> (*further)(std::span<const Extents* const> inputs, Types types,
                                       const BuilderCall& call);
};

// Every operation call, in CallKind order from first_operation_call.
[[nodiscard]] std::span<const OperationCall> operation_calls() noexcept;

// Whether `kind` is an operation call: one that appends one operation with
// one result.
[[nodiscard]] constexpr bool is_operation_call(CallKind kind) noexcept {
  return static_cast<std::size_t>(kind) >= first_operation_call;
}

// The row of an operation call.
[[nodiscard]] const OperationCall& operation_row(CallKind kind) noexcept;

}  // namespace graph::model

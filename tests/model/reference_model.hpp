#pragma once

// ReferenceModel: what a ComputeGraph should look like after a sequence of
// builder calls, kept in the plainest form there is.
//
// Values are numbered from the graph's starting counter; the model keeps one
// extent list and one element type per value, the inputs, operations, sequences and outputs in
// order, and the three counters. apply() predicts the outcome of a call and,
// when the call is accepted, records its effect; a refused call or an
// InvariantFailure leaves the model exactly as it was, which is what the
// graph must do too.
//
// A repeat's body is modelled by a ReferenceModel of its own (for_body):
// numbered from 0, its arguments first, no inputs and no sequences.
//
//   ReferenceModel model;
//   model.apply(host_input_call);   // accepted ValueId(0) with its shape and type
//   model.next_value();             // 1

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/graph.hpp"
#include "model/builder_call.hpp"
#include "model/outcome.hpp"
#include "model/reference_kind_rules.hpp"
#include "model/reference_rules.hpp"

namespace graph::model {

class ReferenceModel {
 public:
  struct Input {
    std::string name;
    GraphInputKind kind = GraphInputKind::Host;
    std::uint32_t value = 0;
  };
  struct Operation {
    std::uint32_t id = 0;
    std::vector<std::uint32_t> inputs;
    std::vector<std::uint32_t> results;
    BuilderCall call;  // the call that appended it: its kind and options
    // A repeat: its body as the body's model saw it, and the yields.
    std::shared_ptr<const ReferenceModel> body;
  };
  struct Sequence {
    std::uint32_t id = 0;
    std::string name;
    std::vector<std::uint32_t> values;
  };

  // A model of a fresh graph, or of one whose counters start at these
  // numbers (as graph_with_counters builds).
  explicit ReferenceModel(std::uint32_t next_value = 0, std::uint32_t next_operation = 0,
                          std::uint32_t next_sequence = 0);

  // A model of a repeat's body whose arguments have these shapes and types
  // (one each), at this depth of nesting (the body of a graph's repeat is at
  // depth 1).
  [[nodiscard]] static ReferenceModel for_body(std::vector<Extents> arguments,
                                               std::vector<ElementType> types,
                                               std::uint32_t depth = 1);

  // The predicted outcome of `call`; records the call's effect if it is
  // accepted.
  Outcome apply(const BuilderCall& call);

  // The extents of `value`, or null when the model does not hold it.
  [[nodiscard]] const Extents* shape_of(std::uint32_t value) const;
  // The element type of `value`, or nothing when the model does not hold it.
  [[nodiscard]] std::optional<ElementType> type_of(std::uint32_t value) const;

  // The sequence `id`, or null.
  [[nodiscard]] const Sequence* sequence_of(std::uint32_t id) const;

  [[nodiscard]] std::uint32_t first_value() const noexcept { return first_value_; }
  [[nodiscard]] std::uint32_t next_value() const noexcept { return next_value_; }
  [[nodiscard]] std::uint32_t first_operation() const noexcept { return first_operation_; }
  [[nodiscard]] std::uint32_t next_operation() const noexcept { return next_operation_; }
  [[nodiscard]] std::uint32_t first_sequence() const noexcept { return first_sequence_; }
  [[nodiscard]] std::uint32_t next_sequence() const noexcept { return next_sequence_; }
  [[nodiscard]] const std::vector<Extents>& shapes() const noexcept { return shapes_; }
  [[nodiscard]] const std::vector<ElementType>& types() const noexcept { return types_; }
  [[nodiscard]] const std::vector<Input>& inputs() const noexcept { return inputs_; }
  [[nodiscard]] const std::vector<Operation>& operations() const noexcept { return operations_; }
  [[nodiscard]] const std::vector<Sequence>& sequences() const noexcept { return sequences_; }
  [[nodiscard]] const std::vector<std::uint32_t>& outputs() const noexcept { return outputs_; }
  // A body's argument count (0 for a graph) and its yields once recorded.
  [[nodiscard]] std::uint32_t argument_count() const noexcept { return arguments_; }
  [[nodiscard]] const std::vector<std::uint32_t>& yields() const noexcept { return yields_; }

 private:
  Outcome add_input(const BuilderCall& call);
  Outcome append(const BuilderCall& call);
  Outcome add_output(const BuilderCall& call);
  Outcome add_sequence(const BuilderCall& call);
  Outcome add_repeat(const BuilderCall& call);
  // The call's shape rule, then its type rule; a refusal is rendered as the
  // library renders its GraphError.
  [[nodiscard]] std::expected<std::pair<Extents, ElementType>, std::string> rules(
      const BuilderCall& call) const;

  std::uint32_t first_value_;
  std::uint32_t next_value_;
  std::uint32_t first_operation_;
  std::uint32_t next_operation_;
  std::uint32_t first_sequence_;
  std::uint32_t next_sequence_;
  std::uint32_t arguments_ = 0;
  std::uint32_t depth_ = 0;         // of a body; a graph is at 0
  std::vector<Extents> shapes_;     // shapes_[i] is the shape of value first_value_ + i
  std::vector<ElementType> types_;  // and types_[i] its element type
  std::vector<Input> inputs_;
  std::vector<Operation> operations_;
  std::vector<Sequence> sequences_;
  std::vector<std::uint32_t> outputs_;
  std::vector<std::uint32_t> yields_;
};

}  // namespace graph::model

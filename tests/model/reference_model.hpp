#pragma once

// ReferenceModel: what a ComputeGraph should look like after a sequence of
// builder calls, kept in the plainest form there is.
//
// Values are numbered from the graph's starting counter; the model keeps one
// extent list per value, the inputs and operations in order, and the two
// counters. apply() predicts the outcome of a call and, when the call is
// accepted, records its effect; a refused call or an InvariantFailure leaves
// the model exactly as it was, which is what the graph must do too.
//
//   ReferenceModel model;
//   model.apply(host_input_call);   // accepted ValueId(0) with its shape
//   model.next_value();             // 1

#include <cstdint>
#include <optional>
#include <string>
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
    std::uint32_t result = 0;
    BuilderCall call;  // the call that appended it: its kind and options
  };

  // A model of a fresh graph, or of one whose counters start at these
  // numbers (as graph_with_counters builds).
  explicit ReferenceModel(std::uint32_t next_value = 0, std::uint32_t next_operation = 0);

  // The predicted outcome of `call`; records the call's effect if it is
  // accepted.
  Outcome apply(const BuilderCall& call);

  // The extents of `value`, or null when the model does not hold it.
  [[nodiscard]] const Extents* shape_of(std::uint32_t value) const;

  [[nodiscard]] std::uint32_t first_value() const noexcept { return first_value_; }
  [[nodiscard]] std::uint32_t next_value() const noexcept { return next_value_; }
  [[nodiscard]] std::uint32_t first_operation() const noexcept { return first_operation_; }
  [[nodiscard]] std::uint32_t next_operation() const noexcept { return next_operation_; }
  [[nodiscard]] const std::vector<Extents>& shapes() const noexcept { return shapes_; }
  [[nodiscard]] const std::vector<Input>& inputs() const noexcept { return inputs_; }
  [[nodiscard]] const std::vector<Operation>& operations() const noexcept { return operations_; }

 private:
  Outcome add_input(const BuilderCall& call);
  Outcome append(const BuilderCall& call);
  [[nodiscard]] RuleAnswer rule(const BuilderCall& call) const;

  std::uint32_t first_value_;
  std::uint32_t next_value_;
  std::uint32_t first_operation_;
  std::uint32_t next_operation_;
  std::vector<Extents> shapes_;  // shapes_[i] is the shape of value first_value_ + i
  std::vector<Input> inputs_;
  std::vector<Operation> operations_;
};

}  // namespace graph::model

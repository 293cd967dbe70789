#pragma once

// Visits a graph's inputs and operations in the order they were made, which
// is the order of their values: the graph keeps inputs and operations in two
// lists, but a caller usually interleaves them (a parameter added just
// before the operation that uses it). Walking them merged reads like the
// program that built the graph, and every value is visited before any
// operation that consumes it.
//
// Example:
//
//   graph::detail::visit_in_creation_order(
//       g, [](const graph::GraphInput& input) { ... },
//       [](const graph::Operation& operation) { ... });

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/building/compute_graph.hpp"

namespace graph::detail {

template <class OnInput, class OnOperation>
void visit_in_creation_order(const ComputeGraph& graph, OnInput on_input,
                             OnOperation on_operation) {
  std::span<const GraphInput> inputs = graph.inputs();
  std::span<const Operation> operations = graph.operations();
  // An operation goes first when its first result is older than the next
  // input; one without results (no builder makes such) as soon as it is met.
  const auto operation_first = [&] {
    const Operation& operation = operations.front();
    return inputs.empty() || operation.results.empty() ||
           operation.results.front() < inputs.front().value;
  };
  while (!inputs.empty() || !operations.empty()) {
    if (!operations.empty() && operation_first()) {
      on_operation(operations.front());
      operations = operations.subspan(1);
    } else {
      on_input(inputs.front());
      inputs = inputs.subspan(1);
    }
  }
}

// visit_in_creation_order, with the graph's value sequences woven in: each
// right after the input or operation that made its last entry (an empty
// one before everything), ties in sequence order. A sequence records no
// moment of its own, but this places it after all of its values and before
// any repeat that iterates it, which is what a reader needs.
template <class OnInput, class OnOperation, class OnSequence>
void visit_in_creation_order(const ComputeGraph& graph, OnInput on_input, OnOperation on_operation,
                             OnSequence on_sequence) {
  struct Pending {
    std::uint64_t ready;  // one past its last value's number; 0 when empty
    std::size_t order;    // its position among the sequences, for ties
    const ValueSequence* sequence;
  };
  std::vector<Pending> pending;
  pending.reserve(graph.sequences().size());
  for (const ValueSequence& sequence : graph.sequences()) {
    const auto last = std::ranges::max_element(sequence.values);
    pending.push_back({last == sequence.values.end() ? 0 : std::uint64_t{last->number} + 1,
                       pending.size(), &sequence});
  }
  // Not stable_sort: the order breaks ties, and libstdc++'s stable_sort
  // uses a buffer function that clang reports as deprecated.
  std::ranges::sort(pending, [](const Pending& left, const Pending& right) {
    return left.ready != right.ready ? left.ready < right.ready : left.order < right.order;
  });
  std::size_t next = 0;
  const auto sequences_ready = [&](std::uint64_t end) {
    while (next < pending.size() && pending[next].ready <= end) {
      on_sequence(*pending[next++].sequence);
    }
  };
  sequences_ready(0);
  visit_in_creation_order(
      graph,
      [&](const GraphInput& input) {
        on_input(input);
        sequences_ready(std::uint64_t{input.value.number} + 1);
      },
      [&](const Operation& operation) {
        on_operation(operation);
        if (!operation.results.empty()) {
          sequences_ready(std::uint64_t{operation.results.back().number} + 1);
        }
      });
  sequences_ready(UINT64_MAX);
}

}  // namespace graph::detail

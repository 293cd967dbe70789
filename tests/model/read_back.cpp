/*
 * Rebuilds producer and user tables from the operation records and holds a reader's answers
 * against them, first for the graph itself, then for each repeat body, outer before inner. One
 * comparison serves both readers, the graph and a body's UseIndex. Operations are matched by
 * address, not by content, so the records must stay in place while the check runs. The first
 * disagreement ends the walk and comes back as text.
 */
#include "model/read_back.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace graph::model {

namespace {

// What the records say about each value that an operation names.
struct Expected {
  std::map<ValueId, const Operation*> producer;
  std::map<ValueId, std::vector<const Operation*>> users;
};

Expected expected_from(std::span<const Operation> operations) {
  Expected expected;
  for (const Operation& operation : operations) {
    for (const ValueId result : operation.results) {
      // emplace keeps the first operation seen for a result; a later one listing the same id would
      // not replace it.
      expected.producer.emplace(result, &operation);
    }
    for (const ValueId input : operation.inputs) {
      auto& users = expected.users[input];
      // An operation that names one value twice, such as an add of x to x, counts as one user.
      // Looking at the last entry is enough, because an operation's inputs are all visited before
      // the next operation starts.
      if (users.empty() || users.back() != &operation) {
        users.push_back(&operation);
      }
    }
  }
  return expected;
}

std::string operation_text(const Operation* operation) {
  return operation == nullptr ? "none" : to_string(operation->id);
}

// Compares one reader (a graph or a UseIndex) with the records, for each
// value in `values` and for `absent`, a value the reader does not hold.
template <class Reader, class Values>
std::optional<std::string> compare(const Reader& reader, std::span<const Operation> operations,
                                   const Values& values, ValueId absent, const std::string& where) {
  const Expected expected = expected_from(operations);
  const auto check = [&](ValueId value, bool held) -> std::optional<std::string> {
    const auto made = expected.producer.find(value);
    // Null is the right answer both for an absent value and for a held one that no operation
    // results in, such as a graph input.
    const Operation* want = held && made != expected.producer.end() ? made->second : nullptr;
    if (const Operation* got = reader.producer(value); got != want) {
      return where + "producer(" + to_string(value) + ") gives " + operation_text(got) +
             ", the records " + operation_text(want);
    }
    std::vector<const Operation*> got;
    for (const Operation& user : reader.users(value)) {
      got.push_back(&user);
    }
    const auto read = expected.users.find(value);
    const std::vector<const Operation*> none;
    const auto& want_users = held && read != expected.users.end() ? read->second : none;
    // The range's size() is checked apart from the walk over it, since the two could disagree. The
    // vectors compare in order, so users out of append order are a fault too.
    if (got != want_users || reader.users(value).size() != want_users.size()) {
      return where + "users(" + to_string(value) + ") gives " + std::to_string(got.size()) +
             " operations, the records " + std::to_string(want_users.size());
    }
    return std::nullopt;
  };
  for (const ValueId value : values) {
    if (auto fault = check(value, true)) {
      return fault;
    }
  }
  return check(absent, false);
}

std::optional<std::string> read_bodies(std::span<const Operation> operations,
                                       const std::string& where) {
  for (const Operation& operation : operations) {
    const auto* repeat = operation.kind.get_if<Repeat>();
    if (repeat == nullptr) {
      continue;
    }
    const Region& body = repeat->body;
    const std::string inside = where + "the body of " + to_string(operation.id) + ": ";
    std::vector<ValueId> values;
    for (const auto& [value, shape] : body.value_shapes) {
      values.push_back(value);
    }
    // One past the last value listed: a body ending at ValueId(4) is probed with ValueId(5), an
    // empty one with ValueId(0).
    const ValueId absent{values.empty() ? 0 : values.back().number + 1};
    const UseIndex index(body.operations);
    if (auto fault = compare(index, body.operations, values, absent, inside)) {
      return fault;
    }
    // The prefix grows with each level, so a fault names every enclosing repeat from the outside
    // in.
    if (auto fault = read_bodies(body.operations, inside)) {
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_back_fault(const ComputeGraph& graph) {
  // The number the next value would get is held by no graph: values are
  // numbered below it, and at the counter's limit it is never handed out.
  const ValueId absent{graph.next_value()};
  if (auto fault = compare(graph, graph.operations(), graph.values(), absent, "")) {
    return fault;
  }
  return read_bodies(graph.operations(), "");
}

}  // namespace graph::model

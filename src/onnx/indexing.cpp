// Operators that pick or place elements by their indices along an axis:
// TopK, GatherElements and ScatterElements (with reduction add). Each
// becomes one graph operation on graph values; k must be known while the
// model is read.

#include <cstdint>
#include <limits>
#include <string>

#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::indexing {
namespace {

// TopK's k: the attribute before opset 10, then a known one-element operand.
Outcome<std::uint32_t> top_k_count(const Node& node) {
  std::int64_t k = 0;
  if (node.opset() < 10) {
    auto attribute = node.int_attribute("k", -1);
    if (!attribute) {
      return failed(attribute);
    }
    k = *attribute;
  } else {
    auto known = node.known_integers(1, "k");
    if (!known) {
      return failed(known);
    }
    if (known->size() != 1) {
      return refuse(fill("k has {} elements, not one", known->size()));
    }
    k = known->front();
  }
  if (k < 0 || k > std::numeric_limits<std::uint32_t>::max()) {
    return refuse(fill("k {} is outside 0 to 4294967295", k));
  }
  return static_cast<std::uint32_t>(k);
}

}  // namespace

Outcome<> top_k(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto attribute = node.int_attribute("axis", -1);
  auto largest = node.int_attribute("largest", 1);
  auto sorted = node.int_attribute("sorted", 1);
  if (!attribute || !largest || !sorted) {
    return std::unexpected(!attribute ? attribute.error()
                                      : (!largest ? largest.error() : sorted.error()));
  }
  auto axis = node.axis(*attribute, (*input)->shape.rank());
  if (!axis) {
    return failed(axis);
  }
  auto k = top_k_count(node);
  if (!k) {
    return failed(k);
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  const TopKOptions options{
      .axis = *axis, .k = *k, .largest = *largest != 0, .sorted = *sorted != 0};
  auto made = node.graph().top_k(*id, options);
  if (!made) {
    return failed(node.append(std::unexpected(made.error())));
  }
  if (auto done = node.define_graph(0, made->values); !done) {
    return done;
  }
  return node.define_graph(1, made->indices);
}

Outcome<> gather_elements(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto axis = node.axis_attribute(0, (*input)->shape.rank());
  if (!axis) {
    return failed(axis);
  }
  Compose c(node);
  const ValueId data = c.operand(0);
  const ValueId indices = c.operand(1);
  return c.result(0, c.gather_elements(data, indices, *axis));
}

Outcome<> scatter_elements(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto reduction = node.string_attribute("reduction", "none");
  if (!reduction) {
    return failed(reduction);
  }
  if (*reduction != "add") {
    return refuse(fill("reduction '{}' has no equivalent (only add)", *reduction));
  }
  auto axis = node.axis_attribute(0, (*input)->shape.rank());
  if (!axis) {
    return failed(axis);
  }
  Compose c(node);
  const ValueId data = c.operand(0);
  const ValueId indices = c.operand(1);
  const ValueId updates = c.operand(2);
  return c.result(0, c.scatter_add(data, indices, updates, *axis));
}

}  // namespace graph::onnx::detail::indexing

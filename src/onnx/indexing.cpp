// Operators that pick or place elements by their indices along an axis:
// TopK, GatherElements and ScatterElements (with reduction add), and
// OneHot. Each becomes one graph operation on graph values (OneHot a few);
// k and OneHot's depth must be known while the model is read.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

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

// ONNX's values for the attributes a TopK leaves out (largest and sorted
// from opset 11; k is required before opset 10, an operand after).
struct TopKDefaults {
  static constexpr std::int64_t axis = -1;
  static constexpr std::int64_t largest = 1;
  static constexpr std::int64_t sorted = 1;
};

}  // namespace

Outcome<> top_k(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto attribute = node.int_attribute("axis", TopKDefaults::axis);
  auto largest = node.int_attribute("largest", TopKDefaults::largest);
  auto sorted = node.int_attribute("sorted", TopKDefaults::sorted);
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

// ONNX's value for the axis a GatherElements leaves out.
constexpr std::int64_t gather_elements_axis = 0;

Outcome<> gather_elements(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto axis = node.axis_attribute(gather_elements_axis, (*input)->shape.rank());
  if (!axis) {
    return failed(axis);
  }
  Compose c(node);
  const ValueId data = c.operand(0);
  const ValueId indices = c.operand(1);
  return c.result(0, c.gather_elements(data, indices, *axis));
}

namespace {

// ONNX's values for the attributes a ScatterElements leaves out (reduction
// from opset 16).
struct ScatterElementsDefaults {
  static constexpr std::int64_t axis = 0;
  static constexpr std::string_view reduction = "none";
};

}  // namespace

Outcome<> scatter_elements(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto reduction = node.string_attribute("reduction", ScatterElementsDefaults::reduction);
  if (!reduction) {
    return failed(reduction);
  }
  if (*reduction != "add") {
    return refuse(fill("reduction '{}' has no equivalent (only add)", *reduction));
  }
  auto axis = node.axis_attribute(ScatterElementsDefaults::axis, (*input)->shape.rank());
  if (!axis) {
    return failed(axis);
  }
  Compose c(node);
  const ValueId data = c.operand(0);
  const ValueId indices = c.operand(1);
  const ValueId updates = c.operand(2);
  return c.result(0, c.scatter_add(data, indices, updates, *axis));
}

// ONNX's value for the axis a OneHot leaves out: a new last axis.
constexpr std::int64_t one_hot_axis = -1;

// OneHot: the depth known while reading (one number of any numeric type),
// the new axis normalised (it may go after the last), a negative index
// counted from the end as ONNX does. The values operand [off, on] sets the
// result's type: when known to be [0, 1] the one_hot kind gives the result
// in that type directly; otherwise a bool one_hot picks between them with
// where.
Outcome<> one_hot(Node& node) {
  auto indices = node.required(0);
  if (!indices) {
    return failed(indices);
  }
  auto depth_value = node.required(1);
  if (!depth_value) {
    return failed(depth_value);
  }
  auto values = node.required(2);
  if (!values) {
    return failed(values);
  }
  const Value& index_value = **indices;
  if (!is_integer(index_value.type)) {
    return refuse(fill("OneHot takes integer indices, not {}", name(index_value.type)));
  }
  std::optional<double> depth;
  if ((*depth_value)->integers && (*depth_value)->integers->size() == 1) {
    depth = static_cast<double>((*depth_value)->integers->front());
  } else if ((*depth_value)->splat) {
    depth = std::trunc(*(*depth_value)->splat);
  } else {
    return refuse("OneHot's depth is not known while reading; its result's shape depends on it");
  }
  if (!(*depth >= 1.0 && *depth <= double{std::numeric_limits<std::uint32_t>::max()})) {
    return refuse(fill("OneHot depth {} is outside 1 to 2^32 - 1", *depth));
  }
  const auto extent = static_cast<std::uint32_t>(*depth);
  if (element_count((*values)->shape) != 2) {
    return refuse(fill("OneHot's values must hold two elements (off, on), not {}",
                       describe((*values)->type, (*values)->shape)));
  }
  auto axis = node.axis_attribute(one_hot_axis, index_value.shape.rank() + 1);
  if (!axis) {
    return failed(axis);
  }
  const ElementType type = (*values)->type;
  const auto& known = (*values)->integers;
  const auto& reals = (*values)->floats;
  const bool zero_one = (known && (*known)[0] == 0 && (*known)[1] == 1) ||
                        (reals && (*reals)[0] == 0.0 && (*reals)[1] == 1.0);
  Compose compose(node);
  ValueId positions = compose.operand(0);
  if (is_signed(index_value.type)) {
    // A negative index counts from the end: index + depth where below 0.
    const ValueId zero = compose.literal(std::int64_t{0}, index_value.type);
    const ValueId shift = compose.literal(std::int64_t{extent}, index_value.type);
    const ValueId negative = compose.compare(CompareOp::Less, positions, zero);
    positions = compose.where(negative, compose.add(positions, shift), positions);
  }
  if (compose.failed()) {
    return compose.status();
  }
  auto hot = node.append(
      node.graph().one_hot(positions, extent, *axis, zero_one ? type : ElementType::Bool));
  if (!hot) {
    return failed(hot);
  }
  if (zero_one) {
    return node.define_graph(0, *hot);
  }
  const ValueId pair = compose.view(compose.operand(2), std::array<std::uint32_t, 1>{2});
  const ValueId off = compose.view(compose.slice(pair, {.axis = 0, .start = 0, .stop = 1}),
                                   std::span<const std::uint32_t>{});
  const ValueId on = compose.view(compose.slice(pair, {.axis = 0, .start = 1, .stop = 2}),
                                  std::span<const std::uint32_t>{});
  if (compose.failed()) {
    return compose.status();
  }
  auto picked = node.append(node.graph().where(*hot, on, off));
  if (!picked) {
    return failed(picked);
  }
  return node.define_graph(0, *picked);
}

}  // namespace graph::onnx::detail::indexing

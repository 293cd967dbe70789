// Normalisations and reductions: Softmax (with the flattening semantics of
// opsets before 13), LayerNormalization and the Reduce operators.

#include "onnx/attribute.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::normalize {
namespace {

// The attributes read here, with ONNX's defaults for them. The Reduce
// operators' axes are an attribute until they become an operand (opset 13
// for ReduceSum, 18 for the others); an operator without them reduces all
// axes, unless noop_with_empty_axes (from that same opset) says otherwise.
constexpr Attribute<std::int64_t> reduce_keepdims{"keepdims", 1};
constexpr Attribute<std::int64_t> reduce_noop_with_empty_axes{"noop_with_empty_axes", 0};
constexpr std::string_view reduce_axes = "axes";
constexpr std::size_t reduce_axes_operand = 1;
// Softmax, LogSoftmax and Hardmax before opset 13 normalise all the axes
// from `axis` on, by default 1; from opset 13 the one axis, by default the
// last.
constexpr std::int64_t softmax_one_axis = 13;
// softmax_operand chooses between this and softmax_axis by opset. For an input of rank 4 the
// defaults name axis 1 and axis 3.
constexpr Attribute<std::int64_t> softmax_axis_before_13{"axis", 1};
constexpr Attribute<std::int64_t> softmax_axis{"axis", -1};
constexpr Attribute<std::int64_t> layer_norm_axis{"axis", -1};
constexpr Attribute<float> layer_norm_epsilon{"epsilon", 1e-5F};
// Unless the model says otherwise, the extra results of LayerNormalization are computed in FLOAT,
// whatever the input's type.
constexpr Attribute<std::int64_t> layer_norm_stash_type{"stash_type", ::onnx::TensorProto::FLOAT};
constexpr Attribute<std::int64_t> arg_axis{"axis", 0};
constexpr Attribute<std::int64_t> arg_keepdims{"keepdims", 1};
constexpr Attribute<std::int64_t> arg_select_last_index{"select_last_index", 0};
constexpr Attribute<std::int64_t> cum_sum_exclusive{"exclusive", 0};
constexpr Attribute<std::int64_t> cum_sum_reverse{"reverse", 0};

// `id` given the extents of `shape` (a view unless already so).
Outcome<ValueId> viewed(Node& node, ValueId id, const Dimensions& shape) {
  // Equal extents return the same id, which saves an operation that append would count against the
  // budget.
  if (node.shape_of(id).dimensions == shape) {
    return id;
  }
  return node.append(node.graph().view(id, shape));
}

// Combines two known elements of `type` (a u64 compares unsigned: see
// host_less).
using Combine = std::int64_t (*)(std::int64_t, std::int64_t, ElementType type);

std::int64_t combine_sum(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  // Added as unsigned because signed overflow is undefined in C++. The sum wraps modulo 2^64, and
  // reduce_values then fits it to the element type with wrap_to.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t combine_product(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
std::int64_t combine_max(std::int64_t a, std::int64_t b, ElementType type) {
  // Equal elements keep `a`. combine_min swaps the arguments of host_less to turn the order round.
  return host_less(type, a, b) ? b : a;
}
std::int64_t combine_min(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, b, a) ? b : a;
}

// The reduction of known `values` of `shape` over `reduced` axes, into the
// extents of `result` (reduced axes dropped or kept as 1, which lay out the
// same elements in the same order).
std::vector<std::int64_t> reduce_values(std::span<const std::int64_t> values,
                                        const TensorShape& shape, const std::vector<bool>& reduced,
                                        std::uint64_t result_count, Combine combine,
                                        ElementType type) {
  // Each kept axis gets its stride in the result and each reduced axis keeps stride 0, so elements
  // that differ only along reduced axes meet at one target. For shape [2, 3] reduced over axis 0
  // the strides are {0, 1}, and the six elements go to 0, 1, 2, 0, 1, 2. `result_count` must be
  // the product of the kept extents, or `target` would run outside `out`.
  const std::size_t rank = shape.dimensions.size();
  std::vector<std::uint64_t> strides(rank, 0);
  std::uint64_t stride = 1;
  for (std::size_t axis = rank; axis-- > 0;) {
    if (!reduced[axis]) {
      strides[axis] = stride;
      stride *= shape.dimensions[axis];
    }
  }
  std::vector<std::int64_t> out(result_count, 0);
  // Marks the targets that hold an element. The first one is stored as it is, because combining it
  // with the initial 0 would be wrong for a product, a maximum of negative numbers or a minimum of
  // positive ones.
  std::vector<bool> seen(result_count, false);
  std::vector<std::uint32_t> index(rank, 0);
  for (const std::int64_t element : values) {
    std::uint64_t target = 0;
    for (std::size_t axis = 0; axis < rank; ++axis) {
      target += index[axis] * strides[axis];
    }
    // Wrapped after each step, so the next comparison or product starts from a value the element
    // type can hold.
    out[target] = seen[target] ? wrap_to(type, combine(out[target], element, type)) : element;
    seen[target] = true;
    // Advances the index like an odometer, last axis first, to follow the row-major order of
    // `values`. At shape [2, 3], {0, 2} rolls over to {1, 0}.
    for (std::size_t axis = rank; axis-- > 0;) {
      if (++index[axis] < shape.dimensions[axis]) {
        break;
      }
      index[axis] = 0;
    }
  }
  return out;
}

// What sets one Reduce operator apart. reduce computes the result while reading when `combine` is
// set and the elements are known, and otherwise adds the `graph` operation.
struct ReduceRow {
  std::optional<ReduceOp> graph;  // absent: computed here or refused
  Combine combine = nullptr;      // absent: never computed here
  bool float_only = false;
  // Whether a reduction of one element is that element (Sum, Max, ...),
  // so that reducing nothing may pass the input on; not for L1, L2 or
  // SumSquare, which change even one element.
  bool one_is_itself = true;
};

// Checks the type, settles the axes and the result's shape, then either computes the elements here
// or adds one graph reduction. The operand enters the graph only on that last path, so shape
// arithmetic done while reading leaves no operations behind.
Outcome<> reduce(Node& node, const ReduceRow& row) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (row.float_only) {
    if (auto checked = require_float(node, value.type); !checked) {
      return checked;
    }
  } else if (value.type == ElementType::Bool) {
    return refuse(fill("{} takes numbers, not bool", node.op_type()));
  }
  auto keep = read(node, reduce_keepdims);
  auto noop = read(node, reduce_noop_with_empty_axes);
  auto listed = node.axes_from(reduce_axes, reduce_axes_operand);
  // The first failure in the order keepdims, noop, axes is the one reported.
  if (!keep || !noop || !listed) {
    return std::unexpected(!keep ? keep.error() : !noop ? noop.error() : listed.error());
  }
  const std::size_t rank = value.shape.dimensions.size();
  // An absent list and an empty one mean the same here; noop_with_empty_axes decides between no
  // axes and all of them.
  const bool none_listed = !*listed || (*listed)->empty();
  // A scalar has no axes to reduce, so it takes this path whatever the noop attribute says.
  if (none_listed && (*noop != 0 || rank == 0)) {
    if (!row.one_is_itself) {
      return refuse(fill("{} of no axes has no equivalent", node.op_type()));
    }
    // Hands on the whole Value, with any known integers, so later operators can still compute with
    // it.
    return node.define(0, value);
  }
  std::vector<std::uint32_t> axes;
  if (none_listed) {
    for (std::uint32_t axis = 0; axis < rank; ++axis) {
      axes.push_back(axis);
    }
  } else {
    auto normalised = node.axes(**listed, rank);
    if (!normalised) {
      return failed(normalised);
    }
    axes = std::move(*normalised);
  }
  // One flag per axis, so the order in which the model listed them does not matter to the shape or
  // to reduce_values.
  std::vector<bool> reduced(rank, false);
  for (const std::uint32_t axis : axes) {
    reduced[axis] = true;
  }
  // For an input [2, 3, 4] reduced over axis 1 this gives [2, 1, 4] with keepdims and [2, 4]
  // without.
  Dimensions extents;
  for (std::size_t axis = 0; axis < rank; ++axis) {
    if (!reduced[axis]) {
      extents.push_back(value.shape.dimensions[axis]);
    } else if (*keep != 0) {
      extents.push_back(1);
    }
  }
  TensorShape shape(std::move(extents));
  const auto source_count = element_count(value.shape);
  const auto result_count = element_count(shape);
  // An input without elements is left to the graph: reduce_values would leave its targets at 0,
  // which is wrong for a product, whose empty result is 1.
  if (row.combine != nullptr && value.integers && source_count && result_count &&
      *source_count > 0) {
    auto values = reduce_values(*value.integers, value.shape, reduced, *result_count, row.combine,
                                value.type);
    return node.define(
        0, Value{value.type, std::move(shape), std::nullopt, std::move(values), std::nullopt});
  }
  if (!row.graph) {
    return refuse("it has no equivalent for operands not known while the model is read");
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  // The axes are already normalised and free of duplicates here, and the graph gets the same
  // keepdims choice that shaped `shape` above.
  ReduceOptions options{*row.graph, {}, *keep != 0};
  for (const std::uint32_t axis : axes) {
    options.axes.push_back(axis);
  }
  auto result = node.append(node.graph().reduce(*id, std::move(options)));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

// `operand` (scale or bias) made exactly `shape`: passed as it is, or
// expanded when it broadcasts to it.
Outcome<ValueId> exactly(Node& node, std::size_t index, const Dimensions& shape, ElementType type,
                         std::string_view role) {
  // Dereferenced untested, so the caller must know the operand is there: layer_normalization uses
  // required for the scale and a null check for the bias.
  const Value& value = *node.input(index);
  if (value.type != type) {
    // A differing type is refused rather than cast.
    return refuse(fill("the {} is {}, the input {}", role, name(value.type), name(type)));
  }
  auto id = node.operand(index);
  // Returns either the failure of operand or an id whose shape already matches; only a differing
  // shape needs the expand below.
  if (!id || value.shape.dimensions == shape) {
    return id;
  }
  // The result is tested here, before append, so the message can name the operand and both shapes
  // instead of giving the graph's general refusal.
  auto expanded = node.graph().expand(*id, shape);
  if (!expanded) {
    return refuse(fill("the {} {} does not broadcast to the normalised shape {}", role,
                       describe(value.type, value.shape), describe(type, TensorShape(shape))));
  }
  return node.append(expanded);
}

// LayerNormalization's mean and inverse standard deviation (results 1 and
// 2), of the stash type, over the axes from `axis` on, kept as extents of 1:
// the input cast to that type, its mean, and 1 / sqrt(mean((x - mean)^2) +
// epsilon).
Outcome<> layer_norm_statistics(Node& node, ValueId x, std::uint32_t axis, float epsilon) {
  auto stash = read(node, layer_norm_stash_type);
  if (!stash) {
    return failed(stash);
  }
  const auto stash_type = element_type_of(static_cast<std::int32_t>(*stash));
  if (!stash_type || !is_float(*stash_type)) {
    return refuse(fill("its stash type {} is not a float type the graph has",
                       onnx_type_name(static_cast<std::int32_t>(*stash))));
  }
  // At rank 4 with `axis` 2 this collects {2, 3}, the same trailing axes the main result is
  // normalised over.
  std::vector<std::uint32_t> axes;
  for (auto a = axis; a < node.shape_of(x).rank(); ++a) {
    axes.push_back(a);
  }
  Compose c(node);
  // Cast before the mean is taken, so the whole calculation runs in the stash type and not just
  // its results.
  const ValueId stashed = c.cast(x, *stash_type);
  const ValueId mean = c.reduce(stashed, ReduceOp::Mean, axes, true);
  const ValueId centred = c.sub(stashed, mean);
  const ValueId variance = c.reduce(c.mul(centred, centred), ReduceOp::Mean, axes, true);
  // Epsilon is added under the root, so a constant input, whose variance is 0, still gives a
  // finite inverse.
  const ValueId inverse = c.unary(
      UnaryOp::Rsqrt, c.add(variance, c.literal(static_cast<double>(epsilon), *stash_type)));
  if (auto defined = c.result(1, mean); !defined) {
    return defined;
  }
  return c.result(2, inverse);
}

}  // namespace

// Prepares the operand for a softmax along a single axis: the value to work on, the axis to use,
// and the input's original shape. Pass the result to define_softmax_result afterwards, which
// undoes any flattening.
Outcome<SoftmaxOperand> softmax_operand(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (auto checked = require_float(node, value.type); !checked) {
    return std::unexpected(checked.error());
  }
  // The opset settles both the default axis and whether the axes from it on are treated as one.
  const bool flattening = node.opset() < softmax_one_axis;
  auto attribute = read(node, flattening ? softmax_axis_before_13 : softmax_axis);
  if (!attribute) {
    return failed(attribute);
  }
  const Dimensions& dims = value.shape.dimensions;
  auto axis = node.axis(*attribute, dims.size());
  if (!axis) {
    return failed(axis);
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  // When the axis is the last one, flattening would join nothing to it, so both meanings agree and
  // no view is needed.
  if (!flattening || *axis + 1 == dims.size()) {
    return SoftmaxOperand{*id, *axis, dims};
  }
  // Before opset 13, these operators normalise over all axes from `axis`
  // on, as one: view as [outer, inner], work along 1, view back.
  const std::span<const std::uint32_t> extents(dims);
  // For an input [2, 3, 4, 5] with axis 1, outer is 2 and inner is 3 * 4 * 5 = 60, so the softmax
  // runs along the second axis of [2, 60].
  const auto outer = checked_element_count(extents.first(*axis));
  const auto inner = checked_element_count(extents.subspan(*axis));
  // Extents are stored in 32 bits, so both products are checked before the narrowing casts below.
  if (!outer || !inner || *outer > UINT32_MAX || *inner > UINT32_MAX) {
    return refuse("the flattened extents exceed 2^32 - 1");
  }
  auto flat =
      viewed(node, *id,
             Dimensions{static_cast<std::uint32_t>(*outer), static_cast<std::uint32_t>(*inner)});
  if (!flat) {
    return failed(flat);
  }
  // Axis 1 is the joined one, while `dims` stays the shape before flattening, which the result
  // needs to get back.
  return SoftmaxOperand{*flat, 1, dims};
}

// Gives `result` the shape the input had before softmax_operand. When nothing was flattened the
// shapes already agree and viewed adds no operation.
Outcome<> define_softmax_result(Node& node, std::size_t index, ValueId result,
                                const SoftmaxOperand& operand) {
  auto back = viewed(node, result, operand.shape);
  if (!back) {
    return failed(back);
  }
  return node.define_graph(index, *back);
}

Outcome<> softmax(Node& node) {
  auto operand = softmax_operand(node);
  if (!operand) {
    return failed(operand);
  }
  auto result = node.append(node.graph().softmax(operand->value, operand->axis));
  if (!result) {
    return failed(result);
  }
  return define_softmax_result(node, 0, *result, *operand);
}

// Brings the scale and bias to the exact trailing shape of the input, adds one layer_norm, and
// computes the mean and inverse deviation separately if the node wants them.
Outcome<> layer_normalization(Node& node) {
  auto input = node.required(0);
  auto scale = node.required(1);
  if (!input || !scale) {
    // At least one of the two failed: if the input is fine, the error is the scale's.
    return std::unexpected(input ? scale.error() : input.error());
  }
  const Value& value = **input;
  if (auto checked = require_float(node, value.type); !checked) {
    return checked;
  }
  auto attribute = read(node, layer_norm_axis);
  auto epsilon = read(node, layer_norm_epsilon);
  if (!attribute || !epsilon) {
    return std::unexpected(attribute ? epsilon.error() : attribute.error());
  }
  const Dimensions& dims = value.shape.dimensions;
  auto axis = node.axis(*attribute, dims.size());
  if (!axis) {
    return failed(axis);
  }
  // The extents from the axis on: an input [2, 3, 4] gives [4] for axis -1 and [3, 4] for axis 1.
  const Dimensions normalised(std::span<const std::uint32_t>(dims).subspan(*axis));
  auto x = node.operand(0);
  if (!x) {
    return failed(x);
  }
  auto scale_id = exactly(node, 1, normalised, value.type, "scale");
  if (!scale_id) {
    return failed(scale_id);
  }
  // The graph call below is given a bias in either case, so an absent one becomes zeros, which
  // leave the result unchanged.
  Outcome<ValueId> bias_id = node.input(2) != nullptr
                                 ? exactly(node, 2, normalised, value.type, "bias")
                                 : node.literal(0.0, value.type, TensorShape(normalised));
  if (!bias_id) {
    return failed(bias_id);
  }
  auto result =
      node.append(node.graph().layer_norm(*x, *scale_id, *bias_id, NormOptions{*axis, *epsilon}));
  if (!result) {
    return failed(result);
  }
  if (auto defined = node.define_graph(0, *result); !defined) {
    return defined;
  }
  // The statistics take several further operations, so they are added only when one of those
  // outputs is wanted.
  if (!node.wants_output(1) && !node.wants_output(2)) {
    return {};
  }
  return layer_norm_statistics(node, *x, *axis, *epsilon);
}

// ArgMax and ArgMin: one axis, kept by default, the first of equal
// elements (select_last_index = 1 has no equivalent).
Outcome<> arg_reduce(Node& node, ArgOp op) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (value.type == ElementType::Bool) {
    return refuse(fill("{} takes numbers, not bool", node.op_type()));
  }
  auto attribute = read(node, arg_axis);
  auto keep = read(node, arg_keepdims);
  auto last = read(node, arg_select_last_index);
  if (!attribute || !keep || !last) {
    return std::unexpected(!attribute ? attribute.error() : !keep ? keep.error() : last.error());
  }
  // Any value but 0 is refused, since choosing the last of equal elements would give other indices
  // than the graph's operation.
  if (*last != 0) {
    return refuse(fill("{} with select_last_index = 1 has no equivalent", node.op_type()));
  }
  auto axis = node.axis(*attribute, value.shape.dimensions.size());
  if (!axis) {
    return failed(axis);
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto result =
      node.append(node.graph().arg_reduce(op, *id, {.axis = *axis, .keep_dims = *keep != 0}));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

Outcome<> reduce_sum(Node& node) { return reduce(node, {ReduceOp::Sum, combine_sum}); }
// Without a combine function a mean goes to the graph even when its elements are known, and the
// `true` limits it to float inputs.
Outcome<> reduce_mean(Node& node) { return reduce(node, {ReduceOp::Mean, nullptr, true}); }
Outcome<> reduce_max(Node& node) { return reduce(node, {ReduceOp::Max, combine_max}); }
Outcome<> reduce_min(Node& node) { return reduce(node, {ReduceOp::Min, combine_min}); }
Outcome<> reduce_prod(Node& node) { return reduce(node, {ReduceOp::Prod, combine_product}); }
// The final `false` clears one_is_itself: the L1 norm of -3 is 3, so passing the input on for an
// empty set of axes would be wrong.
Outcome<> reduce_l1(Node& node) { return reduce(node, {ReduceOp::L1, nullptr, true, false}); }
Outcome<> reduce_l2(Node& node) { return reduce(node, {ReduceOp::L2, nullptr, true, false}); }
Outcome<> reduce_log_sum_exp(Node& node) {
  return reduce(node, {ReduceOp::LogSumExp, nullptr, true});
}
// Not limited to floats, so integers are accepted, but with no combine function they too go to the
// graph. A single 3 becomes 9, hence the final `false`.
Outcome<> reduce_sum_square(Node& node) {
  return reduce(node, {ReduceOp::SumSquare, nullptr, false, false});
}

// CumSum's axis is an operand, known while reading (one integer).
Outcome<> cum_sum(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (value.type == ElementType::Bool) {
    return refuse("CumSum takes numbers, not bool");
  }
  // The graph operation takes its axis as a fixed option and not as a value, so an axis computed
  // at run time cannot be expressed and is refused here.
  auto known = node.known_integers(1, "axis");
  if (!known) {
    return failed(known);
  }
  // Makes the read of element 0 below valid, as the operand could hold no integers or several.
  if (known->size() != 1) {
    return refuse(fill("CumSum takes one axis, not {}", known->size()));
  }
  auto exclusive = read(node, cum_sum_exclusive);
  auto reverse = read(node, cum_sum_reverse);
  if (!exclusive || !reverse) {
    return std::unexpected(!exclusive ? exclusive.error() : reverse.error());
  }
  // A negative axis counts from the end, as for the attributes: -1 at rank 3 sums along axis 2.
  auto axis = node.axis((*known)[0], value.shape.dimensions.size());
  if (!axis) {
    return failed(axis);
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  // For [1, 2, 3] the plain sum is [1, 3, 6]; exclusive leaves out the element itself, giving [0,
  // 1, 3], and reverse sums from the end, giving [6, 5, 3].
  auto result = node.append(node.graph().cumulative(
      *id, {.axis = *axis, .exclusive = *exclusive != 0, .reverse = *reverse != 0}));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

Outcome<> arg_max(Node& node) { return arg_reduce(node, ArgOp::Max); }
Outcome<> arg_min(Node& node) { return arg_reduce(node, ArgOp::Min); }

}  // namespace graph::onnx::detail::normalize

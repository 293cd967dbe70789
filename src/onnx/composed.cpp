// Operators without a kind of their own that the kinds express exactly
// when composed: LogSoftmax and Hardmax, the two classification losses, a
// variance normalisation, a logarithmic reduction, triangular and identity
// masks, depth/space rearrangements, bit shifts, dequantisation and the
// integer product, Einsum, GatherND and LRN.

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "graph/op/broadcast.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::composed {
namespace {

std::vector<std::uint32_t> all_axes(std::uint64_t rank) {
  std::vector<std::uint32_t> axes;
  for (std::uint32_t axis = 0; axis < rank; ++axis) {
    axes.push_back(axis);
  }
  return axes;
}

// Hardmax along `axis` of `x`: 1 at the first largest element, 0 elsewhere,
// of x's type. The first is the least index at which x equals its maximum:
// iota along the axis where x is the maximum (the extent elsewhere),
// reduced by min.
ValueId hardmax_of(Compose& c, ValueId x, std::uint32_t axis) {
  const TensorShape shape = c.node().shape_of(x);
  const std::array<std::uint32_t, 1> along{axis};
  const ValueId largest = c.reduce(x, ReduceOp::Max, along, true);
  const ValueId is_largest = c.compare(CompareOp::Equal, x, largest);
  const ValueId index = c.iota(shape.dimensions, axis, ElementType::I64);
  const ValueId past_end =
      c.literal(static_cast<std::int64_t>(shape.dimensions[axis]), ElementType::I64);
  const ValueId first = c.reduce(c.where(is_largest, index, past_end), ReduceOp::Min, along, true);
  return c.cast(c.compare(CompareOp::Equal, index, first), c.node().type_of(x));
}

// The reduction of a loss: "none", "sum" or "mean".
enum class Reduction : std::uint8_t { None, Sum, Mean };

// ONNX's value for the reduction a loss leaves out; ignore_index left out
// ignores no class.
constexpr std::string_view loss_reduction = "mean";

Outcome<Reduction> reduction_of(const Node& node) {
  auto text = node.string_attribute("reduction", loss_reduction);
  if (!text) {
    return failed(text);
  }
  if (*text == "none") {
    return Reduction::None;
  }
  if (*text == "sum") {
    return Reduction::Sum;
  }
  if (*text == "mean") {
    return Reduction::Mean;
  }
  return refuse(fill("reduction '{}' is none of none, sum and mean", *text));
}

// The negative log-likelihood of `log_probability` ([N, C, d...]) at the
// classes `target` ([N, d...], integers), each weighted by `weight`'s
// entry for its class ([C], optional) and by 0 where the target is
// `ignore_index`; then reduced. The class's element is picked by a one-hot
// mask (iota along C equal to the target), so an ignored target outside
// 0 .. C - 1 picks nothing.
ValueId negative_log_likelihood(Compose& c, ValueId log_probability, const Value& target,
                                ValueId target_id, std::optional<ValueId> weight,
                                std::optional<std::int64_t> ignore_index, Reduction reduction) {
  Node& node = c.node();
  const TensorShape input = node.shape_of(log_probability);
  const ElementType type = node.type_of(log_probability);
  Dimensions with_class;
  for (std::size_t axis = 0; axis < target.shape.dimensions.size(); ++axis) {
    with_class.push_back(target.shape.dimensions[axis]);
    if (axis == 0) {
      with_class.push_back(1);
    }
  }
  const std::array<std::uint32_t, 1> class_axis{1};
  const ValueId classes = c.iota(input.dimensions, 1, target.type);
  const ValueId one_hot =
      c.cast(c.compare(CompareOp::Equal, classes, c.view(target_id, with_class)), type);
  const ValueId picked =
      c.reduce(c.mul(log_probability, one_hot), ReduceOp::Sum, class_axis, false);
  std::optional<ValueId> scale;
  if (weight) {
    Dimensions weight_shape;
    for (std::size_t axis = 0; axis < input.dimensions.size(); ++axis) {
      weight_shape.push_back(axis == 1 ? input.dimensions[1] : 1);
    }
    scale =
        c.reduce(c.mul(one_hot, c.view(*weight, weight_shape)), ReduceOp::Sum, class_axis, false);
  }
  if (ignore_index) {
    const ValueId kept = c.cast(
        c.compare(CompareOp::NotEqual, target_id, c.literal(*ignore_index, target.type)), type);
    scale = scale ? c.mul(*scale, kept) : kept;
  }
  ValueId loss = c.unary(UnaryOp::Negate, picked);
  if (scale) {
    loss = c.mul(loss, *scale);
  }
  const std::vector<std::uint32_t> every = all_axes(target.shape.rank());
  switch (reduction) {
    case Reduction::None: return loss;
    case Reduction::Sum: return c.reduce(loss, ReduceOp::Sum, every, false);
    case Reduction::Mean: break;
  }
  if (!scale) {
    return c.reduce(loss, ReduceOp::Mean, every, false);
  }
  return c.div(c.reduce(loss, ReduceOp::Sum, every, false),
               c.reduce(*scale, ReduceOp::Sum, every, false));
}

// The operands of a loss: scores [N, C, d...] of a float type, integer
// targets [N, d...], an optional weight [C] of the scores' type.
Outcome<> check_loss_operands(const Node& node, const Value& scores, const Value& target) {
  if (auto checked = require_float(node, scores.type); !checked) {
    return checked;
  }
  if (!is_integer(target.type)) {
    return refuse(fill("its target is {}, not an integer type", name(target.type)));
  }
  const Dimensions& s = scores.shape.dimensions;
  const Dimensions& t = target.shape.dimensions;
  bool fits = s.size() >= 2 && t.size() + 1 == s.size() && t[0] == s[0];
  for (std::size_t axis = 1; fits && axis < t.size(); ++axis) {
    fits = t[axis] == s[axis + 1];
  }
  if (!fits) {
    return refuse(
        fill("its target {} does not match its input {} (target [N, d...] for input "
             "[N, C, d...])",
             describe(target.type, target.shape), describe(scores.type, scores.shape)));
  }
  if (const Value* weight = node.input(2); weight != nullptr) {
    if (weight->type != scores.type || weight->shape.rank() != 1 ||
        weight->shape.dimensions[0] != s[1]) {
      return refuse(fill("its weight {} is not one {} per class",
                         describe(weight->type, weight->shape), name(scores.type)));
    }
  }
  return {};
}

// A loss node: its reduction, ignore_index, and operands checked; `scores`
// turned into log-probabilities by `log_probability`, which may define
// further results.
template <class LogProbability>
Outcome<> loss(Node& node, LogProbability log_probability) {
  auto scores = node.required(0);
  auto target = node.required(1);
  if (!scores || !target) {
    return std::unexpected(scores ? target.error() : scores.error());
  }
  auto reduction = reduction_of(node);
  if (!reduction) {
    return failed(reduction);
  }
  std::optional<std::int64_t> ignore_index;
  if (node.attribute("ignore_index") != nullptr) {
    auto given = node.int_attribute("ignore_index", 0);
    if (!given) {
      return failed(given);
    }
    ignore_index = *given;
  }
  if (auto checked = check_loss_operands(node, **scores, **target); !checked) {
    return checked;
  }
  Compose c(node);
  const ValueId log_p = log_probability(c);
  const ValueId target_id = c.operand(1);
  std::optional<ValueId> weight;
  if (node.input(2) != nullptr) {
    weight = c.operand(2);
  }
  const ValueId result =
      negative_log_likelihood(c, log_p, **target, target_id, weight, ignore_index, *reduction);
  return c.result(0, result);
}

// The 2^y of a bit shift, of x's type.
ValueId power_of_two(Compose& c, ValueId y, ElementType type) {
  return c.binary(BinaryOp::Power, c.literal(std::int64_t{2}, type), y);
}

// x viewed as `split`, permuted by `order`, viewed as `joined`.
Outcome<> rearranged(Node& node, std::span<const std::uint32_t> split,
                     std::span<const std::uint32_t> order, std::span<const std::uint32_t> joined) {
  Compose c(node);
  const ValueId x = c.operand(0);
  return c.result(0, c.view(c.permute(c.view(x, split), order), joined));
}

// The blocksize of DepthToSpace and SpaceToDepth, and their [N, C, H, W]
// operand.
Outcome<std::pair<const Value*, std::uint32_t>> block_operand(const Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  auto block = node.int_attribute("blocksize", 0);
  if (!block) {
    return failed(block);
  }
  if (*block < 1 || *block > 65535) {
    return refuse(fill("blocksize {} is outside 1 to 65535", *block));
  }
  if ((*input)->shape.rank() != 4) {
    return refuse(fill("it takes [N, C, H, W], not rank {}", (*input)->shape.rank()));
  }
  return std::pair{*input, static_cast<std::uint32_t>(*block)};
}

// One Einsum operand's labels, one per axis; an ellipsis's axes get labels
// '0', '1', ... counted so that they align from the right across operands.
Outcome<std::string> einsum_labels(std::string_view term, std::uint64_t rank,
                                   std::size_t& ellipsis_rank) {
  std::string labels;
  const auto dots = term.find("...");
  const std::string_view before = term.substr(0, dots);
  const std::string_view after = dots == std::string_view::npos ? "" : term.substr(dots + 3);
  for (const std::string_view part : {before, after}) {
    for (const char label : part) {
      if ((label < 'a' || label > 'z') && (label < 'A' || label > 'Z')) {
        return refuse(fill("'{}' is not a label of its equation", std::string(1, label)));
      }
    }
  }
  const std::size_t named = before.size() + after.size();
  if (dots == std::string_view::npos ? named != rank : named > rank) {
    return refuse(fill("its term '{}' does not name the {} axes of its operand", term, rank));
  }
  const std::size_t hidden = rank - named;
  if (hidden > 10) {
    return refuse("its ellipsis stands for more than 10 axes");
  }
  ellipsis_rank = std::max(ellipsis_rank, hidden);
  labels = before;
  for (std::size_t i = 0; i < hidden; ++i) {
    labels += static_cast<char>('0' + (9 - (hidden - 1 - i)));
  }
  labels += after;
  return labels;
}

// The labels of an ellipsis `count` axes long, as einsum_labels numbers them.
std::string ellipsis_labels(std::size_t count) {
  std::string labels;
  for (std::size_t i = 0; i < count; ++i) {
    labels += static_cast<char>('0' + (9 - (count - 1 - i)));
  }
  return labels;
}

// Operand `x` with labels `labels` taken along the diagonal of every label
// it repeats: the product with (index on one axis == index on the other),
// summed over the second.
ValueId diagonals(Compose& c, ValueId x, std::string& labels) {
  for (std::size_t second = 1; second < labels.size() && !c.failed(); ++second) {
    const std::size_t first = labels.find(labels[second]);
    if (first == second) {
      continue;
    }
    const TensorShape shape = c.node().shape_of(x);
    const auto f = static_cast<std::uint32_t>(first);
    const auto s = static_cast<std::uint32_t>(second);
    const ValueId on_diagonal =
        c.compare(CompareOp::Equal, c.iota(shape.dimensions, f, ElementType::I64),
                  c.iota(shape.dimensions, s, ElementType::I64));
    const ValueId masked = c.mul(x, c.cast(on_diagonal, c.node().type_of(x)));
    x = c.reduce(masked, ReduceOp::Sum, std::array<std::uint32_t, 1>{s}, false);
    labels.erase(second, 1);
    --second;
  }
  return x;
}

}  // namespace

Outcome<> log_softmax(Node& node) {
  auto operand = normalize::softmax_operand(node);
  if (!operand) {
    return failed(operand);
  }
  Compose c(node);
  const ValueId result = c.unary(UnaryOp::Log, c.softmax(operand->value, operand->axis));
  if (auto status = c.status(); !status) {
    return status;
  }
  return normalize::define_softmax_result(node, 0, result, *operand);
}

Outcome<> hardmax(Node& node) {
  auto operand = normalize::softmax_operand(node);
  if (!operand) {
    return failed(operand);
  }
  Compose c(node);
  const ValueId result = hardmax_of(c, operand->value, operand->axis);
  if (auto status = c.status(); !status) {
    return status;
  }
  return normalize::define_softmax_result(node, 0, result, *operand);
}

Outcome<> negative_log_likelihood_loss(Node& node) {
  return loss(node, [](Compose& c) { return c.operand(0); });
}

// The loss of log(softmax(scores)) along the classes; result 1, when asked
// for, is those log-probabilities.
Outcome<> softmax_cross_entropy_loss(Node& node) {
  std::optional<ValueId> log_probability;
  auto done = loss(node, [&](Compose& c) {
    log_probability = c.unary(UnaryOp::Log, c.softmax(c.operand(0), 1));
    return *log_probability;
  });
  if (!done || !node.wants_output(1)) {
    return done;
  }
  return node.define_graph(1, *log_probability);
}

// ONNX's values for the attributes a ReduceLogSum leaves out
// (noop_with_empty_axes from opset 18, where axes became an operand).
struct ReduceLogSumDefaults {
  static constexpr std::int64_t keepdims = 1;
  static constexpr std::int64_t noop_with_empty_axes = 0;
};

Outcome<> reduce_log_sum(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (auto checked = require_float(node, value.type); !checked) {
    return checked;
  }
  auto keep = node.int_attribute("keepdims", ReduceLogSumDefaults::keepdims);
  auto noop =
      node.int_attribute("noop_with_empty_axes", ReduceLogSumDefaults::noop_with_empty_axes);
  auto listed = node.axes_from("axes", 1);
  if (!keep || !noop || !listed) {
    return std::unexpected(!keep ? keep.error() : !noop ? noop.error() : listed.error());
  }
  const std::uint64_t rank = value.shape.rank();
  const bool none_listed = !*listed || (*listed)->empty();
  std::vector<std::uint32_t> axes;
  if (none_listed) {
    if (*noop == 0) {
      axes = all_axes(rank);
    }
  } else {
    auto normalised = node.axes(**listed, rank);
    if (!normalised) {
      return failed(normalised);
    }
    axes = std::move(*normalised);
  }
  Compose c(node);
  ValueId x = c.operand(0);
  if (!axes.empty()) {
    x = c.reduce(x, ReduceOp::Sum, axes, *keep != 0);
  }
  return c.result(0, c.unary(UnaryOp::Log, x));
}

// ONNX's value for the axes a MeanVarianceNormalization leaves out.
constexpr std::array<std::int64_t, 3> mean_variance_normalization_axes{0, 2, 3};

// (x - mean) / (sqrt(mean(x^2) - mean^2) + 1e-9) over `axes`, as ONNX's
// own definition composes it.
Outcome<> mean_variance_normalization(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  if (auto checked = require_float(node, (*input)->type); !checked) {
    return checked;
  }
  auto listed = node.ints_attribute("axes");
  if (!listed) {
    return failed(listed);
  }
  const std::vector<std::int64_t> given = listed->value_or(std::vector<std::int64_t>(
      mean_variance_normalization_axes.begin(), mean_variance_normalization_axes.end()));
  auto axes = node.axes(given, (*input)->shape.rank());
  if (!axes) {
    return failed(axes);
  }
  const ElementType type = (*input)->type;
  Compose c(node);
  const ValueId x = c.operand(0);
  const ValueId mean = c.reduce(x, ReduceOp::Mean, *axes, true);
  const ValueId mean_of_squares = c.reduce(c.mul(x, x), ReduceOp::Mean, *axes, true);
  const ValueId deviation = c.unary(UnaryOp::Sqrt, c.sub(mean_of_squares, c.mul(mean, mean)));
  return c.result(0, c.div(c.sub(x, mean), c.add(deviation, c.literal(1e-9, type))));
}

// ONNX's values for what a Trilu leaves out: the upper attribute, the k
// operand.
struct TriluDefaults {
  static constexpr std::int64_t upper = 1;
  static constexpr std::int64_t k = 0;
};

// The upper (j - i >= k) or lower (j - i <= k) triangle of the last two
// axes, zero elsewhere.
Outcome<> trilu(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (value.shape.rank() < 2) {
    return refuse(fill("it takes rank 2 or more, not {}", value.shape.rank()));
  }
  auto upper = node.int_attribute("upper", TriluDefaults::upper);
  if (!upper) {
    return failed(upper);
  }
  std::int64_t k = TriluDefaults::k;
  if (node.input(1) != nullptr) {
    auto known = node.known_integers(1, "k");
    if (!known) {
      return failed(known);
    }
    if (known->size() != 1) {
      return refuse("its k holds more than one number");
    }
    k = known->front();
  }
  const std::size_t rank = value.shape.dimensions.size();
  const std::array<std::uint32_t, 2> matrix{value.shape.dimensions[rank - 2],
                                            value.shape.dimensions[rank - 1]};
  Compose c(node);
  const ValueId x = c.operand(0);
  const ValueId above =
      c.sub(c.iota(matrix, 1, ElementType::I64), c.iota(matrix, 0, ElementType::I64));
  const ValueId kept = c.compare(*upper != 0 ? CompareOp::GreaterEqual : CompareOp::LessEqual,
                                 above, c.literal(k, ElementType::I64));
  return c.result(0, c.where(kept, x, c.literal(std::int64_t{0}, value.type)));
}

// ONNX's values for the attributes an EyeLike leaves out: the diagonal,
// and (no dtype) the operand's type.
struct EyeLikeDefaults {
  static constexpr std::int64_t k = 0;
  static constexpr std::int64_t no_dtype = -1;
};

// Ones where j - i = k, of `dtype` (the operand's type by default), in
// the operand's shape.
Outcome<> eye_like(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (value.shape.rank() != 2) {
    return refuse(fill("it takes rank 2, not {}", value.shape.rank()));
  }
  auto k = node.int_attribute("k", EyeLikeDefaults::k);
  auto dtype = node.int_attribute("dtype", EyeLikeDefaults::no_dtype);
  if (!k || !dtype) {
    return std::unexpected(k ? dtype.error() : k.error());
  }
  ElementType type = value.type;
  if (*dtype != EyeLikeDefaults::no_dtype) {
    const auto named = element_type_of(static_cast<std::int32_t>(*dtype));
    if (!named) {
      return refuse(fill("its dtype {} is a type the graph lacks",
                         onnx_type_name(static_cast<std::int32_t>(*dtype))));
    }
    type = *named;
  }
  Compose c(node);
  const auto& matrix = value.shape.dimensions;
  const ValueId above =
      c.sub(c.iota(matrix, 1, ElementType::I64), c.iota(matrix, 0, ElementType::I64));
  return c.result(
      0, c.cast(c.compare(CompareOp::Equal, above, c.literal(*k, ElementType::I64)), type));
}

// ONNX's value for the mode a DepthToSpace leaves out (from opset 11);
// blocksize is required of it and of SpaceToDepth.
constexpr std::string_view depth_to_space_mode = "DCR";

Outcome<> depth_to_space(Node& node) {
  auto operand = block_operand(node);
  if (!operand) {
    return failed(operand);
  }
  const auto [value, b] = *operand;
  auto mode = node.string_attribute("mode", depth_to_space_mode);
  if (!mode) {
    return failed(mode);
  }
  if (*mode != "DCR" && *mode != "CRD") {
    return refuse(fill("mode '{}' is neither DCR nor CRD", *mode));
  }
  const auto& d = value->shape.dimensions;
  const std::uint64_t square = std::uint64_t{b} * b;
  if (d[1] % square != 0) {
    return refuse(fill("its {} channels are not a multiple of blocksize^2 = {}", d[1], square));
  }
  const auto channels = static_cast<std::uint32_t>(d[1] / square);
  if (std::uint64_t{d[2]} * b > UINT32_MAX || std::uint64_t{d[3]} * b > UINT32_MAX) {
    return refuse("the result's extents exceed 2^32 - 1");
  }
  const std::array<std::uint32_t, 4> joined{d[0], channels, d[2] * b, d[3] * b};
  if (*mode == "DCR") {
    const std::array<std::uint32_t, 6> split{d[0], b, b, channels, d[2], d[3]};
    return rearranged(node, split, std::array<std::uint32_t, 6>{0, 3, 4, 1, 5, 2}, joined);
  }
  const std::array<std::uint32_t, 6> split{d[0], channels, b, b, d[2], d[3]};
  return rearranged(node, split, std::array<std::uint32_t, 6>{0, 1, 4, 2, 5, 3}, joined);
}

Outcome<> space_to_depth(Node& node) {
  auto operand = block_operand(node);
  if (!operand) {
    return failed(operand);
  }
  const auto [value, b] = *operand;
  const auto& d = value->shape.dimensions;
  if (d[2] % b != 0 || d[3] % b != 0) {
    return refuse(
        fill("its height {} and width {} are not multiples of blocksize {}", d[2], d[3], b));
  }
  if (std::uint64_t{d[1]} * b * b > UINT32_MAX) {
    return refuse("the result's extents exceed 2^32 - 1");
  }
  const std::array<std::uint32_t, 6> split{d[0], d[1], d[2] / b, b, d[3] / b, b};
  const std::array<std::uint32_t, 4> joined{d[0], d[1] * b * b, d[2] / b, d[3] / b};
  return rearranged(node, split, std::array<std::uint32_t, 6>{0, 3, 5, 1, 2, 4}, joined);
}

// x * 2^y to the left, x / 2^y to the right, of unsigned x and y of one
// type (the product wraps as the type does; the quotient truncates, which
// for unsigned numbers is the shift).
Outcome<> bit_shift(Node& node) {
  auto x = node.required(0);
  auto y = node.required(1);
  if (!x || !y) {
    return std::unexpected(x ? y.error() : x.error());
  }
  const ElementType type = (*x)->type;
  if (!is_integer(type) || is_signed(type) || (*y)->type != type) {
    return refuse(fill("it shifts unsigned integers of one type, not {} by {}", name(type),
                       name((*y)->type)));
  }
  auto direction = node.string_attribute("direction", "");
  if (!direction) {
    return failed(direction);
  }
  if (*direction != "LEFT" && *direction != "RIGHT") {
    return refuse(fill("direction '{}' is neither LEFT nor RIGHT", *direction));
  }
  Compose c(node);
  const ValueId shifted = c.operand(0);
  const ValueId scale = power_of_two(c, c.operand(1), type);
  return c.result(0, *direction == "LEFT" ? c.mul(shifted, scale) : c.div(shifted, scale));
}

// ONNX's value for the axis a DequantizeLinear leaves out (from opset 13).
constexpr std::int64_t dequantize_linear_axis = 1;

// (x - zero_point) * scale in the scale's type: per tensor (a scalar
// scale) or per slice along `axis` (a scale of one entry per slice).
Outcome<> dequantize_linear(Node& node) {
  auto x = node.required(0);
  auto scale = node.required(1);
  if (!x || !scale) {
    return std::unexpected(x ? scale.error() : x.error());
  }
  const Value& value = **x;
  const Value& factor = **scale;
  const Value* zero = node.input(2);
  if (!is_integer(value.type) || !is_float(factor.type) ||
      (zero != nullptr && (zero->type != value.type || zero->shape != factor.shape))) {
    return refuse(
        "it takes integers, a float scale and a zero point of the integers' type "
        "and the scale's shape");
  }
  auto attribute = node.int_attribute("axis", dequantize_linear_axis);
  if (!attribute) {
    return failed(attribute);
  }
  Dimensions per_slice;
  if (factor.shape.rank() == 1) {
    auto axis = node.axis(*attribute, value.shape.rank());
    if (!axis) {
      return failed(axis);
    }
    if (factor.shape.dimensions[0] != value.shape.dimensions[*axis]) {
      return refuse(fill("its scale {} does not have one entry per slice along axis {} of {}",
                         describe(factor.type, factor.shape), *axis,
                         describe(value.type, value.shape)));
    }
    for (std::uint32_t a = 0; a < value.shape.rank(); ++a) {
      per_slice.push_back(a == *axis ? value.shape.dimensions[a] : 1);
    }
  } else if (factor.shape.rank() != 0) {
    return refuse("its scale is neither a scalar nor one entry per slice");
  } else {
    per_slice = factor.shape.dimensions;
  }
  Compose c(node);
  ValueId shifted = c.cast(c.operand(0), factor.type);
  if (zero != nullptr) {
    shifted = c.sub(shifted, c.view(c.cast(c.operand(2), factor.type), per_slice));
  }
  return c.result(0, c.mul(shifted, c.view(c.operand(1), per_slice)));
}

// (A - a_zero_point) times (B - b_zero_point) in i32: a zero point per
// tensor, per row of A ([M]) or per column of B ([N]).
Outcome<> matmul_integer(Node& node) {
  auto a = node.required(0);
  auto b = node.required(1);
  if (!a || !b) {
    return std::unexpected(a ? b.error() : a.error());
  }
  const Value& left = **a;
  const Value& right = **b;
  const auto eight_bits = [](ElementType type) {
    return type == ElementType::I8 || type == ElementType::U8;
  };
  if (!eight_bits(left.type) || !eight_bits(right.type)) {
    return refuse(
        fill("it multiplies 8-bit integers, not {} and {}", name(left.type), name(right.type)));
  }
  if (left.shape.rank() < 2 || right.shape.rank() < 2) {
    return refuse("its operands must have rank at least two");
  }
  for (std::size_t index : {std::size_t{2}, std::size_t{3}}) {
    const Value* zero = node.input(index);
    const Value& of = index == 2 ? left : right;
    if (zero != nullptr && (zero->type != of.type || zero->shape.rank() > 1)) {
      return refuse(fill("its zero point {} is not a scalar or vector of {}",
                         describe(zero->type, zero->shape), name(of.type)));
    }
  }
  Compose c(node);
  ValueId x = c.cast(c.operand(0), ElementType::I32);
  ValueId y = c.cast(c.operand(1), ElementType::I32);
  if (const Value* zero = node.input(2); zero != nullptr) {
    ValueId point = c.cast(c.operand(2), ElementType::I32);
    if (zero->shape.rank() == 1) {
      point = c.view(point, std::array<std::uint32_t, 2>{zero->shape.dimensions[0], 1});
    }
    x = c.sub(x, point);
  }
  if (node.input(3) != nullptr) {
    y = c.sub(y, c.cast(c.operand(3), ElementType::I32));
  }
  return c.result(0, c.gemm(x, y));
}

// Einsum as products and sums: each operand's repeated labels taken along
// their diagonal, its axes permuted into one order of all labels (the
// output's first) and viewed with extents of 1 for the labels it lacks;
// the operands multiplied (broadcasting), and the labels the output lacks
// summed away.
Outcome<> einsum(Node& node) {
  auto equation = node.string_attribute("equation", "");
  if (!equation) {
    return failed(equation);
  }
  std::string text;
  for (const char ch : *equation) {
    if (ch != ' ') {
      text += ch;
    }
  }
  const auto arrow = text.find("->");
  const std::string inputs_text = text.substr(0, arrow);
  std::vector<std::string> terms;
  for (std::size_t start = 0;;) {
    const auto comma = inputs_text.find(',', start);
    terms.push_back(inputs_text.substr(start, comma - start));
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  if (terms.size() != node.input_count() || terms.empty()) {
    return refuse(
        fill("its equation has {} terms for {} operands", terms.size(), node.input_count()));
  }
  std::vector<std::string> labels;
  std::size_t ellipsis_rank = 0;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    auto operand = node.required(i);
    if (!operand) {
      return failed(operand);
    }
    if ((*operand)->type == ElementType::Bool || (*operand)->type != (*node.input(0)).type) {
      return refuse("its operands must be numbers of one type");
    }
    auto named = einsum_labels(terms[i], (*operand)->shape.rank(), ellipsis_rank);
    if (!named) {
      return failed(named);
    }
    labels.push_back(std::move(*named));
  }
  std::string output;
  if (arrow != std::string::npos) {
    const std::string out_text = text.substr(arrow + 2);
    const auto dots = out_text.find("...");
    output = dots == std::string::npos ? out_text
                                       : out_text.substr(0, dots) + ellipsis_labels(ellipsis_rank) +
                                             out_text.substr(dots + 3);
  } else {
    // Implicit: the ellipsis, then the labels used once, in order.
    output = ellipsis_labels(ellipsis_rank);
    std::string once;
    for (char label = 'A'; label <= 'z'; ++label) {
      std::size_t uses = 0;
      for (const auto& term : labels) {
        uses += static_cast<std::size_t>(std::ranges::count(term, label));
      }
      if (uses == 1 && ((label >= 'a' && label <= 'z') || (label >= 'A' && label <= 'Z'))) {
        once += label;
      }
    }
    output += once;
  }
  // Every label, the output's first; each output label named by an operand
  // and once in the output.
  std::string order = output;
  for (const auto& term : labels) {
    for (const char label : term) {
      if (order.find(label) == std::string::npos) {
        order += label;
      }
    }
  }
  for (std::size_t i = 0; i < output.size(); ++i) {
    const bool named = std::ranges::any_of(
        labels, [&](const std::string& term) { return term.find(output[i]) != std::string::npos; });
    if (!named || output.find(output[i]) != i) {
      return refuse(fill("its output '{}' names a label twice or one no operand has", output));
    }
  }
  Compose c(node);
  std::optional<ValueId> product;
  for (std::size_t i = 0; i < labels.size() && !c.failed(); ++i) {
    std::string own = labels[i];
    const ValueId diagonal = diagonals(c, c.operand(i), own);
    if (c.failed()) {
      break;
    }
    // Its axes in `order`, then viewed as every label.
    std::vector<std::uint32_t> permutation;
    for (const char label : order) {
      if (const auto at = own.find(label); at != std::string::npos) {
        permutation.push_back(static_cast<std::uint32_t>(at));
      }
    }
    const bool in_order = std::ranges::is_sorted(permutation);
    const ValueId permuted = in_order ? diagonal : c.permute(diagonal, permutation);
    if (c.failed()) {
      break;
    }
    const TensorShape& extents = node.shape_of(permuted);
    Dimensions every;
    std::size_t next = 0;
    for (const char label : order) {
      every.push_back(own.find(label) != std::string::npos ? extents.dimensions[next++] : 1);
    }
    const ValueId viewed = c.view(permuted, every);
    product = product ? c.mul(*product, viewed) : viewed;
  }
  if (!product) {
    return c.status();
  }
  std::vector<std::uint32_t> summed;
  for (std::size_t axis = output.size(); axis < order.size(); ++axis) {
    summed.push_back(static_cast<std::uint32_t>(axis));
  }
  const ValueId result =
      summed.empty() ? *product : c.reduce(*product, ReduceOp::Sum, summed, false);
  return c.result(0, result);
}

// ONNX's value for the batch_dims a GatherND leaves out (from opset 12).
constexpr std::int64_t gather_nd_batch_dims = 0;

// GatherND as one gather: the data's batch axes and its first k indexed
// axes viewed as one, and each index tuple (negative entries counted from
// the end) made the linear index into them, the batch position included.
Outcome<> gather_nd(Node& node) {
  auto data = node.required(0);
  auto indices = node.required(1);
  if (!data || !indices) {
    return std::unexpected(data ? indices.error() : data.error());
  }
  auto batch = node.int_attribute("batch_dims", gather_nd_batch_dims);
  if (!batch) {
    return failed(batch);
  }
  const Dimensions& d = (*data)->shape.dimensions;
  const Dimensions& q = (*indices)->shape.dimensions;
  if (!is_integer((*indices)->type) || q.empty()) {
    return refuse("its indices must be integers of rank at least 1");
  }
  const std::size_t k = q.back();
  const auto b = static_cast<std::size_t>(std::max<std::int64_t>(*batch, 0));
  bool fits = *batch >= 0 && b < q.size() && b + k <= d.size() && k >= 1;
  for (std::size_t axis = 0; fits && axis < b; ++axis) {
    fits = q[axis] == d[axis];
  }
  if (!fits) {
    return refuse(fill("its indices {} do not index its data {} with batch_dims {}",
                       describe((*indices)->type, (*indices)->shape),
                       describe((*data)->type, (*data)->shape), *batch));
  }
  const auto folded = checked_element_count(std::span<const std::uint32_t>(d).first(b + k));
  if (!folded || *folded > UINT32_MAX) {
    return refuse("its indexed axes hold more than 2^32 - 1 positions");
  }
  Dimensions table_shape{static_cast<std::uint32_t>(*folded)};
  for (std::size_t axis = b + k; axis < d.size(); ++axis) {
    table_shape.push_back(d[axis]);
  }
  const Dimensions tuple_shape(std::span<const std::uint32_t>(q).first(q.size() - 1));
  const ElementType index_type = (*indices)->type;
  Compose c(node);
  const ValueId table = c.view(c.operand(0), table_shape);
  const ValueId all = c.operand(1);
  std::optional<ValueId> linear;
  // Each axis's stride is the product of the indexed extents after it,
  // built from the last axis up: dividing `folded` down instead would
  // divide by zero when an indexed extent is 0.
  std::vector<std::uint64_t> strides(b + k, 1);
  for (std::size_t axis = b + k - 1; axis > 0; --axis) {
    strides[axis - 1] = strides[axis] * d[axis];
  }
  for (std::size_t axis = 0; axis < b + k && !c.failed(); ++axis) {
    const std::uint64_t stride = strides[axis];
    ValueId position;
    if (axis < b) {
      position = c.iota(tuple_shape, static_cast<std::uint32_t>(axis), index_type);
    } else {
      const auto j = static_cast<std::uint32_t>(axis - b);
      const ValueId entry =
          c.view(c.slice(all, SliceOptions{.axis = static_cast<std::uint32_t>(q.size() - 1),
                                           .start = j,
                                           .stop = j + 1,
                                           .step = 1}),
                 tuple_shape);
      const ValueId extent = c.literal(static_cast<std::int64_t>(d[axis]), index_type);
      const ValueId negative =
          c.compare(CompareOp::Less, entry, c.literal(std::int64_t{0}, index_type));
      position = c.where(negative, c.add(entry, extent), entry);
    }
    const ValueId scaled =
        stride == 1 ? position
                    : c.mul(position, c.literal(static_cast<std::int64_t>(stride), index_type));
    linear = linear ? c.add(*linear, scaled) : scaled;
  }
  // A refused step leaves no position: the composition's failure is the result.
  return c.result(0, linear ? c.gather(table, *linear, 0) : ValueId{});
}

// ONNX's values for the attributes an LRN leaves out; size is required.
struct LrnDefaults {
  static constexpr float alpha = 1e-4F;
  static constexpr float beta = 0.75F;
  static constexpr float bias = 1.0F;
};

// x / (bias + alpha / size * s)^beta, s the sum of squares over the `size`
// channels around each (axis 1, zero beyond the edges): the squares padded
// with zeros by concat and summed as `size` slices.
Outcome<> local_response_normalization(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (!is_float(value.type) || value.shape.rank() < 3) {
    return refuse("it takes floats [N, C, ...]");
  }
  auto size = node.int_attribute("size", 0);
  auto alpha = node.float_attribute("alpha", LrnDefaults::alpha);
  auto beta = node.float_attribute("beta", LrnDefaults::beta);
  auto bias = node.float_attribute("bias", LrnDefaults::bias);
  if (!size || !alpha || !beta || !bias) {
    return std::unexpected(!size    ? size.error()
                           : !alpha ? alpha.error()
                           : !beta  ? beta.error()
                                    : bias.error());
  }
  if (*size < 1 || *size > 65535) {
    return refuse(fill("its size {} is outside 1 to 65535", *size));
  }
  const auto width = static_cast<std::uint32_t>(*size);
  const std::uint32_t before = (width - 1) / 2;
  const std::uint32_t after = width - 1 - before;
  const std::uint32_t channels = value.shape.dimensions[1];
  const ElementType type = value.type;
  Compose c(node);
  const ValueId x = c.operand(0);
  const auto zeros = [&](std::uint32_t count) {
    Dimensions shape = value.shape.dimensions;
    shape[1] = count;
    return c.literal(0.0, type, TensorShape(shape));
  };
  std::vector<ValueId> parts;
  if (before > 0) {
    parts.push_back(zeros(before));
  }
  parts.push_back(c.mul(x, x));
  if (after > 0) {
    parts.push_back(zeros(after));
  }
  const ValueId padded = parts.size() == 1 ? parts.front() : c.concat(parts, 1);
  std::optional<ValueId> sum;
  for (std::uint32_t offset = 0; offset < width && !c.failed(); ++offset) {
    const ValueId window = c.slice(
        padded, SliceOptions{.axis = 1, .start = offset, .stop = offset + channels, .step = 1});
    sum = sum ? c.add(*sum, window) : window;
  }
  const ValueId scaled =
      c.add(c.literal(static_cast<double>(*bias), type),
            c.mul(c.literal(static_cast<double>(*alpha) / static_cast<double>(width), type), *sum));
  return c.result(
      0, c.div(x, c.binary(BinaryOp::Power, scaled, c.literal(static_cast<double>(*beta), type))));
}

}  // namespace graph::onnx::detail::composed

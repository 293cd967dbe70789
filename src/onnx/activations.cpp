// Element-wise functions without a kind of their own, each composed
// exactly from the kinds by its defining formula: PRelu, Selu, Celu,
// ThresholdedRelu, Shrink, Softsign, the hyperbolic functions and their
// inverses, IsNaN and IsInf.

#include <limits>

#include "graph/op/broadcast.hpp"
#include "onnx/attribute.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::activations {
namespace {

// The attributes read here, with ONNX's defaults for them. Selu's changed
// in opset 6 from rounded ones to the exact constants of the definition.
constexpr std::int64_t selu_exact_defaults = 6;
constexpr Attribute<float> selu_alpha{"alpha", 1.67326319217681884765625F};
constexpr Attribute<float> selu_gamma{"gamma", 1.05070102214813232421875F};
constexpr Attribute<float> selu_alpha_before_6{"alpha", 1.6732F};
constexpr Attribute<float> selu_gamma_before_6{"gamma", 1.0507F};
// PRelu's slope broadcasts from opset 7; before, one of [C] is per channel.
constexpr std::int64_t prelu_broadcasts = 7;
constexpr Attribute<float> celu_alpha{"alpha", 1.0F};
constexpr Attribute<float> thresholded_relu_alpha{"alpha", 1.0F};
constexpr Attribute<float> shrink_bias{"bias", 0.0F};
constexpr Attribute<float> shrink_lambd{"lambd", 0.5F};
constexpr Attribute<std::int64_t> is_inf_detect_positive{"detect_positive", 1};
constexpr Attribute<std::int64_t> is_inf_detect_negative{"detect_negative", 1};

// Operand 0, which must be of a float type.
Outcome<const Value*> float_operand(const Node& node) {
  auto input = node.required(0);
  if (!input) {
    return input;
  }
  if (auto checked = require_float(node, (*input)->type); !checked) {
    return failed(checked);
  }
  return input;
}

// f(c, x, type) applied to a float operand 0, defining result 0.
template <class Function>
Outcome<> compose_float(Node& node, Function function) {
  auto input = float_operand(node);
  if (!input) {
    return failed(input);
  }
  Compose c(node);
  const ValueId x = c.operand(0);
  const ValueId y = function(c, x, (*input)->type);
  return c.result(0, y);
}

// A float attribute as a double, or the node's failure to read it.
Outcome<double> attribute(const Node& node, Attribute<float> wanted) {
  auto value = read(node, wanted);
  if (!value) {
    return failed(value);
  }
  return static_cast<double>(*value);
}

ValueId absolute(Compose& c, ValueId x, ElementType type) {
  const ValueId negative = c.compare(CompareOp::Less, x, c.literal(0.0, type));
  return c.where(negative, c.unary(UnaryOp::Negate, x), x);
}

// exp(x) and exp(-x).
std::pair<ValueId, ValueId> exponentials(Compose& c, ValueId x) {
  return {c.unary(UnaryOp::Exp, x), c.unary(UnaryOp::Exp, c.unary(UnaryOp::Negate, x))};
}

}  // namespace

// x where x >= 0, slope * x elsewhere; the slope broadcasts to x (before
// opset 7 a slope of one entry per channel, [C], applies along axis 1).
Outcome<> prelu(Node& node) {
  auto input = node.required(0);
  auto slope = node.required(1);
  if (!input || !slope) {
    return std::unexpected(input ? slope.error() : input.error());
  }
  const Value& x = **input;
  const Value& s = **slope;
  if (s.type != x.type || x.type == ElementType::Bool) {
    return refuse(fill("its slope is {}, its input {}; both must be one numeric type", name(s.type),
                       name(x.type)));
  }
  Dimensions slope_shape = s.shape.dimensions;
  const auto joined = broadcast(x.shape.dimensions, s.shape.dimensions);
  if (!joined || *joined != x.shape.dimensions) {
    const bool per_channel = node.opset() < prelu_broadcasts && s.shape.rank() == 1 &&
                             x.shape.rank() >= 2 && s.shape.dimensions[0] == x.shape.dimensions[1];
    if (!per_channel) {
      return refuse(fill("its slope {} does not broadcast to its input {}",
                         describe(s.type, s.shape), describe(x.type, x.shape)));
    }
    slope_shape.clear();
    slope_shape.push_back(s.shape.dimensions[0]);
    for (std::uint64_t axis = 2; axis < x.shape.rank(); ++axis) {
      slope_shape.push_back(1);
    }
  }
  Compose c(node);
  const ValueId value = c.operand(0);
  const ValueId scaled = c.mul(value, c.view(c.operand(1), slope_shape));
  const ValueId negative = c.compare(CompareOp::Less, value, c.literal(std::int64_t{0}, x.type));
  return c.result(0, c.where(negative, scaled, value));
}

// gamma * (x where x > 0, alpha * (exp(x) - 1) elsewhere).
Outcome<> selu(Node& node) {
  const bool exact = node.opset() >= selu_exact_defaults;
  auto alpha = attribute(node, exact ? selu_alpha : selu_alpha_before_6);
  auto gamma = attribute(node, exact ? selu_gamma : selu_gamma_before_6);
  if (!alpha || !gamma) {
    return failed(alpha ? gamma : alpha);
  }
  return compose_float(node, [&](Compose& c, ValueId x, ElementType type) {
    const ValueId positive = c.compare(CompareOp::Greater, x, c.literal(0.0, type));
    const ValueId below =
        c.mul(c.literal(*alpha, type), c.sub(c.unary(UnaryOp::Exp, x), c.literal(1.0, type)));
    return c.mul(c.literal(*gamma, type), c.where(positive, x, below));
  });
}

// max(0, x) + min(0, alpha * (exp(x / alpha) - 1)).
Outcome<> celu(Node& node) {
  auto alpha = attribute(node, celu_alpha);
  if (!alpha) {
    return failed(alpha);
  }
  return compose_float(node, [&](Compose& c, ValueId x, ElementType type) {
    const ValueId zero = c.literal(0.0, type);
    const ValueId a = c.literal(*alpha, type);
    const ValueId exponential = c.sub(c.unary(UnaryOp::Exp, c.div(x, a)), c.literal(1.0, type));
    return c.add(c.binary(BinaryOp::Maximum, zero, x),
                 c.binary(BinaryOp::Minimum, zero, c.mul(a, exponential)));
  });
}

// x where x > alpha, 0 elsewhere.
Outcome<> thresholded_relu(Node& node) {
  auto alpha = attribute(node, thresholded_relu_alpha);
  if (!alpha) {
    return failed(alpha);
  }
  return compose_float(node, [&](Compose& c, ValueId x, ElementType type) {
    const ValueId above = c.compare(CompareOp::Greater, x, c.literal(*alpha, type));
    return c.where(above, x, c.literal(0.0, type));
  });
}

// x + bias below -lambd, x - bias above lambd, 0 between.
Outcome<> shrink(Node& node) {
  auto bias = attribute(node, shrink_bias);
  auto lambd = attribute(node, shrink_lambd);
  if (!bias || !lambd) {
    return failed(bias ? lambd : bias);
  }
  return compose_float(node, [&](Compose& c, ValueId x, ElementType type) {
    const ValueId b = c.literal(*bias, type);
    const ValueId below = c.compare(CompareOp::Less, x, c.literal(-*lambd, type));
    const ValueId above = c.compare(CompareOp::Greater, x, c.literal(*lambd, type));
    return c.where(below, c.add(x, b), c.where(above, c.sub(x, b), c.literal(0.0, type)));
  });
}

// x / (1 + |x|).
Outcome<> softsign(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType type) {
    return c.div(x, c.add(c.literal(1.0, type), absolute(c, x, type)));
  });
}

// (exp(x) - exp(-x)) / 2.
Outcome<> sinh(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType type) {
    const auto [up, down] = exponentials(c, x);
    return c.div(c.sub(up, down), c.literal(2.0, type));
  });
}

// (exp(x) + exp(-x)) / 2.
Outcome<> cosh(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType type) {
    const auto [up, down] = exponentials(c, x);
    return c.div(c.add(up, down), c.literal(2.0, type));
  });
}

// log(x + sqrt(x^2 + 1)).
Outcome<> asinh(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType type) {
    const ValueId root = c.unary(UnaryOp::Sqrt, c.add(c.mul(x, x), c.literal(1.0, type)));
    return c.unary(UnaryOp::Log, c.add(x, root));
  });
}

// log(x + sqrt(x^2 - 1)).
Outcome<> acosh(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType type) {
    const ValueId root = c.unary(UnaryOp::Sqrt, c.sub(c.mul(x, x), c.literal(1.0, type)));
    return c.unary(UnaryOp::Log, c.add(x, root));
  });
}

// log((1 + x) / (1 - x)) / 2.
Outcome<> atanh(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType type) {
    const ValueId one = c.literal(1.0, type);
    const ValueId ratio = c.div(c.add(one, x), c.sub(one, x));
    return c.div(c.unary(UnaryOp::Log, ratio), c.literal(2.0, type));
  });
}

// x != x: true at NaN alone.
Outcome<> is_nan(Node& node) {
  return compose_float(node, [](Compose& c, ValueId x, ElementType /*type*/) {
    return c.compare(CompareOp::NotEqual, x, x);
  });
}

// x equal to +inf (detect_positive) or to -inf (detect_negative).
Outcome<> is_inf(Node& node) {
  auto positive = read(node, is_inf_detect_positive);
  auto negative = read(node, is_inf_detect_negative);
  if (!positive || !negative) {
    return failed(positive ? negative : positive);
  }
  return compose_float(node, [&](Compose& c, ValueId x, ElementType type) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const ValueId up = c.compare(CompareOp::Equal, x, c.literal(infinity, type));
    const ValueId down = c.compare(CompareOp::Equal, x, c.literal(-infinity, type));
    if (*positive != 0 && *negative != 0) {
      return c.logical(LogicalOp::Or, up, down);
    }
    if (*positive != 0) {
      return up;
    }
    if (*negative != 0) {
      return down;
    }
    return c.logical(LogicalOp::And, up, down);  // never both: all false
  });
}

}  // namespace graph::onnx::detail::activations

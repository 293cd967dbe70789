// The optimizers of ONNX's preview training domain (ai.onnx.preview.training):
// Adagrad, Momentum and Adam, each an update of n tensors composed exactly
// by its defining formulas. Their operands are the learning rate R (a
// scalar), the step count T (an integer scalar), then n tensors X, n
// gradients G, and n (Adagrad, Momentum) or 2n (Adam) accumulators; their
// results the n updated tensors and then the updated accumulators.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "onnx/attribute.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::training {
namespace {

// The attributes read here, with ONNX's defaults for them. Momentum's
// four have none: ONNX requires each.
constexpr Attribute<float> adagrad_decay_factor{"decay_factor", 0.0F};
constexpr Attribute<float> adagrad_epsilon{"epsilon", 1e-6F};
constexpr Attribute<float> adagrad_norm_coefficient{"norm_coefficient", 0.0F};
constexpr std::string_view momentum_alpha = "alpha";
constexpr std::string_view momentum_beta = "beta";
constexpr std::string_view momentum_norm_coefficient = "norm_coefficient";
constexpr std::string_view momentum_mode = "mode";
constexpr Attribute<float> adam_alpha{"alpha", 0.9F};
constexpr Attribute<float> adam_beta{"beta", 0.999F};
constexpr Attribute<float> adam_epsilon{"epsilon", 1e-6F};
constexpr Attribute<float> adam_norm_coefficient{"norm_coefficient", 0.0F};
constexpr Attribute<float> adam_norm_coefficient_post{"norm_coefficient_post", 0.0F};

// How many tensors an optimizer with `groups` operand groups after R and
// T updates, once its operands are checked: every X, G and accumulator
// of one float type and, position by position, one shape.
Outcome<std::size_t> tensor_count(const Node& node, std::size_t groups) {
  const std::size_t operands = node.input_count();
  if (operands < 2 + groups || (operands - 2) % groups != 0) {
    return refuse(
        fill("it takes R, T and {} groups of tensors, not {} operands", groups, operands));
  }
  for (std::size_t i = 0; i < operands; ++i) {
    if (node.input(i) == nullptr) {
      return refuse(fill("operand {} is missing", i));
    }
  }
  const std::size_t n = (operands - 2) / groups;
  const Value& rate = *node.input(0);
  if (!is_float(rate.type) || rate.shape.rank() != 0) {
    return refuse(
        fill("its learning rate is {}, not a float scalar", describe(rate.type, rate.shape)));
  }
  const Value& step = *node.input(1);
  if (!is_integer(step.type) || step.shape.rank() != 0) {
    return refuse(
        fill("its step count is {}, not an integer scalar", describe(step.type, step.shape)));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const Value& x = *node.input(2 + k);
    for (std::size_t group = 1; group < groups; ++group) {
      const Value& other = *node.input(2 + group * n + k);
      if (other.type != x.type || other.shape != x.shape || !is_float(x.type)) {
        return refuse(fill("operand {} is {}, its tensor {}; both must be one float type and shape",
                           2 + group * n + k, describe(other.type, other.shape),
                           describe(x.type, x.shape)));
      }
    }
  }
  return n;
}

Outcome<double> real(const Node& node, Attribute<float> attribute) {
  auto value = read(node, attribute);
  if (!value) {
    return std::unexpected(value.error());
  }
  return static_cast<double>(*value);
}

// An attribute ONNX requires: a model without it is not a valid one.
Outcome<> require_attribute(const Node& node, std::string_view name) {
  if (node.attribute(name) == nullptr) {
    return unreadable(fill("{} needs attribute '{}'", node.op_type(), name));
  }
  return {};
}
Outcome<double> required_real(const Node& node, std::string_view name) {
  if (auto present = require_attribute(node, name); !present) {
    return std::unexpected(present.error());
  }
  return real(node, {name, 0.0F});
}

// The first failure among attributes read together, in the order given;
// for when one of them has failed.
template <class... T>
Failure first_failure(const Outcome<T>&... outcomes) {
  std::optional<Failure> first;
  ((first || outcomes ? void() : void(first = outcomes.error())), ...);
  return *first;
}

// Defines each result index as its value, in order, stopping at the first
// that fails.
Outcome<> define_results(Compose& c,
                         std::initializer_list<std::pair<std::size_t, ValueId>> results) {
  for (const auto& [index, value] : results) {
    if (auto defined = c.result(index, value); !defined) {
      return defined;
    }
  }
  return {};
}

// norm * X + G: the gradient with the L2 term.
ValueId regularised(Compose& c, ValueId x, ValueId g, double norm, ElementType type) {
  return norm == 0.0 ? g : c.add(c.mul(c.literal(norm, type), x), g);
}

}  // namespace

// r = R / (1 + T * decay); G' = norm * X + G; H' = H + G'^2;
// X' = X - r * G' / (sqrt(H') + epsilon).
Outcome<> adagrad(Node& node) {
  auto n = tensor_count(node, 3);
  auto decay = real(node, adagrad_decay_factor);
  auto epsilon = real(node, adagrad_epsilon);
  auto norm = real(node, adagrad_norm_coefficient);
  if (!n || !decay || !epsilon || !norm) {
    return std::unexpected(first_failure(n, decay, epsilon, norm));
  }
  Compose c(node);
  for (std::size_t k = 0; k < *n; ++k) {
    const ElementType type = node.input(2 + k)->type;
    const ValueId steps = c.cast(c.operand(1), type);
    const ValueId rate = c.div(c.cast(c.operand(0), type),
                               c.add(c.literal(1.0, type), c.mul(steps, c.literal(*decay, type))));
    const ValueId x = c.operand(2 + k);
    const ValueId g = regularised(c, x, c.operand(2 + *n + k), *norm, type);
    const ValueId h = c.add(c.operand(2 + 2 * *n + k), c.mul(g, g));
    const ValueId adapted = c.add(c.unary(UnaryOp::Sqrt, h), c.literal(*epsilon, type));
    if (auto defined =
            define_results(c, {{k, c.sub(x, c.div(c.mul(rate, g), adapted))}, {*n + k, h}});
        !defined) {
      return defined;
    }
  }
  return {};
}

// G' = norm * X + G; V' = alpha * V + (T > 0 ? beta : 1) * G';
// X' = X - R * V' (standard) or X - R * (G' + alpha * V') (nesterov).
Outcome<> momentum(Node& node) {
  auto n = tensor_count(node, 3);
  auto alpha = required_real(node, momentum_alpha);
  auto beta = required_real(node, momentum_beta);
  auto norm = required_real(node, momentum_norm_coefficient);
  auto present = require_attribute(node, momentum_mode);
  if (!n || !alpha || !beta || !norm || !present) {
    return std::unexpected(first_failure(n, alpha, beta, norm, present));
  }
  auto mode = node.string_attribute(momentum_mode, "");
  if (!mode) {
    return std::unexpected(mode.error());
  }
  if (*mode != "standard" && *mode != "nesterov") {
    return refuse(fill("mode '{}' is neither standard nor nesterov", *mode));
  }
  Compose c(node);
  for (std::size_t k = 0; k < *n; ++k) {
    const ElementType type = node.input(2 + k)->type;
    const ValueId step = c.operand(1);
    const ValueId started =
        c.compare(CompareOp::Greater, step, c.literal(std::int64_t{0}, node.input(1)->type));
    const ValueId scale = c.where(started, c.literal(*beta, type), c.literal(1.0, type));
    const ValueId x = c.operand(2 + k);
    const ValueId g = regularised(c, x, c.operand(2 + *n + k), *norm, type);
    const ValueId alpha_value = c.literal(*alpha, type);
    const ValueId v = c.add(c.mul(alpha_value, c.operand(2 + 2 * *n + k)), c.mul(scale, g));
    const ValueId rate = c.cast(c.operand(0), type);
    const ValueId direction = *mode == "standard" ? v : c.add(g, c.mul(alpha_value, v));
    if (auto defined = define_results(c, {{k, c.sub(x, c.mul(rate, direction))}, {*n + k, v}});
        !defined) {
      return defined;
    }
  }
  return {};
}

// G' = norm * X + G; V' = alpha * V + (1 - alpha) * G';
// H' = beta * H + (1 - beta) * G'^2; r = R * sqrt(1 - beta^T) / (1 - alpha^T)
// when T > 0, else R; X' = (1 - norm_post) * (X - r * V' / (sqrt(H') + epsilon)).
Outcome<> adam(Node& node) {
  auto n = tensor_count(node, 4);
  auto alpha = real(node, adam_alpha);
  auto beta = real(node, adam_beta);
  auto epsilon = real(node, adam_epsilon);
  auto norm = real(node, adam_norm_coefficient);
  auto post = real(node, adam_norm_coefficient_post);
  if (!n || !alpha || !beta || !epsilon || !norm || !post) {
    return std::unexpected(first_failure(n, alpha, beta, epsilon, norm, post));
  }
  Compose c(node);
  for (std::size_t k = 0; k < *n; ++k) {
    const ElementType type = node.input(2 + k)->type;
    const ValueId one = c.literal(1.0, type);
    const ValueId a = c.literal(*alpha, type);
    const ValueId b = c.literal(*beta, type);
    const ValueId x = c.operand(2 + k);
    const ValueId g = regularised(c, x, c.operand(2 + *n + k), *norm, type);
    const ValueId v = c.add(c.mul(a, c.operand(2 + 2 * *n + k)), c.mul(c.sub(one, a), g));
    const ValueId h = c.add(c.mul(b, c.operand(2 + 3 * *n + k)), c.mul(c.sub(one, b), c.mul(g, g)));
    const ValueId steps = c.cast(c.operand(1), type);
    const ValueId rate = c.cast(c.operand(0), type);
    const ValueId corrected =
        c.div(c.mul(rate, c.unary(UnaryOp::Sqrt, c.sub(one, c.binary(BinaryOp::Power, b, steps)))),
              c.sub(one, c.binary(BinaryOp::Power, a, steps)));
    const ValueId started = c.compare(CompareOp::Greater, c.operand(1),
                                      c.literal(std::int64_t{0}, node.input(1)->type));
    const ValueId r = c.where(started, corrected, rate);
    const ValueId adapted = c.add(c.unary(UnaryOp::Sqrt, h), c.literal(*epsilon, type));
    ValueId updated = c.sub(x, c.div(c.mul(r, v), adapted));
    if (*post != 0.0) {
      updated = c.mul(c.literal(1.0 - *post, type), updated);
    }
    if (auto defined = define_results(c, {{k, updated}, {*n + k, v}, {2 * *n + k, h}}); !defined) {
      return defined;
    }
  }
  return {};
}

}  // namespace graph::onnx::detail::training

namespace graph::onnx::detail {

Handler training_handler_for(std::string_view op_type) noexcept {
  if (op_type == "Adagrad") {
    return training::adagrad;
  }
  if (op_type == "Momentum") {
    return training::momentum;
  }
  if (op_type == "Adam") {
    return training::adam;
  }
  return nullptr;
}

}  // namespace graph::onnx::detail

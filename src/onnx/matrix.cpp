// Matrix products: MatMul (with ONNX's 1-D operands) and Gemm.

#include "onnx/attribute.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::matrix {
namespace {

// Gemm's attributes, with ONNX's defaults for them.
constexpr Attribute<std::int64_t> gemm_trans_a{"transA", 0};
constexpr Attribute<std::int64_t> gemm_trans_b{"transB", 0};
// At the default of 1 for alpha and beta, gemm adds no multiplication to the graph.
constexpr Attribute<float> gemm_alpha{"alpha", 1.0F};
constexpr Attribute<float> gemm_beta{"beta", 1.0F};

// Gives the element type both operands share, or refuses the pair. gemm also uses the result as
// the type of its alpha and beta constants and as the type C must have.
Outcome<ElementType> product_type(const Value& left, const Value& right) {
  if (left.type != right.type) {
    return refuse(
        fill("operand types differ ({} and {}); the graph converts no type "
             "implicitly",
             name(left.type), name(right.type)));
  }
  if (left.type == ElementType::Bool) {
    return refuse("a product of bools has no equivalent");
  }
  return left.type;
}

// Returns `id` itself when the shape already matches, so no needless operation enters the graph.
Outcome<ValueId> view(Node& node, ValueId id, Dimensions shape) {
  if (node.shape_of(id).dimensions == shape) {
    return id;
  }
  return node.append(node.graph().view(id, shape));
}

}  // namespace

// A 1-D left operand [K] is viewed as [1, K] and a 1-D right operand [K] as
// [K, 1]; the product then drops the axis each added.
Outcome<> matmul(Node& node) {
  // Both operands are looked up before either is tested; if both fail, the left one's error is
  // reported.
  auto left = node.required(0);
  auto right = node.required(1);
  if (!left || !right) {
    return std::unexpected(left ? right.error() : left.error());
  }
  auto type = product_type(**left, **right);
  if (!type) {
    return std::unexpected(type.error());
  }
  const Dimensions& left_shape = (*left)->shape.dimensions;
  const Dimensions& right_shape = (*right)->shape.dimensions;
  // A scalar has no axis to sum over. Past this check, each shape has at least one dimension.
  if (left_shape.empty() || right_shape.empty()) {
    return refuse("MatMul operands must have rank at least one");
  }
  auto a = node.operand(0);
  if (!a) {
    return std::unexpected(a.error());
  }
  auto b = node.operand(1);
  if (!b) {
    return std::unexpected(b.error());
  }
  // Taken from the original shapes and kept, because once viewed as matrices the operands no
  // longer show which axis was added.
  const bool left_vector = left_shape.size() == 1;
  const bool right_vector = right_shape.size() == 1;
  // A left operand [3] becomes [1, 3], a single row.
  if (left_vector) {
    a = view(node, *a, Dimensions{1, left_shape[0]});
    if (!a) {
      return std::unexpected(a.error());
    }
  }
  // A right operand [3] becomes [3, 1], a single column.
  if (right_vector) {
    b = view(node, *b, Dimensions{right_shape[0], 1});
    if (!b) {
      return std::unexpected(b.error());
    }
  }
  auto product = node.append(node.graph().gemm(*a, *b));
  if (!product) {
    return std::unexpected(product.error());
  }
  // The added row is the product's second-to-last axis and the added column its last, so both are
  // found by counting from the end. [3] times [3, 4] gives [1, 4]; axis 0 meets 0 + 2 == 2 and is
  // dropped, leaving [4]. [2, 3] times [3] gives [2, 1] and then [2]. Two vectors give [1, 1],
  // which loses both axes and becomes a scalar.
  if (left_vector || right_vector) {
    Dimensions shape(node.shape_of(*product).dimensions);
    Dimensions dropped;
    for (std::size_t axis = 0; axis < shape.size(); ++axis) {
      const bool added_row = left_vector && axis + 2 == shape.size();
      const bool added_column = right_vector && axis + 1 == shape.size();
      if (!added_row && !added_column) {
        dropped.push_back(shape[axis]);
      }
    }
    product = view(node, *product, std::move(dropped));
    if (!product) {
      return std::unexpected(product.error());
    }
  }
  return node.define_graph(0, *product);
}

// alpha * A' B' + beta * C, where a factor other than 1 enters as a
// constant and C broadcasts to the product's shape.
Outcome<> gemm(Node& node) {
  auto left = node.required(0);
  auto right = node.required(1);
  if (!left || !right) {
    return std::unexpected(left ? right.error() : left.error());
  }
  auto type = product_type(**left, **right);
  if (!type) {
    return std::unexpected(type.error());
  }
  // Unlike matmul, no 1-D operand is reshaped here: both must already have rank 2.
  if ((*left)->shape.rank() != 2 || (*right)->shape.rank() != 2) {
    return refuse("Gemm operands must be matrices");
  }
  auto transpose_left = read(node, gemm_trans_a);
  auto transpose_right = read(node, gemm_trans_b);
  auto alpha = read(node, gemm_alpha);
  auto beta = read(node, gemm_beta);
  // When several attributes fail to read, the first in the order transA, transB, alpha, beta
  // supplies the error.
  if (!transpose_left || !transpose_right || !alpha || !beta) {
    return std::unexpected(!transpose_left    ? transpose_left.error()
                           : !transpose_right ? transpose_right.error()
                           : !alpha           ? alpha.error()
                                              : beta.error());
  }
  auto a = node.operand(0);
  if (!a) {
    return std::unexpected(a.error());
  }
  auto b = node.operand(1);
  if (!b) {
    return std::unexpected(b.error());
  }
  // Any nonzero attribute value counts as a request to transpose.
  const GemmOptions options{.transpose_left = *transpose_left != 0,
                            .transpose_right = *transpose_right != 0};
  auto product = node.append(node.graph().gemm_with_options(*a, *b, options));
  if (!product) {
    return std::unexpected(product.error());
  }
  // Alpha scales the product before C is added, so it never touches C. The constant is made in the
  // operands' type because the graph converts no type implicitly.
  if (*alpha != 1.0F) {
    auto factor = node.literal(double{*alpha}, *type);
    if (!factor) {
      return std::unexpected(factor.error());
    }
    product = node.append(node.graph().mul(*product, *factor));
    if (!product) {
      return std::unexpected(product.error());
    }
  }
  // C is optional, and a beta of 0 leaves it out entirely: its type and shape are then not checked
  // either.
  if (const Value* bias = node.input(2); bias != nullptr && *beta != 0.0F) {
    if (bias->type != *type) {
      return refuse(fill("C is {}, the product {}", name(bias->type), name(*type)));
    }
    // Copied before the addition, since `product` is about to be replaced by the sum and the check
    // below needs the earlier shape.
    const Dimensions product_shape(node.shape_of(*product).dimensions);
    auto c = node.operand(2);
    if (!c) {
      return std::unexpected(c.error());
    }
    // Beta is applied to C alone, ahead of the sum. With beta 0.5 the graph gets a constant, a
    // multiplication and then the addition.
    if (*beta != 1.0F) {
      auto factor = node.literal(double{*beta}, *type);
      if (!factor) {
        return std::unexpected(factor.error());
      }
      c = node.append(node.graph().mul(*c, *factor));
      if (!c) {
        return std::unexpected(c.error());
      }
    }
    product = node.append(node.graph().add(*product, *c));
    if (!product) {
      return std::unexpected(product.error());
    }
    // Broadcasting can stretch either side of an addition, but Gemm lets only C stretch. For a
    // product of [1, 3], a C of [2, 3] would make the sum [2, 3]; the shape has changed, so it is
    // refused. A C of [3] keeps [1, 3] and passes.
    if (node.shape_of(*product).dimensions != product_shape) {
      return refuse("C does not broadcast to the product's shape");
    }
  }
  return node.define_graph(0, *product);
}

}  // namespace graph::onnx::detail::matrix

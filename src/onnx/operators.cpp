// The operator table: every ONNX operator of the default domain that has an
// equivalent, one entry each, with the handler that imports it. The
// handlers live with their family (elementwise.cpp, matrix.cpp, shape.cpp,
// indexing.cpp, normalize.cpp, composed.cpp, activations.cpp, recurrent.cpp);
// an operator missing here is refused as having no equivalent. Adding one is
// a handler in its family's file and a row here. (The preview training
// domain's optimizers have a table of their own, in training.cpp.)
// normalize.cpp, window.cpp); an operator missing here is refused as having no
// equivalent. Adding one is a handler in its family's file and a row here.

#include "onnx/operators.hpp"

#include <algorithm>
#include <array>

namespace graph::onnx::detail {
namespace {

struct Entry {
  std::string_view op_type;
  Handler handler;
};

constexpr auto table = std::to_array<Entry>({
    // Element-wise (elementwise.cpp)
    {"Add", elementwise::add},
    {"Sub", elementwise::sub},
    {"Mul", elementwise::mul},
    {"Div", elementwise::div},
    {"Pow", elementwise::pow},
    {"Mod", elementwise::mod},
    {"Max", elementwise::max},
    {"Min", elementwise::min},
    {"Sum", elementwise::sum},
    {"Mean", elementwise::mean},
    {"Equal", elementwise::equal},
    {"Less", elementwise::less},
    {"LessOrEqual", elementwise::less_or_equal},
    {"Greater", elementwise::greater},
    {"GreaterOrEqual", elementwise::greater_or_equal},
    {"And", elementwise::logical_and},
    {"Or", elementwise::logical_or},
    {"Xor", elementwise::logical_xor},
    {"Not", elementwise::logical_not},
    {"Where", elementwise::where},
    {"Relu", elementwise::relu},
    {"Sigmoid", elementwise::sigmoid},
    {"Tanh", elementwise::tanh},
    {"Exp", elementwise::exp},
    {"Log", elementwise::log},
    {"Sqrt", elementwise::sqrt},
    {"Neg", elementwise::neg},
    {"Abs", elementwise::abs},
    {"Reciprocal", elementwise::reciprocal},
    {"Sin", elementwise::sin},
    {"Cos", elementwise::cos},
    {"Floor", elementwise::floor},
    {"Ceil", elementwise::ceil},
    {"Round", elementwise::round},
    {"Sign", elementwise::sign},
    {"Softplus", elementwise::softplus},
    {"HardSwish", elementwise::hard_swish},
    {"HardSigmoid", elementwise::hard_sigmoid},
    {"LeakyRelu", elementwise::leaky_relu},
    {"Elu", elementwise::elu},
    {"Clip", elementwise::clip},
    {"Erf", elementwise::erf},
    {"Gelu", elementwise::gelu},
    // Matrix products (matrix.cpp)
    {"MatMul", matrix::matmul},
    {"Gemm", matrix::gemm},
    // Shapes, layout and values known while reading (shape.cpp)
    {"Identity", shape::identity},
    {"Dropout", shape::dropout},
    {"Reshape", shape::reshape},
    {"Flatten", shape::flatten},
    {"Squeeze", shape::squeeze},
    {"Unsqueeze", shape::unsqueeze},
    {"Transpose", shape::transpose},
    {"Expand", shape::expand},
    {"Tile", shape::tile},
    {"Pad", shape::pad},
    {"Resize", shape::resize},
    {"Concat", shape::concat},
    {"Split", shape::split},
    {"Slice", shape::slice},
    {"Gather", shape::gather},
    {"Shape", shape::shape},
    {"Size", shape::size},
    {"Cast", shape::cast},
    {"CastLike", shape::cast_like},
    {"Constant", shape::constant},
    {"ConstantOfShape", shape::constant_of_shape},
    {"Range", shape::range},
    {"NonZero", shape::data_dependent},
    {"Unique", shape::data_dependent},
    {"Compress", shape::data_dependent},
    {"NonMaxSuppression", shape::data_dependent},
    // Picking and placing elements by index (indexing.cpp)
    {"TopK", indexing::top_k},
    {"GatherElements", indexing::gather_elements},
    {"ScatterElements", indexing::scatter_elements},
    {"OneHot", indexing::one_hot},
    // Normalisations and reductions (normalize.cpp)
    {"Softmax", normalize::softmax},
    {"LayerNormalization", normalize::layer_normalization},
    {"ReduceSum", normalize::reduce_sum},
    {"ReduceMean", normalize::reduce_mean},
    {"ReduceMax", normalize::reduce_max},
    {"ReduceMin", normalize::reduce_min},
    {"ReduceProd", normalize::reduce_prod},
    // Composed of several kinds (composed.cpp, activations.cpp)
    {"LogSoftmax", composed::log_softmax},
    {"Hardmax", composed::hardmax},
    {"NegativeLogLikelihoodLoss", composed::negative_log_likelihood_loss},
    {"SoftmaxCrossEntropyLoss", composed::softmax_cross_entropy_loss},
    {"ReduceLogSum", composed::reduce_log_sum},
    {"MeanVarianceNormalization", composed::mean_variance_normalization},
    {"Trilu", composed::trilu},
    {"EyeLike", composed::eye_like},
    {"DepthToSpace", composed::depth_to_space},
    {"SpaceToDepth", composed::space_to_depth},
    {"BitShift", composed::bit_shift},
    {"DequantizeLinear", composed::dequantize_linear},
    {"MatMulInteger", composed::matmul_integer},
    {"Einsum", composed::einsum},
    {"GatherND", composed::gather_nd},
    {"LRN", composed::local_response_normalization},
    // Recurrent layers, unrolled (recurrent.cpp)
    {"RNN", recurrent::rnn},
    {"GRU", recurrent::gru},
    {"LSTM", recurrent::lstm},
    {"PRelu", activations::prelu},
    {"Selu", activations::selu},
    {"Celu", activations::celu},
    {"ThresholdedRelu", activations::thresholded_relu},
    {"Shrink", activations::shrink},
    {"Softsign", activations::softsign},
    {"Sinh", activations::sinh},
    {"Cosh", activations::cosh},
    {"Asinh", activations::asinh},
    {"Acosh", activations::acosh},
    {"Atanh", activations::atanh},
    {"IsNaN", activations::is_nan},
    {"IsInf", activations::is_inf},
    // Convolution, pooling and the channel normalizations (window.cpp)
    {"Conv", window::conv},
    {"ConvTranspose", window::conv_transpose},
    {"MaxPool", window::max_pool},
    {"AveragePool", window::average_pool},
    {"GlobalMaxPool", window::global_max_pool},
    {"GlobalAveragePool", window::global_average_pool},
    {"BatchNormalization", window::batch_normalization},
    {"GroupNormalization", window::group_normalization},
    {"ReduceL1", normalize::reduce_l1},
    {"ReduceL2", normalize::reduce_l2},
    {"ReduceLogSumExp", normalize::reduce_log_sum_exp},
    {"ReduceSumSquare", normalize::reduce_sum_square},
    {"ArgMax", normalize::arg_max},
    {"ArgMin", normalize::arg_min},
    {"CumSum", normalize::cum_sum},
});

constexpr bool names_are_unique() {
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].op_type == table[j].op_type) {
        return false;
      }
    }
  }
  return true;
}
static_assert(names_are_unique(), "an operator has two entries");

// Names ordered by length first, so that most comparisons of a binary
// search compare two lengths and no characters: every node looks its
// operator up here.
constexpr bool shorter(std::string_view a, std::string_view b) noexcept {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

constexpr auto by_name = [] {
  auto sorted = table;
  std::ranges::sort(sorted, shorter, &Entry::op_type);
  return sorted;
}();

}  // namespace

Handler handler_for(std::string_view op_type) noexcept {
  const auto* found = std::ranges::lower_bound(by_name, op_type, shorter, &Entry::op_type);
  return found != by_name.end() && found->op_type == op_type ? found->handler : nullptr;
}

}  // namespace graph::onnx::detail

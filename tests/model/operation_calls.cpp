// The rows of the operation calls: one per CallKind from View on, in order.
// Each row is built by `row`, from a front door written once for both
// builders; the parts that several rows share (a braced list, the
// element-wise kinds' options) are the functions before the table.

#include "model/operation_calls.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <utility>
#include <variant>

#include "model/reference_kind_rules.hpp"
#include "model/reference_model.hpp"
#include "model/reference_window_rules.hpp"

namespace graph::model {

namespace {

using Inputs = std::span<const Extents* const>;
using Recorded = std::optional<op::OpKind>;

// --- Shared parts ---------------------------------------------------------

// The longest list that as_braced_list passes as a braced list.
constexpr std::size_t longest_braced_list = 8;

// Calls `front_door` with `items` as a std::initializer_list, the argument
// a braced list such as g.concat({a, b}, 0) becomes, so that the
// initializer_list overloads are the ones tested. Lists longer than
// longest_braced_list, which no caller writes out by hand, go through the
// span overload instead.
template <class T, std::size_t Size = 0, class FrontDoor>
Result<ValueId> as_braced_list(std::span<const T> items, FrontDoor&& front_door) {
  if constexpr (Size > longest_braced_list) {
    return front_door(items);
  } else {
    if (items.size() != Size) {
      return as_braced_list<T, Size + 1>(items, std::forward<FrontDoor>(front_door));
    }
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
      return front_door(std::initializer_list<T>{items[Index]...});
    }(std::make_index_sequence<Size>{});
  }
}

// An enumerator by the library's own rendering, e.g. "Subtract".
template <class Enum>
std::string streamed(Enum value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string hex32(std::uint32_t bits) {
  std::array<char, 16> hex{};
  std::snprintf(hex.data(), hex.size(), "0x%08x", bits);
  return hex.data();
}

std::string describe_scale(const AttentionScale& scale) {
  if (const auto* bits = std::get_if<AttentionScale::ValueBits>(&scale.form())) {
    return "value(bits " + hex32(bits->bits) + ")";
  }
  return "inverse_sqrt_query_width";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// "[2, 3]" as "{2, 3}": the argument was a braced list.
std::string braced(std::string listed) {
  listed.front() = '{';
  listed[listed.rfind(']')] = '}';
  return listed;
}

// The operands, "ValueId(1), ValueId(4)".
std::string operand_text(const BuilderCall& call, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += (i == 0 ? "" : ", ") + to_string(call.operands[i]);
  }
  return text;
}

// Concat's values, "[ValueId(1), ValueId(4)]"; past 16 values only the first
// ones and the count.
std::string values_text(const BuilderCall& call) {
  constexpr std::size_t shown = 16;
  std::string text = "[";
  for (std::size_t i = 0; i < call.values.size() && i < shown; ++i) {
    text += (i == 0 ? "" : ", ") + to_string(call.values[i]);
  }
  if (call.values.size() > shown) {
    text += ", ... (" + std::to_string(call.values.size()) + " values)";
  }
  return text + "]";
}

std::string norm_text(const NormOptions& norm) {
  return "{axis: " + std::to_string(norm.axis) + ", epsilon: bits " +
         hex32(std::bit_cast<std::uint32_t>(norm.epsilon)) + "}";
}

TensorShape shape_of(const Extents& extents) {
  return TensorShape(Dimensions(std::span<const std::uint32_t>(extents)));
}

// An enumerator from a byte: mostly one of `known`, but a byte from 240 on
// names a value outside the enumeration.
template <class Enum, std::size_t Count>
Enum enumerator(std::uint8_t code, const std::array<Enum, Count>& known) {
  return code < 240 ? known[code % Count] : static_cast<Enum>(code);
}

// The first operand's shape, or null when the model does not hold it.
const Extents* first_input(const BuilderCall& call, const ReferenceModel& model) {
  return model.shape_of(call.operands[0].number);
}

// --- Pieces that several rows share ---------------------------------------

void no_options(OptionSource& /*source*/, BuilderCall& /*call*/, const ReferenceModel& /*model*/) {}

template <std::size_t Operands>
std::string operands_only(const BuilderCall& call) {
  return operand_text(call, Operands);
}

std::string operands_then_axis(const BuilderCall& call) {
  return operand_text(call, 1) + ", " + std::to_string(call.axis);
}

void draw_target_shape(OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
  call.extents = source.extents();
}

void draw_axes(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.extents = source.axes(first_input(call, model));
}

void draw_expand_target(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.extents = source.target(first_input(call, model));
}

void draw_axis(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.axis = source.axis(first_input(call, model));
}

void draw_norm(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const std::uint32_t axis = source.axis(first_input(call, model));
  call.norm = NormOptions{axis, source.epsilon()};
}

void draw_concat(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.values = source.values(model);
  call.axis = source.axis(call.values.empty() ? nullptr : model.shape_of(call.values[0].number));
}

template <bool Braced>
std::string operand_and_extents(const BuilderCall& call) {
  const std::string extents = describe_extents(call.extents);
  return operand_text(call, 1) + ", " + (Braced ? braced(extents) : extents);
}

template <bool Braced>
std::string concat_arguments(const BuilderCall& call) {
  const std::string values = values_text(call);
  return (Braced ? braced(values) : values) + ", " + std::to_string(call.axis);
}

RuleAnswer same_shape(Inputs inputs, const BuilderCall& /*call*/) { return *inputs[0]; }

RuleAnswer broadcast_rule(Inputs inputs, const BuilderCall& /*call*/) {
  return reference_broadcast(*inputs[0], *inputs[1]);
}

RuleAnswer view_rule(Inputs inputs, const BuilderCall& call) {
  return reference_view(*inputs[0], call.extents);
}

RuleAnswer permute_rule(Inputs inputs, const BuilderCall& call) {
  return reference_permute(*inputs[0], call.extents);
}

RuleAnswer concat_rule(Inputs inputs, const BuilderCall& call) {
  std::vector<Extents> shapes;
  for (const Extents* input : inputs) {
    shapes.push_back(*input);
  }
  return reference_concat(shapes, call.axis);
}

RuleAnswer expand_rule(Inputs inputs, const BuilderCall& call) {
  return reference_expand(*inputs[0], call.extents);
}

RuleAnswer norm_rule(Inputs inputs, const BuilderCall& call) {
  return inputs.size() == 3 ? reference_layer_norm(*inputs[0], *inputs[1], *inputs[2], call.norm)
                            : reference_rms_norm(*inputs[0], *inputs[1], call.norm);
}

// The type rules that several rows share.
TypeAnswer kept_type(Types types, const BuilderCall& /*call*/) {
  return reference_kept_type(types);
}

TypeAnswer add_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Add", types, TypeGroup::Numeric);
}

TypeAnswer binary_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Binary", types, TypeGroup::Numeric);
}

TypeAnswer attention_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("FlashAttention", types, TypeGroup::Float);
}

TypeAnswer concat_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Concat", types, TypeGroup::Any);
}

TypeAnswer norm_type(Types types, const BuilderCall& /*call*/) {
  return reference_norm_type(types.size() == 3 ? "LayerNorm" : "RmsNorm", types);
}

// A gemm's result type: none, f32, i32, or any type at all, from bits 2
// and 3 of its options byte.
std::optional<ElementType> result_type(OptionSource& source, std::uint8_t flags) {
  switch ((flags >> 2U) & 3U) {
    case 1: return ElementType::F32;
    case 2: return ElementType::I32;
    case 3: return source.element_type();
    default: return std::nullopt;
  }
}

std::string result_text(const std::optional<ElementType>& result) {
  return result ? describe_type(*result) : "none";
}

Recorded recorded_permute(const BuilderCall& call) {
  return op::OpKind::of(op::Permute{Dimensions(std::span<const std::uint32_t>(call.extents))});
}

Recorded recorded_concat(const BuilderCall& call) { return op::OpKind::of(op::Concat{call.axis}); }

Recorded recorded_expand(const BuilderCall& call) {
  return op::OpKind::of(op::Expand{shape_of(call.extents)});
}

template <BinaryOp Op>
Recorded recorded_binary(const BuilderCall& /*call*/) {
  return op::OpKind::of(op::Binary{Op});
}

// The literal that a constant or a full of `call` stores: a double for a
// float type (or one outside the enumeration, which the rule refuses), an
// integer for an integer type or bool; none for a number that no integer
// holds, which the front door refuses before any record is built.
std::optional<op::Literal> recorded_literal(const BuilderCall& call) {
  const bool whole = in_group(call.type, TypeGroup::Integer) || call.type == ElementType::Bool;
  const auto& number = call.number.value;
  if (!whole) {
    return op::Literal::real(
        std::visit([](auto value) { return static_cast<double>(value); }, number));
  }
  if (const auto* integer = std::get_if<std::int64_t>(&number)) {
    return op::Literal::integer(*integer);
  }
  const double real = std::get<double>(number);
  if (std::trunc(real) != real || !(real >= -0x1p63 && real < 0x1p63)) {
    return std::nullopt;  // a fraction, a NaN, an infinity, or past 64 bits
  }
  return op::Literal::integer(static_cast<std::int64_t>(real));
}

// Calls `door` with the number as the caller wrote it: an integer or a
// double, each through the template's own conversion.
template <class Door>
Result<ValueId> with_number(const BuilderCall& call, Door&& door) {
  return std::visit([&](auto value) { return door(value); }, call.number.value);
}

void draw_literal(OptionSource& source, BuilderCall& call) {
  call.number = source.number();
  call.type = source.element_type();
}

AttentionOptions default_attention() {
  return AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()};
}

// A per-axis list of a windowed kind from the option bytes: mostly empty
// (the default) or one entry per spatial axis of the first operand (three
// when it is unknown), now and then one entry too many; entries 0 to 3, so
// that a 0 stride or dilation comes up often.
Dimensions spatial_list(OptionSource& source, const Extents* input) {
  const std::size_t axes = input != nullptr && input->size() > 2 ? input->size() - 2 : 3;
  const std::uint8_t code = source.byte();
  Dimensions list;
  if (code % 3 == 0) {
    return list;
  }
  const std::size_t length = code % 16 == 1 ? axes + 1 : axes;
  for (std::size_t i = 0; i < length; ++i) {
    list.push_back(source.byte() % 4U);
  }
  return list;
}

void draw_convolution(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const Extents* input = first_input(call, model);
  ConvolutionOptions& options = call.convolution;
  options.stride = spatial_list(source, input);
  options.dilation = spatial_list(source, input);
  options.padding_before = spatial_list(source, input);
  options.padding_after = spatial_list(source, input);
  const std::uint8_t groups = source.byte();
  options.groups = groups < 160 ? 1U : groups % 4U;
}

std::string convolution_text(const ConvolutionOptions& options) {
  return "{stride: " + braced(describe_extents(options.stride)) +
         ", dilation: " + braced(describe_extents(options.dilation)) +
         ", padding_before: " + braced(describe_extents(options.padding_before)) +
         ", padding_after: " + braced(describe_extents(options.padding_after)) +
         ", groups: " + std::to_string(options.groups) + "}";
}

template <std::size_t Operands>
std::string convolution_arguments(const BuilderCall& call) {
  return operand_text(call, Operands) + ", " + convolution_text(call.convolution);
}

template <std::size_t Operands>
RuleAnswer convolution_rule(Inputs inputs, const BuilderCall& call) {
  return reference_convolution(*inputs[0], *inputs[1], Operands == 3 ? inputs[2] : nullptr,
                               call.convolution);
}

TypeAnswer convolution_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Convolution", types, TypeGroup::Float);
}

Recorded recorded_convolution(const BuilderCall& call) {
  return op::OpKind::of(op::Convolution{call.convolution});
}

void draw_transposed(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const Extents* input = first_input(call, model);
  TransposedConvolutionOptions& options = call.transposed;
  options.stride = spatial_list(source, input);
  options.dilation = spatial_list(source, input);
  options.padding_before = spatial_list(source, input);
  options.padding_after = spatial_list(source, input);
  options.output_padding = spatial_list(source, input);
  const std::uint8_t groups = source.byte();
  options.groups = groups < 160 ? 1U : groups % 4U;
}

template <std::size_t Operands>
std::string transposed_arguments(const BuilderCall& call) {
  const TransposedConvolutionOptions& options = call.transposed;
  return operand_text(call, Operands) + ", {stride: " + braced(describe_extents(options.stride)) +
         ", dilation: " + braced(describe_extents(options.dilation)) +
         ", padding_before: " + braced(describe_extents(options.padding_before)) +
         ", padding_after: " + braced(describe_extents(options.padding_after)) +
         ", output_padding: " + braced(describe_extents(options.output_padding)) +
         ", groups: " + std::to_string(options.groups) + "}";
}

template <std::size_t Operands>
RuleAnswer transposed_rule(Inputs inputs, const BuilderCall& call) {
  return reference_transposed_convolution(*inputs[0], *inputs[1],
                                          Operands == 3 ? inputs[2] : nullptr, call.transposed);
}

TypeAnswer transposed_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("TransposedConvolution", types, TypeGroup::Float);
}

void draw_pool(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const Extents* input = first_input(call, model);
  call.pool_op = enumerator(source.byte(), pool_ops);
  PoolOptions& options = call.pool;
  options.window = spatial_list(source, input);
  options.stride = spatial_list(source, input);
  options.dilation = spatial_list(source, input);
  options.padding_before = spatial_list(source, input);
  options.padding_after = spatial_list(source, input);
  options.ceil_mode = (source.byte() & 1U) != 0;
}

std::string pool_arguments(const BuilderCall& call) {
  const PoolOptions& options = call.pool;
  return streamed(call.pool_op) + ", " + operand_text(call, 1) +
         ", {window: " + braced(describe_extents(options.window)) +
         ", stride: " + braced(describe_extents(options.stride)) +
         ", dilation: " + braced(describe_extents(options.dilation)) +
         ", padding_before: " + braced(describe_extents(options.padding_before)) +
         ", padding_after: " + braced(describe_extents(options.padding_after)) +
         ", ceil_mode: " + flag(options.ceil_mode) + "}";
}

Recorded recorded_transposed(const BuilderCall& call) {
  return op::OpKind::of(op::TransposedConvolution{call.transposed});
}

// A row, its front door written once as a generic lambda (captureless, so
// that it can be rebuilt from its type) for both builders.
template <class Door>
constexpr OperationCall row(CallKind kind, std::string_view name, std::size_t operands,
                            decltype(OperationCall::draw) draw,
                            decltype(OperationCall::arguments) arguments,
                            decltype(OperationCall::reference) reference,
                            decltype(OperationCall::reference_type) reference_type,
                            decltype(OperationCall::recorded) recorded, Door /*door*/) {
  return OperationCall{
      kind,
      name,
      operands,
      draw,
      arguments,
      reference,
      reference_type,
      recorded,
      [](ComputeGraph& graph, const BuilderCall& call) { return Door{}(graph, call); },
      [](RegionBuilder& body, const BuilderCall& call) { return Door{}(body, call); }};
}

// --- The table ---------------------------------------------------------------

constexpr std::array rows = {
    row(
        CallKind::View, "view", 1, draw_target_shape, operand_and_extents<false>, view_rule,
        kept_type,
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::view(ViewOptions{shape_of(call.extents)});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.view(call.operands[0], call.extents);
        }),
    row(
        CallKind::GemmWithOptions, "gemm_with_options", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          const std::uint8_t flags = source.byte();
          call.gemm =
              GemmOptions{(flags & 1U) != 0, (flags & 2U) != 0, result_type(source, flags)};
        },
        [](const BuilderCall& call) {
          return operand_text(call, 2) + ", {transpose_left: " + flag(call.gemm.transpose_left) +
                 ", transpose_right: " + flag(call.gemm.transpose_right) +
                 ", result: " + result_text(call.gemm.result) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_gemm(*inputs[0], *inputs[1], call.gemm);
        },
        [](Types types, const BuilderCall& call) { return reference_gemm_type(types, call.gemm); },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::gemm(call.gemm); },
        [](auto& builder, const BuilderCall& call) {
          return builder.gemm_with_options(call.operands[0], call.operands[1], call.gemm);
        }),
    row(
        CallKind::FlashAttentionWithOptions, "flash_attention_with_options", 3,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.attention = source.attention();
        },
        [](const BuilderCall& call) {
          return operand_text(call, 3) + ", {causal: " + flag(call.attention.causal) +
                 ", scale: " + describe_scale(call.attention.scale) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_attention(*inputs[0], *inputs[1], *inputs[2], call.attention.scale);
        },
        attention_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::flash_attention(call.attention); },
        [](auto& builder, const BuilderCall& call) {
          const auto& [query, key, value] = call.operands;
          return builder.flash_attention_with_options(query, key, value, call.attention);
        }),
    row(
        CallKind::Gelu, "gelu", 1, no_options, operands_only<1>, same_shape,
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Gelu", types, TypeGroup::Float);
        },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::gelu(); },
        [](auto& builder, const BuilderCall& call) { return builder.gelu(call.operands[0]); }),
    row(
        CallKind::Add, "add", 2, no_options, operands_only<2>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_add(*inputs[0], *inputs[1]);
        },
        add_type,
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::add({}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.add(call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Gemm, "gemm", 2, no_options, operands_only<2>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_gemm(*inputs[0], *inputs[1], GemmOptions{});
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_gemm_type(types, GemmOptions{});
        },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::gemm({}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.gemm(call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::FlashAttention, "flash_attention", 3, no_options, operands_only<3>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_attention(*inputs[0], *inputs[1], *inputs[2], default_attention().scale);
        },
        attention_type,
        [](const BuilderCall& /*call*/) -> Recorded {
          return op::OpKind::flash_attention(default_attention());
        },
        [](auto& builder, const BuilderCall& call) {
          const auto& [query, key, value] = call.operands;
          return builder.flash_attention(query, key, value);
        }),
    row(CallKind::Permute, "permute", 1, draw_axes, operand_and_extents<false>, permute_rule,
        kept_type, recorded_permute,
        [](auto& builder, const BuilderCall& call) {
          return builder.permute(call.operands[0], call.extents);
        }),
    row(CallKind::PermuteList, "permute (braced list)", 1, draw_axes, operand_and_extents<true>,
        permute_rule, kept_type, recorded_permute,
        [](auto& builder, const BuilderCall& call) {
          return as_braced_list<std::uint32_t>(
              call.extents, [&](auto axes) { return builder.permute(call.operands[0], axes); });
        }),
    row(
        CallKind::Binary, "binary", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.binary_op = enumerator(source.byte(), binary_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.binary_op) + ", " + operand_text(call, 2);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_binary(*inputs[0], *inputs[1], call.binary_op);
        },
        binary_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Binary{call.binary_op}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.binary(call.binary_op, call.operands[0], call.operands[1]);
        }),
    row(CallKind::Sub, "sub", 2, no_options, operands_only<2>, broadcast_rule,
        binary_type, recorded_binary<BinaryOp::Subtract>,
        [](auto& builder, const BuilderCall& call) {
          return builder.sub(call.operands[0], call.operands[1]);
        }),
    row(CallKind::Mul, "mul", 2, no_options, operands_only<2>, broadcast_rule,
        binary_type, recorded_binary<BinaryOp::Multiply>,
        [](auto& builder, const BuilderCall& call) {
          return builder.mul(call.operands[0], call.operands[1]);
        }),
    row(CallKind::Div, "div", 2, no_options, operands_only<2>, broadcast_rule,
        binary_type, recorded_binary<BinaryOp::Divide>,
        [](auto& builder, const BuilderCall& call) {
          return builder.div(call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Unary, "unary", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.unary_op = enumerator(source.byte(), unary_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.unary_op) + ", " + operand_text(call, 1);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_unary(*inputs[0], call.unary_op);
        },
        [](Types types, const BuilderCall& call) {
          return reference_unary_type(types, call.unary_op);
        },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Unary{call.unary_op}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.unary(call.unary_op, call.operands[0]);
        }),
    row(
        CallKind::Softmax, "softmax", 1, draw_axis, operands_then_axis,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_softmax(*inputs[0], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Softmax", types, TypeGroup::Float);
        },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Softmax{call.axis}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.softmax(call.operands[0], call.axis);
        }),
    row(
        CallKind::LayerNorm, "layer_norm", 3, draw_norm,
        [](const BuilderCall& call) { return operand_text(call, 3) + ", " + norm_text(call.norm); },
        norm_rule, norm_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::LayerNorm{call.norm}); },
        [](auto& builder, const BuilderCall& call) {
          const auto& [x, scale, bias] = call.operands;
          return builder.layer_norm(x, scale, bias, call.norm);
        }),
    row(
        CallKind::RmsNorm, "rms_norm", 2, draw_norm,
        [](const BuilderCall& call) { return operand_text(call, 2) + ", " + norm_text(call.norm); },
        norm_rule, norm_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::RmsNorm{call.norm}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.rms_norm(call.operands[0], call.operands[1], call.norm);
        }),
    row(
        CallKind::Reduce, "reduce", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          const std::uint8_t flags = source.byte();
          call.reduce.op = enumerator(flags, reduce_ops);
          call.reduce.keep_dims = (flags & 4U) != 0;
          const Extents axes = source.axes(first_input(call, model));
          call.reduce.axes = AxisList(std::span<const std::uint32_t>(axes));
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {op: " + streamed(call.reduce.op) +
                 ", axes: " + describe_extents(call.reduce.axes) +
                 ", keep_dims: " + flag(call.reduce.keep_dims) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_reduce(*inputs[0], call.reduce);
        },
        [](Types types, const BuilderCall& call) {
          return reference_reduce_type(types, call.reduce.op);
        },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Reduce{call.reduce}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.reduce(call.operands[0], call.reduce);
        }),
    row(
        CallKind::Slice, "slice", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          SliceOptions& slice = call.slice;
          const Extents* input = first_input(call, model);
          slice.axis = source.axis(input);
          const std::uint32_t extent =
              input != nullptr && slice.axis < input->size() ? (*input)[slice.axis] : 0;
          slice.start = source.bound(extent);
          slice.stop = source.bound(extent);
          slice.step = source.bound(slice.stop - std::min(slice.start, slice.stop));
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {axis: " + std::to_string(call.slice.axis) +
                 ", start: " + std::to_string(call.slice.start) +
                 ", stop: " + std::to_string(call.slice.stop) +
                 ", step: " + std::to_string(call.slice.step) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_slice(*inputs[0], call.slice);
        },
        kept_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Slice{call.slice}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.slice(call.operands[0], call.slice);
        }),
    row(CallKind::Concat, "concat", 0, draw_concat, concat_arguments<false>, concat_rule,
        concat_type, recorded_concat,
        [](auto& builder, const BuilderCall& call) {
          return builder.concat(std::span<const ValueId>(call.values), call.axis);
        }),
    row(CallKind::ConcatList, "concat (braced list)", 0, draw_concat, concat_arguments<true>,
        concat_rule, concat_type, recorded_concat,
        [](auto& builder, const BuilderCall& call) {
          return as_braced_list<ValueId>(
              call.values, [&](auto values) { return builder.concat(values, call.axis); });
        }),
    row(
        CallKind::Gather, "gather", 2, draw_axis,
        [](const BuilderCall& call) {
          return operand_text(call, 2) + ", " + std::to_string(call.axis);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_gather(*inputs[0], *inputs[1], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_gather_type(types); },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Gather{call.axis}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.gather(call.operands[0], call.operands[1], call.axis);
        }),
    row(CallKind::Expand, "expand", 1, draw_expand_target, operand_and_extents<false>, expand_rule,
        kept_type, recorded_expand,
        [](auto& builder,
           const BuilderCall& call) { return builder.expand(call.operands[0], call.extents); }),
    row(CallKind::ExpandList, "expand (braced list)", 1, draw_expand_target,
        operand_and_extents<true>, expand_rule, kept_type, recorded_expand,
        [](auto& builder, const BuilderCall& call) {
          return as_braced_list<std::uint32_t>(
              call.extents, [&](auto shape) { return builder.expand(call.operands[0], shape); });
        }),
    row(
        CallKind::Cast, "cast", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.type = source.element_type();
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", " + describe_type(call.type);
        },
        same_shape,
        [](Types /*types*/, const BuilderCall& call) { return reference_cast_type(call.type); },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Cast{call.type}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.cast(call.operands[0], call.type);
        }),
    row(
        CallKind::Compare, "compare", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.compare_op = enumerator(source.byte(), compare_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.compare_op) + ", " + operand_text(call, 2);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_compare(*inputs[0], *inputs[1], call.compare_op);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_compare_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Compare{call.compare_op});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.compare(call.compare_op, call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Logical, "logical", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.logical_op = enumerator(source.byte(), logical_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.logical_op) + ", " + operand_text(call, 2);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_logical(*inputs[0], *inputs[1], call.logical_op);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_logical_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Logical{call.logical_op});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.logical(call.logical_op, call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Where, "where", 3, no_options, operands_only<3>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_where(*inputs[0], *inputs[1], *inputs[2]);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_where_type(types); },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::of(op::Where{}); },
        [](auto& builder, const BuilderCall& call) {
          const auto& [condition, when_true, when_false] = call.operands;
          return builder.where(condition, when_true, when_false);
        }),
    row(
        CallKind::Constant, "constant", 0,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          draw_literal(source, call);
        },
        [](const BuilderCall& call) {
          return describe_number(call.number) + ", " + describe_type(call.type);
        },
        [](Inputs /*inputs*/, const BuilderCall& /*call*/) -> RuleAnswer { return Extents{}; },
        [](Types /*types*/, const BuilderCall& call) {
          return reference_literal_type("Constant", call.number, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          const std::optional<op::Literal> literal = recorded_literal(call);
          if (!literal) {
            return std::nullopt;
          }
          return op::OpKind::of(op::Constant{*literal, call.type});
        },
        [](auto& builder, const BuilderCall& call) {
          return with_number(call, [&](auto value) { return builder.constant(value, call.type); });
        }),
    row(
        CallKind::Full, "full", 0,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.extents = source.extents();
          draw_literal(source, call);
        },
        [](const BuilderCall& call) {
          return describe_extents(call.extents) + ", " + describe_number(call.number) + ", " +
                 describe_type(call.type);
        },
        [](Inputs /*inputs*/, const BuilderCall& call) -> RuleAnswer { return call.extents; },
        [](Types /*types*/, const BuilderCall& call) {
          return reference_literal_type("Full", call.number, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          const std::optional<op::Literal> literal = recorded_literal(call);
          if (!literal) {
            return std::nullopt;
          }
          return op::OpKind::of(op::Full{
              op::FullExtents(std::span<const std::uint32_t>(call.extents)), call.type, *literal});
        },
        [](auto& builder, const BuilderCall& call) {
          return with_number(
              call, [&](auto value) { return builder.full(call.extents, value, call.type); });
        }),
    row(
        CallKind::Iota, "iota", 0,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.extents = source.extents();
          call.axis = source.axis(&call.extents);
          call.type = source.element_type();
        },
        [](const BuilderCall& call) {
          return describe_extents(call.extents) + ", " + std::to_string(call.axis) + ", " +
                 describe_type(call.type);
        },
        [](Inputs /*inputs*/, const BuilderCall& call) {
          return reference_iota(call.extents, call.axis);
        },
        [](Types /*types*/, const BuilderCall& call) {
          return reference_iota_type(call.extents, call.axis, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Iota{
              op::IotaExtents(std::span<const std::uint32_t>(call.extents)), call.axis, call.type});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.iota(call.extents, call.axis, call.type);
        }),
    row(CallKind::Convolution, "convolution", 2, draw_convolution, convolution_arguments<2>,
        convolution_rule<2>, convolution_type, recorded_convolution,
        [](auto& builder, const BuilderCall& call) {
          return builder.convolution(call.operands[0], call.operands[1], call.convolution);
        }),
    row(CallKind::ConvolutionWithBias, "convolution (with bias)", 3, draw_convolution,
        convolution_arguments<3>, convolution_rule<3>, convolution_type, recorded_convolution,
        [](auto& builder, const BuilderCall& call) {
          const auto& [x, weights, bias] = call.operands;
          return builder.convolution(x, weights, bias, call.convolution);
        }),
    row(CallKind::TransposedConvolution, "transposed_convolution", 2, draw_transposed,
        transposed_arguments<2>, transposed_rule<2>, transposed_type, recorded_transposed,
        [](auto& builder, const BuilderCall& call) {
          return builder.transposed_convolution(call.operands[0], call.operands[1],
                                                call.transposed);
        }),
    row(CallKind::TransposedConvolutionWithBias, "transposed_convolution (with bias)", 3,
        draw_transposed, transposed_arguments<3>, transposed_rule<3>, transposed_type,
        recorded_transposed,
        [](auto& builder, const BuilderCall& call) {
          const auto& [x, weights, bias] = call.operands;
          return builder.transposed_convolution(x, weights, bias, call.transposed);
        }),
    row(
        CallKind::Pool, "pool", 1, draw_pool, pool_arguments,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_pool(*inputs[0], call.pool_op, call.pool);
        },
        [](Types types, const BuilderCall& call) {
          return reference_one_type("Pool", types,
                                    call.pool_op == PoolOp::Average ? TypeGroup::Float
                                                                    : TypeGroup::Numeric);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Pool{call.pool_op, call.pool});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.pool(call.pool_op, call.operands[0], call.pool);
        }),
};

// Each row sits at its CallKind's place, and every CallKind from View on
// has one.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<std::size_t>(rows[i].kind) != first_operation_call + i) {
      return false;
    }
  }
  return true;
}
static_assert(rows_in_order(), "the rows follow CallKind from View on");
static_assert(first_operation_call + rows.size() == call_kind_count,
              "every operation call has a row, and call_kind_count counts them");

}  // namespace

std::span<const OperationCall> operation_calls() noexcept { return rows; }

const OperationCall& operation_row(CallKind kind) noexcept {
  return rows[static_cast<std::size_t>(kind) - first_operation_call];
}

}  // namespace graph::model

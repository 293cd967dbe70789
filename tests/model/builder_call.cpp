#include "model/builder_call.hpp"

#include <bit>
#include <cstdio>
#include <sstream>
#include <utility>
#include <variant>

namespace graph::model {

namespace {

// Printable ASCII as is, every other byte as \xNN; at most `shown` bytes.
std::string escaped_name(std::string_view name) {
  constexpr std::size_t shown = 40;
  std::string text = "\"";
  for (const char c : name.substr(0, shown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
      text += hex.data();
    }
  }
  text += name.size() > shown ? "\"..." : "\"";
  return text + " (" + std::to_string(name.size()) + " bytes)";
}

std::string describe_scale(const AttentionScale& scale) {
  if (const auto* bits = std::get_if<AttentionScale::ValueBits>(&scale.form())) {
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%08x", bits->bits);
    return std::string("value(bits ") + hex.data() + ")";
  }
  return "inverse_sqrt_query_width";
}

// An enumerator by the library's own rendering, e.g. "Subtract".
template <class Enum>
std::string streamed(Enum value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A float by its bits, "bits 0x3727c5ac", so that a NaN's payload shows.
std::string describe_float_bits(std::uint32_t bits) {
  std::array<char, 16> hex{};
  std::snprintf(hex.data(), hex.size(), "0x%08x", bits);
  return std::string("bits ") + hex.data();
}

// "[2, 3]" as "{2, 3}": the argument was a braced list.
std::string braced(std::string listed) {
  listed.front() = '{';
  const std::size_t close = listed.rfind(']');
  listed[close] = '}';
  return listed;
}

// Concat's values, "[ValueId(1), ValueId(4)]" or as a braced list; past 16
// values only the first ones and the count.
std::string describe_values(const BuilderCall& call) {
  constexpr std::size_t shown = 16;
  std::string text = "[";
  for (std::size_t i = 0; i < call.values.size() && i < shown; ++i) {
    text += (i == 0 ? "" : ", ") + to_string(call.values[i]);
  }
  if (call.values.size() > shown) {
    text += ", ... (" + std::to_string(call.values.size()) + " values)";
  }
  text += "]";
  return call.kind == CallKind::ConcatList ? braced(std::move(text)) : text;
}

}  // namespace

BuilderCall input_call(CallKind kind, std::string name, std::vector<std::uint32_t> extents) {
  BuilderCall call;
  call.kind = kind;
  call.name = std::move(name);
  call.extents = std::move(extents);
  return call;
}

BuilderCall operation_call(CallKind kind, std::initializer_list<std::uint32_t> operands,
                           std::vector<std::uint32_t> extents) {
  BuilderCall call;
  call.kind = kind;
  call.extents = std::move(extents);
  std::size_t i = 0;
  for (const std::uint32_t operand : operands) {
    call.operands.at(i++) = ValueId{operand};
  }
  return call;
}

std::string_view call_name(CallKind kind) noexcept {
  switch (kind) {
    case CallKind::HostInput: return "host_input";
    case CallKind::Parameter: return "parameter";
    case CallKind::ValueShape: return "value_shape";
    case CallKind::View: return "view";
    case CallKind::GemmWithOptions: return "gemm_with_options";
    case CallKind::FlashAttentionWithOptions: return "flash_attention_with_options";
    case CallKind::Gelu: return "gelu";
    case CallKind::Add: return "add";
    case CallKind::Gemm: return "gemm";
    case CallKind::FlashAttention: return "flash_attention";
    case CallKind::Permute: return "permute";
    case CallKind::PermuteList: return "permute (braced list)";
    case CallKind::Binary: return "binary";
    case CallKind::Sub: return "sub";
    case CallKind::Mul: return "mul";
    case CallKind::Div: return "div";
    case CallKind::Unary: return "unary";
    case CallKind::Softmax: return "softmax";
    case CallKind::LayerNorm: return "layer_norm";
    case CallKind::RmsNorm: return "rms_norm";
    case CallKind::Reduce: return "reduce";
    case CallKind::Slice: return "slice";
    case CallKind::Concat: return "concat";
    case CallKind::ConcatList: return "concat (braced list)";
    case CallKind::Gather: return "gather";
    case CallKind::Expand: return "expand";
    case CallKind::ExpandList: return "expand (braced list)";
    case CallKind::Output: return "output";
    case CallKind::Sequence: return "sequence";
    case CallKind::Repeat: return "repeat";
  }
  return "unknown";
}

std::size_t operand_count(CallKind kind) noexcept {
  switch (kind) {
    case CallKind::HostInput:
    case CallKind::Parameter:
    case CallKind::Sequence:
    case CallKind::Repeat: return 0;
    case CallKind::Output:
    case CallKind::ValueShape:
    case CallKind::View:
    case CallKind::Gelu: return 1;
    case CallKind::GemmWithOptions:
    case CallKind::Add:
    case CallKind::Gemm: return 2;
    case CallKind::FlashAttentionWithOptions:
    case CallKind::FlashAttention: return 3;
    case CallKind::Concat:
    case CallKind::ConcatList: return 0;
    case CallKind::Permute:
    case CallKind::PermuteList:
    case CallKind::Unary:
    case CallKind::Softmax:
    case CallKind::Reduce:
    case CallKind::Slice:
    case CallKind::Expand:
    case CallKind::ExpandList: return 1;
    case CallKind::Binary:
    case CallKind::Sub:
    case CallKind::Mul:
    case CallKind::Div:
    case CallKind::RmsNorm:
    case CallKind::Gather: return 2;
    case CallKind::LayerNorm: return 3;
  }
  return 0;
}

std::span<const ValueId> operands_of(const BuilderCall& call) noexcept {
  if (call.kind == CallKind::Concat || call.kind == CallKind::ConcatList) {
    return call.values;
  }
  return std::span(call.operands).first(operand_count(call.kind));
}

bool adds_input(CallKind kind) noexcept {
  return kind == CallKind::HostInput || kind == CallKind::Parameter;
}

bool body_call(CallKind kind) noexcept {
  return kind != CallKind::HostInput && kind != CallKind::Parameter &&
         kind != CallKind::ValueShape && kind != CallKind::Output && kind != CallKind::Sequence;
}

std::string describe_extents(std::span<const std::uint32_t> extents) {
  constexpr std::size_t shown = 16;
  std::string text = "[";
  for (std::size_t axis = 0; axis < extents.size() && axis < shown; ++axis) {
    text += (axis == 0 ? "" : ", ") + std::to_string(extents[axis]);
  }
  if (extents.size() > shown) {
    text += ", ... (rank " + std::to_string(extents.size()) + ")";
  }
  return text + "]";
}

std::string describe_ids(std::span<const ValueId> values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(values[i].number);
  }
  return text + "]";
}

std::string describe(const BuilderCall& call) {
  std::string text(call_name(call.kind));
  text += "(";
  if (adds_input(call.kind)) {
    return text + escaped_name(call.name) + ", " + describe_extents(call.extents) + ")";
  }
  if (call.kind == CallKind::Sequence) {
    return text + escaped_name(call.name) + ", " + describe_ids(call.values) + ")";
  }
  if (call.kind == CallKind::Repeat) {
    text += "{count: " + std::to_string(call.count) + ", carried: " + describe_ids(call.values) +
            ", invariant: " + describe_ids(call.invariant) + ", iterated: [";
    for (std::size_t i = 0; i < call.iterated.size(); ++i) {
      text += (i == 0 ? "" : ", ") + std::to_string(call.iterated[i].number);
    }
    text += "]}, body {";
    for (const BuilderCall& inner : call.body) {
      text += describe(inner) + "; ";
    }
    text += std::string(call.stop_at_refusal ? "stop at a refusal; " : "") + "yield " +
            describe_ids(call.yields) + "})";
    return text;
  }
  switch (call.kind) {
    case CallKind::Binary: text += streamed(call.binary_op) + ", "; break;
    case CallKind::Unary: text += streamed(call.unary_op) + ", "; break;
    case CallKind::Concat:
    case CallKind::ConcatList: text += describe_values(call); break;
    default: break;
  }
  for (std::size_t i = 0; i < operand_count(call.kind); ++i) {
    text += (i == 0 ? "" : ", ") + to_string(call.operands[i]);
  }
  switch (call.kind) {
    case CallKind::View: text += ", " + describe_extents(call.extents); break;
    case CallKind::GemmWithOptions:
      text += std::string(", {transpose_left: ") + (call.gemm.transpose_left ? "true" : "false") +
              ", transpose_right: " + (call.gemm.transpose_right ? "true" : "false") + "}";
      break;
    case CallKind::FlashAttentionWithOptions:
      text += std::string(", {causal: ") + (call.attention.causal ? "true" : "false") +
              ", scale: " + describe_scale(call.attention.scale) + "}";
      break;
    case CallKind::Permute:
    case CallKind::Expand: text += ", " + describe_extents(call.extents); break;
    case CallKind::PermuteList:
    case CallKind::ExpandList: text += ", " + braced(describe_extents(call.extents)); break;
    case CallKind::Softmax:
    case CallKind::Concat:
    case CallKind::ConcatList:
    case CallKind::Gather: text += ", " + std::to_string(call.axis); break;
    case CallKind::LayerNorm:
    case CallKind::RmsNorm:
      text += ", {axis: " + std::to_string(call.norm.axis) +
              ", epsilon: " + describe_float_bits(std::bit_cast<std::uint32_t>(call.norm.epsilon)) +
              "}";
      break;
    case CallKind::Reduce:
      text += ", {op: " + streamed(call.reduce.op) +
              ", axes: " + describe_extents(call.reduce.axes) +
              ", keep_dims: " + (call.reduce.keep_dims ? "true" : "false") + "}";
      break;
    case CallKind::Slice:
      text += ", {axis: " + std::to_string(call.slice.axis) +
              ", start: " + std::to_string(call.slice.start) +
              ", stop: " + std::to_string(call.slice.stop) +
              ", step: " + std::to_string(call.slice.step) + "}";
      break;
    default: break;
  }
  return text + ")";
}

}  // namespace graph::model

/*
 * Renders graph input kinds, attention scales and operation kinds as readable text on a stream. An
 * operation kind prints its name first, then OptionsRenderer adds the options in braces, calling
 * back into the scale operator for attention. Nothing is stored between calls; the stream carries
 * all the output.
 */
#include "graph/record_text.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <ios>
#include <ostream>
#include <string_view>
#include <variant>

#include "graph/operation.hpp"
#include "graph/stream_text.hpp"

namespace graph {

namespace {

std::string_view flag(bool value) { return value ? "true" : "false"; }

void write_float(std::ostream& out, float value) {
  // Long enough for the shortest round-trip form of any float, such as
  // -1.17549435e-38.
  std::array<char, 32> text{};
  // Without a precision argument, to_chars gives the shortest digits that read back to the same
  // float, so 0.5f prints as 0.5, whatever precision the stream is set to.
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  out << std::string_view(text.data(), error == std::errc{} ? end : text.data());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, GraphInputKind kind) {
  switch (kind) {
    case GraphInputKind::Host: return out << "Host";
    case GraphInputKind::Parameter: return out << "Parameter";
  }
  // Reached when the value matches no enumerator: a kind holding 7 prints as GraphInputKind(7).
  return out << "GraphInputKind(" << static_cast<unsigned>(kind) << ')';
}

std::ostream& operator<<(std::ostream& out, const AttentionScale& scale) {
  const std::optional<float> value = scale.as_value();
  if (!value) {
    return out << "InverseSqrtQueryWidth";
  }
  // A NaN is written as its bit pattern, since decimal text would not reliably keep its sign and
  // payload: 0x7fc00000 prints as ValueBits(0x7fc00000).
  if (std::isnan(*value)) {
    const std::ios_base::fmtflags flags = out.flags();
    out << "ValueBits(0x" << std::hex << std::nouppercase << std::bit_cast<std::uint32_t>(*value)
        << ')';
    // std::hex stays set on a stream, so without this restore the caller's later integers would
    // print in hexadecimal.
    out.flags(flags);
    return out;
  }
  out << "Value(";
  write_float(out, *value);
  return out << ')';
}

}  // namespace graph

namespace graph::op {

namespace {

struct OptionsRenderer {
  std::ostream& out;

  void operator()(const GemmOptions& o) const {
    out << " { transpose_left: " << flag(o.transpose_left)
        << ", transpose_right: " << flag(o.transpose_right) << " }";
  }
  void operator()(const AddOptions& o) const {
    out << " { broadcasting: ";
    switch (o.broadcasting) {
      case BroadcastMode::Numpy: out << "Numpy"; break;
    }
    out << " }";
  }
  void operator()(const ViewOptions& o) const { out << " { shape: " << o.shape << " }"; }
  void operator()(const AttentionOptions& o) const {
    out << " { causal: " << flag(o.causal) << ", scale: " << o.scale << " }";
  }
  void operator()(const Repeat& o) const {
    out << " { count: " << o.count << ", carried_inputs: " << o.carried_inputs
        << ", invariant_inputs: " << o.invariant_inputs << ", iterated_inputs: [";
    // Empty before the first element only, so two sequences are parted by one comma and an empty
    // list prints as [].
    const char* separator = "";
    for (const ValueSequenceId sequence : o.iterated_inputs) {
      out << separator << sequence;
      separator = ", ";
    }
    // Only the number of operations directly in the body is printed; nested bodies are not walked.
    out << "], body_operations: " << o.body.operations.size() << " }";
  }
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const OpKind& kind) {
  out << name(kind.tag());
  const OptionsRenderer render{out};
  switch (kind.tag()) {
    // The tag names the payload the kind holds, so get_if must be asked for the matching type
    // before its result is dereferenced.
    case OpKind::Tag::Gemm: render(*kind.get_if<GemmOptions>()); break;
    case OpKind::Tag::Gelu: break;
    case OpKind::Tag::Add: render(*kind.get_if<AddOptions>()); break;
    case OpKind::Tag::View: render(*kind.get_if<ViewOptions>()); break;
    case OpKind::Tag::FlashAttention: render(*kind.get_if<AttentionOptions>()); break;
    case OpKind::Tag::Repeat: render(*kind.get_if<Repeat>()); break;
  }
  return out;
}

std::string to_string(const OpKind& kind) { return detail::stream_text(kind); }

}  // namespace graph::op

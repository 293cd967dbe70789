/*
 * Renders single records as text: input kinds, argument roles, attention scales, and operation
 * kinds with their options. An OpKind prints its tag's name, then visit hands its payload to the
 * write_options overload for that type, which appends a braced list or nothing.
 */
#include "graph/text/record_text.hpp"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <variant>

#include "graph/records/operation.hpp"
#include "graph/records/repeat.hpp"
#include "graph/support/float_text.hpp"
#include "graph/support/stream_text.hpp"

namespace graph {

namespace {

// Spelled out so that the text doesn't depend on the stream's boolalpha setting.
std::string_view flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::ostream& operator<<(std::ostream& out, GraphInputKind kind) {
  switch (kind) {
    case GraphInputKind::Host: return out << "Host";
    case GraphInputKind::Parameter: return out << "Parameter";
  }
  // Reached only by a value outside the enumerators. The cast matters: streaming kind itself would
  // call this operator again.
  return out << "GraphInputKind(" << static_cast<unsigned>(kind) << ')';
}

std::ostream& operator<<(std::ostream& out, ArgumentRole role) {
  const Repeat& repeat = role.repeat;
  // Offsets rather than sums, which a hand-made record could overflow.
  std::uint64_t index = role.index;
  // Each subtraction follows a check that index is at least that large, so it can't wrap. With 2
  // carried, 1 invariant and 3 iterated inputs, index 4 becomes 2, then 1, and names
  // iterated_inputs[1]; index 6 becomes 3 and is unassigned.
  if (index < repeat.carried_inputs) {
    return out << "carried";
  }
  index -= repeat.carried_inputs;
  if (index < repeat.invariant_inputs) {
    return out << "invariant";
  }
  index -= repeat.invariant_inputs;
  if (index < repeat.iterated_inputs.size()) {
    return out << "iterated " << repeat.iterated_inputs[index];
  }
  return out << "unassigned";
}

std::ostream& operator<<(std::ostream& out, const AttentionScale& scale) {
  const std::optional<float> value = scale.as_value();
  if (!value) {
    return out << "InverseSqrtQueryWidth";
  }
  // A NaN goes out through write_float_bits, without the "Value(...)" wrapper used for other
  // numbers.
  if (std::isnan(*value)) {
    write_float_bits(out, *value);
    return out;
  }
  out << "Value(";
  write_float(out, *value);
  return out << ')';
}

}  // namespace graph

namespace graph::op {

void write_options(std::ostream& out, const GemmOptions& options) {
  out << " { transpose_left: " << flag(options.transpose_left)
      << ", transpose_right: " << flag(options.transpose_right);
  if (options.result) {
    out << ", result: " << *options.result;
  }
  out << " }";
}

// Writes nothing, but must exist because visit needs an overload for every payload type.
void write_options(std::ostream& /*out*/, const Gelu& /*payload*/) {}

void write_options(std::ostream& out, const AddOptions& options) {
  out << " { broadcasting: ";
  switch (options.broadcasting) {
    case BroadcastMode::Numpy: out << "Numpy"; break;
  }
  out << " }";
}

void write_options(std::ostream& out, const ViewOptions& options) {
  out << " { shape: " << options.shape << " }";
}

void write_options(std::ostream& out, const AttentionOptions& options) {
  out << " { causal: " << flag(options.causal) << ", scale: " << options.scale;
  // From here on a setting appears only when it is on or present, so the shortest form holds just
  // causal and scale.
  if (options.grouped_heads) {
    out << ", grouped_heads: true";
  }
  if (options.bias) {
    out << ", bias: " << *options.bias;
  }
  if (options.mask) {
    out << ", mask: " << *options.mask;
  }
  if (options.window) {
    out << ", window: " << *options.window;
  }
  out << " }";
}

void write_options(std::ostream& out, const Repeat& options) {
  out << " { count: " << options.count << ", carried_inputs: " << options.carried_inputs
      << ", invariant_inputs: " << options.invariant_inputs << ", iterated_inputs: [";
  const char* separator = "";
  for (const ValueSequenceId sequence : options.iterated_inputs) {
    out << separator << sequence;
    separator = ", ";
  }
  // Gives only the number of operations directly in the body; those inside nested repeats aren't
  // added.
  out << "], body_operations: " << options.body.operations.size() << " }";
}

std::ostream& operator<<(std::ostream& out, const OpKind& kind) {
  // The space before the brace belongs to write_options, so a kind without options ends right
  // after its name.
  out << name(kind.tag());
  kind.visit([&](const auto& payload) { write_options(out, payload); });
  return out;
}

std::string to_string(const OpKind& kind) { return detail::stream_text(kind); }

}  // namespace graph::op

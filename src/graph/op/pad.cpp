/*
 * Turns pad options into a payload, derives the padded shape and element type from it, and prints
 * it. The before and after widths travel in one flat list, which the shape rule splits at the
 * input's rank and the printer splits at its midpoint. Building the payload refuses nothing: it
 * only records whether the two lists matched, and the shape rule refuses a mismatch later.
 */
#include "graph/op/pad.hpp"

#include <cstddef>
#include <limits>
#include <ostream>
#include <span>

#include "graph/op/axis_list.hpp"
#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, PadMode mode) {
  switch (mode) {
    case PadMode::Constant: return out << "Constant";
    case PadMode::Reflect: return out << "Reflect";
    case PadMode::Edge: return out << "Edge";
  }
  // The cast makes the value print as a number; the underlying 8-bit type would stream as a
  // character.
  return out << "PadMode(" << static_cast<unsigned>(mode) << ')';
}

}  // namespace graph

namespace graph::op {

Pad pad_payload(const PadOptions& options) {
  Pad payload;
  payload.widths.reserve(options.before.size() + options.after.size());
  for (const std::uint32_t width : options.before) {
    payload.widths.push_back(width);
  }
  for (const std::uint32_t width : options.after) {
    payload.widths.push_back(width);
  }
  payload.mode = options.mode;
  // Joining the lists loses their lengths: 1 before and 3 after widths would otherwise pass for a
  // rank 2 input.
  payload.paired = options.before.size() == options.after.size();
  return payload;
}

Result<void> pad_shape_into(InputShapes inputs, const Pad& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, inputs.size() == 2 ? 2 : 1); !arity) {
    return arity;
  }
  if (!is_known(payload.mode)) {
    return shape_refusal("Pad mode is not a known PadMode");
  }
  if (inputs.size() == 2) {
    if (payload.mode != PadMode::Constant) {
      return shape_refusal("Pad fill value is taken only by Constant mode");
    }
    if (!inputs[1]->dimensions.empty()) {
      return shape_refusal("Pad fill value must be a scalar");
    }
  }
  const Dimensions& input = inputs[0]->dimensions;
  const std::size_t rank = input.size();
  // Must precede the loop, which reads widths[rank + i]. A scalar with two empty lists passes and
  // skips both loops.
  if (!payload.paired || payload.widths.size() != 2 * rank) {
    return shape_refusal("Pad needs one before and one after width per input axis");
  }
  constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = 0; i < rank; ++i) {
    const std::uint32_t before = payload.widths[i];
    const std::uint32_t after = payload.widths[rank + i];
    // An extent of 3 has 2 elements besides the edge, so 2 is the widest reflection. An extent of
    // 0 is refused even with zero widths.
    if (payload.mode == PadMode::Reflect && (before >= input[i] || after >= input[i])) {
      return shape_refusal("Pad reflect widths must be smaller than the extent");
    }
    if (payload.mode == PadMode::Edge && input[i] == 0 && (before > 0 || after > 0)) {
      return shape_refusal("Pad edge needs a non-empty axis");
    }
    // Summed in 64 bits so it cannot wrap; passing here also keeps the 32-bit sum below from
    // wrapping.
    if (std::uint64_t{input[i]} + before + after > largest) {
      return shape_refusal("Pad result extent exceeds 32 bits");
    }
  }
  output.dimensions.resize_for_overwrite(rank);
  for (std::size_t i = 0; i < rank; ++i) {
    output.dimensions[i] = input[i] + payload.widths[i] + payload.widths[rank + i];
  }
  return {};
}

Result<TensorShape> pad_shape(InputShapes inputs, const Pad& payload) {
  return shape_result(pad_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Pad& payload) {
  const std::span<const std::uint32_t> widths(payload.widths.data(), payload.widths.size());
  // The payload holds no rank, so the midpoint stands in for it; with paired lists that is where
  // the after widths begin.
  const std::size_t half = widths.size() / 2;
  out << " { before: ";
  write_axes(out, widths.first(half));
  out << ", after: ";
  write_axes(out, widths.subspan(half));
  out << ", mode: " << payload.mode << " }";
}

Result<ElementType> type_rule(const Pad& /*payload*/, InputTypes types) {
  auto input = input_type(types, 0);
  if (!input) {
    return input;
  }
  if (types.size() > 1 && types[1] != *input) {
    return mismatch("Pad", "input and fill value", *input, types[1]);
  }
  return *input;
}

}  // namespace graph::op

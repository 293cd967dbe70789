#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// What a pad puts in the new elements: a fill value (0, or a given
// rank-0 value), the elements mirrored about the edge (not repeating the
// edge), or the edge element repeated.
enum class PadMode : std::uint8_t { Constant, Reflect, Edge };

// Renders the enumerator's name: Constant, Reflect or Edge; a value outside
// the enumeration as PadMode(9).
std::ostream& operator<<(std::ostream& out, PadMode mode);

// How many elements a pad adds before and after each axis, one width each
// per input axis.
//
//   graph::PadOptions{.before = {0, 1}, .after = {0, 2}, .mode = graph::PadMode::Edge}
struct PadOptions {
  Dimensions before;
  Dimensions after;
  PadMode mode = PadMode::Constant;
  friend bool operator==(const PadOptions&, const PadOptions&) = default;
};

}  // namespace graph

namespace graph::op {

// Whether `mode` is one of PadMode's enumerators.
[[nodiscard]] constexpr bool is_known(PadMode mode) noexcept { return mode <= PadMode::Edge; }

// A pad's widths, the before widths then the after widths. Six are kept
// inline (an input of rank 3), which leaves room for the mode and a flag
// within the size of every kind (op_kind.hpp); a pad of a higher rank
// allocates its widths when the kind is built.
using PadWidths = SmallVector<std::uint32_t, 6>;

// The payload of the Pad kind: the widths, and whether the before and after
// lists were of one length (a pad whose lists differ is refused).
struct Pad {
  static constexpr std::string_view name = "Pad";
  PadWidths widths;
  PadMode mode = PadMode::Constant;
  bool paired = true;
  friend bool operator==(const Pad&, const Pad&) = default;
};

// The payload for `options`: its before and after widths in one list.
[[nodiscard]] Pad pad_payload(const PadOptions& options);

// Pad's shape: each extent plus its before and after widths. The input is
// input 0; a Constant pad may take a fill value as input 1 (otherwise it
// fills with 0). Checks, in order: one or two inputs ("wrong input arity");
// the mode is a PadMode ("Pad mode is not a known PadMode"); a fill value
// only for Constant ("Pad fill value is taken only by Constant mode"), and
// of rank 0 ("Pad fill value must be a scalar"); one before and one after
// width per input axis ("Pad needs one before and one after width per input
// axis"); then along each axis in order, for Reflect both widths below the
// extent ("Pad reflect widths must be smaller than the extent"), for Edge a
// non-empty axis where it pads ("Pad edge needs a non-empty axis"), and a
// result extent within 32 bits ("Pad result extent exceeds 32 bits").
//
// Example: [2, 3] padded by before [0, 1], after [1, 2] gives [3, 6].
[[nodiscard]] Result<TensorShape> pad_shape(InputShapes inputs, const Pad& payload);

// pad_shape, writing the result over `output`, which must not be an input.
// On refusal `output` is unchanged.
[[nodiscard]] Result<void> pad_shape_into(InputShapes inputs, const Pad& payload,
                                          TensorShape& output);

// The rule that a Pad kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Pad& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return pad_shape_into(inputs, payload, output);
}

// Writes " { before: [0, 1], after: [1, 2], mode: Constant }", the text
// that follows the kind's name in a listing.
void write_options(std::ostream& out, const Pad& payload);

// Pad's types: any input; a fill value of the input's type ("Pad input and
// fill value must have one element type, not f32 and f16"). The result has
// the input's type.
[[nodiscard]] Result<ElementType> type_rule(const Pad& payload, InputTypes types);

// The Pad kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Pad> {
  using Payload = Pad;
  static constexpr Operands operands = Operands::any();
  static auto lists(const Pad& payload) noexcept { return std::tie(payload.widths); }
  static Cost cost(const Pad& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op

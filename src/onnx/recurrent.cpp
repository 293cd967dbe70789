// The recurrent layers, RNN, GRU and LSTM, unrolled over their known
// sequence: each step a slice of the input, two products with the weights
// (gemm, the weights transposed), the gates' functions, and the new state;
// the states of every step joined by concat into Y, the last into Y_h (and
// the LSTM's cell into Y_c). Default activations only; clipping, custom
// activations, coupled input and forget gates, sequence lengths that
// differ from the sequence's, and sequences over 4096 steps are refused.

#include <array>
#include <string_view>

#include "onnx/attribute.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::recurrent {
namespace {

// Each step is a few dozen operations: a longer sequence is refused rather
// than unrolled into an unbounded graph.
constexpr std::uint32_t max_steps = 4096;

// The attributes read here, with ONNX's defaults for them (layout from
// opset 14, linear_before_reset GRU's, input_forget LSTM's). hidden_size,
// when given, must be R's last extent.
constexpr Attribute<std::string_view> direction_attribute{"direction", "forward"};
constexpr Attribute<std::int64_t> layout_attribute{"layout", 0};
constexpr Attribute<std::int64_t> linear_before_reset_attribute{"linear_before_reset", 0};
constexpr Attribute<std::int64_t> input_forget_attribute{"input_forget", 0};
constexpr std::string_view hidden_size_attribute = "hidden_size";

// Which of the three layers is being unrolled. It sets how many blocks W and R hold and which
// update rule each step follows in unroll.
enum class Cell : std::uint8_t { Rnn, Gru, Lstm };

// The number of hidden-sized blocks stacked along the second axis of W and R. The candidate's
// block counts too: a GRU has update, reset and candidate, an LSTM input, output, forget and
// candidate, while a plain RNN has just its one product.
constexpr std::size_t gate_count(Cell cell) {
  return cell == Cell::Rnn ? 1 : cell == Cell::Gru ? 3 : 4;
}

// What layer_of has checked and read off the node. Extents are stored by meaning rather than by
// axis, so unroll consults batch_first only where it slices or views a tensor.
struct Layer {
  Cell cell = Cell::Rnn;
  // The leading extent of W and R: 2 when bidirectional, otherwise 1, also for a reversed layer.
  std::uint32_t directions = 1;
  bool reverse = false;  // one direction, walked backwards
  bool batch_first = false;
  bool linear_before_reset = false;
  std::uint32_t steps = 0;
  std::uint32_t batch = 0;
  std::uint32_t input = 0;
  std::uint32_t hidden = 0;
  ElementType type = ElementType::F32;
};

// Reads and checks everything unroll relies on before any operation is built. Unroll indexes
// shapes and slices weights without checking again, so a new assumption there needs its check
// here.
Outcome<Layer> layer_of(const Node& node, Cell cell) {
  // Presence alone is refused, even if the attribute merely spells out its default value.
  for (const std::string_view unsupported :
       {"clip", "activations", "activation_alpha", "activation_beta"}) {
    if (node.attribute(unsupported) != nullptr) {
      return refuse(fill("its attribute '{}' has no equivalent", unsupported));
    }
  }
  auto direction = read(node, direction_attribute);
  auto layout = read(node, layout_attribute);
  auto linear = read(node, linear_before_reset_attribute);
  auto coupled = read(node, input_forget_attribute);
  // The first failure, in the order the attributes were read, is the one passed on.
  if (!direction || !layout || !linear || !coupled) {
    return std::unexpected(!direction ? direction.error()
                           : !layout  ? layout.error()
                           : !linear  ? linear.error()
                                      : coupled.error());
  }
  if (*coupled != 0) {
    return refuse("coupled input and forget gates have no equivalent");
  }
  Layer layer;
  layer.cell = cell;
  layer.batch_first = *layout != 0;
  layer.linear_before_reset = *linear != 0;
  if (*direction == "bidirectional") {
    layer.directions = 2;
  } else if (*direction == "reverse") {
    layer.reverse = true;
  } else if (*direction != "forward") {
    return refuse(fill("direction '{}' is none of forward, reverse and bidirectional", *direction));
  }
  // X, W and R are dereferenced just below, so a missing one has to be refused first.
  for (std::size_t i = 0; i < 3; ++i) {
    if (node.input(i) == nullptr) {
      return refuse(fill("operand {} is missing", i));
    }
  }
  const Value& x = *node.input(0);
  const Value& w = *node.input(1);
  const Value& r = *node.input(2);
  layer.type = x.type;
  const std::size_t g = gate_count(cell);
  // The ranks must be settled before the extents are picked out by position below.
  if (!is_float(x.type) || x.shape.rank() != 3 || r.shape.rank() != 3 || w.shape.rank() != 3 ||
      w.type != x.type || r.type != x.type) {
    return refuse("it takes a float X of rank 3 and W and R of rank 3 of its type");
  }
  const auto& xd = x.shape.dimensions;
  layer.steps = layer.batch_first ? xd[1] : xd[0];
  layer.batch = layer.batch_first ? xd[0] : xd[1];
  layer.input = xd[2];
  layer.hidden = r.shape.dimensions[2];
  if (node.attribute(hidden_size_attribute) != nullptr) {
    auto hidden_size = node.int_attribute(hidden_size_attribute, 0);
    if (!hidden_size) {
      return std::unexpected(hidden_size.error());
    }
    if (*hidden_size != layer.hidden) {
      return refuse(
          fill("its hidden_size {} is not R's last extent {}", *hidden_size, layer.hidden));
    }
  }
  const std::uint64_t gates = std::uint64_t{g} * layer.hidden;
  // For example, a bidirectional LSTM with hidden 8 and input 5 needs W as [2, 32, 5] and R as [2,
  // 32, 8], since its 4 blocks of 8 rows make 32.
  if (w.shape.dimensions !=
          Dimensions{layer.directions, static_cast<std::uint32_t>(gates), layer.input} ||
      r.shape.dimensions !=
          Dimensions{layer.directions, static_cast<std::uint32_t>(gates), layer.hidden}) {
    return refuse(fill("its W {} and R {} are not [directions, {} x hidden, input or hidden]",
                       describe(w.type, w.shape), describe(r.type, r.shape), g));
  }
  // With at least one step, the joins at the end of unroll always have a first state to take.
  if (layer.steps == 0 || layer.batch == 0 || layer.hidden == 0) {
    return refuse("its sequence, batch and hidden extents must be at least 1");
  }
  if (layer.steps > max_steps) {
    return refuse(fill("a sequence of {} steps is more than the {} this importer unrolls",
                       layer.steps, max_steps));
  }
  // The number of steps is fixed while the graph is built, so given lengths must be known now and
  // each must equal the full sequence. An omitted operand means just that and passes.
  if (const Value* lengths = node.input(4); lengths != nullptr) {
    if (!lengths->integers) {
      return refuse("its sequence lengths are not known while the model is read");
    }
    for (const std::int64_t length : *lengths->integers) {
      if (length != layer.steps) {
        return refuse("sequence lengths that differ from the sequence's have no equivalent");
      }
    }
  }
  return layer;
}

// Builds one layer, direction by direction, step by step.
class Unrolled {
 public:
  // Keeps references to both arguments, so the Compose and the Layer must outlive this object; in
  // unroll all three are locals of the same call.
  Unrolled(Compose& c, const Layer& layer) : c_(c), layer_(layer) {}

  // `length` slices of `value` from `start` along `axis`, viewed as `shape`.
  ValueId part(ValueId value, std::uint32_t axis, std::uint32_t start, std::uint32_t length,
               std::span<const std::uint32_t> shape) {
    // The slice keeps the cut axis, and the view then drops it. With length 1, as every caller
    // passes, step 3 of X [S, B, I] is first [1, B, I] and then [B, I]; batch first it is [B, 1,
    // I], with its elements in the same order.
    return c_.view(
        c_.slice(value,
                 SliceOptions{.axis = axis, .start = start, .stop = start + length, .step = 1}),
        shape);
  }

  // Gate k of [batch, gates x hidden] products.
  ValueId gate(ValueId products, std::size_t k) {
    // With hidden 8, gate 2 is columns 16 up to 24.
    const std::uint32_t h = layer_.hidden;
    return c_.slice(products, SliceOptions{.axis = 1,
                                           .start = static_cast<std::uint32_t>(k) * h,
                                           .stop = static_cast<std::uint32_t>(k + 1) * h,
                                           .step = 1});
  }

  ValueId sigmoid(ValueId x) { return c_.unary(UnaryOp::Sigmoid, x); }
  ValueId tanh(ValueId x) { return c_.unary(UnaryOp::Tanh, x); }

  // A [batch, hidden] state of direction d from operand `index` ([D, B, H],
  // or [B, D, H] batch first), or zeros.
  ValueId initial(std::size_t index, std::uint32_t d) {
    // An operand that was left out means a state of zeros, already in the [batch, hidden] shape
    // that the steps use.
    const std::array<std::uint32_t, 2> state{layer_.batch, layer_.hidden};
    if (c_.node().input(index) == nullptr) {
      return c_.literal(0.0, layer_.type, TensorShape(Dimensions{layer_.batch, layer_.hidden}));
    }
    return part(c_.operand(index), layer_.batch_first ? 1 : 0, d, 1, state);
  }

  Compose& c_;
  const Layer& layer_;
};

// Builds the whole layer for all three cells: per direction it cuts out the weights once, then
// chains the steps through `state` (and `memory` for an LSTM), and finally joins the recorded
// states into the outputs that are wanted.
Outcome<> unroll(Node& node, Cell cell) {
  auto checked = layer_of(node, cell);
  if (!checked) {
    return std::unexpected(checked.error());
  }
  // Refers into `checked`, which therefore has to stay alive as long as `u` is used.
  const Layer& layer = *checked;
  const std::size_t g = gate_count(cell);
  const std::uint32_t h = layer.hidden;
  const auto gh = static_cast<std::uint32_t>(g * h);
  Compose c(node);
  Unrolled u(c, layer);
  const ValueId x = c.operand(0);
  const ValueId w = c.operand(1);
  const ValueId r = c.operand(2);
  const bool has_bias = node.input(3) != nullptr;
  const bool has_peepholes = cell == Cell::Lstm && node.input(7) != nullptr;
  const std::uint32_t sequence_axis = layer.batch_first ? 1 : 0;
  // states[t][d]: the state after step t of direction d.
  std::vector<std::vector<ValueId>> states(layer.steps, std::vector<ValueId>(layer.directions));
  std::vector<ValueId> last_h;
  std::vector<ValueId> last_c;
  // A failure in the Compose ends both loops early and leaves entries of `states` unset; the
  // status check after the loops keeps them from being read.
  for (std::uint32_t d = 0; d < layer.directions && !c.failed(); ++d) {
    // The second direction of a bidirectional layer runs backwards, as does the single one of a
    // reversed layer.
    const bool backwards = layer.reverse || d == 1;
    const ValueId w_d = u.part(w, 0, d, 1, std::array<std::uint32_t, 2>{gh, layer.input});
    const ValueId r_d = u.part(r, 0, d, 1, std::array<std::uint32_t, 2>{gh, h});
    std::optional<ValueId> w_bias;
    std::optional<ValueId> r_bias;
    if (has_bias) {
      const ValueId b = c.operand(3);
      // B holds W's biases and then R's in one row per direction. For a GRU with hidden 8, gh is
      // 24, so the row has 48 values: 0 up to 24 go with W, 24 up to 48 with R.
      w_bias = c.view(c.slice(b, SliceOptions{.axis = 0, .start = d, .stop = d + 1, .step = 1}),
                      std::array<std::uint32_t, 1>{2 * gh});
      // Must come before the next line, which overwrites the whole row in w_bias with its first
      // half.
      r_bias = c.slice(*w_bias, SliceOptions{.axis = 0, .start = gh, .stop = 2 * gh, .step = 1});
      w_bias = c.slice(*w_bias, SliceOptions{.axis = 0, .start = 0, .stop = gh, .step = 1});
    }
    std::optional<ValueId> peephole;
    if (has_peepholes) {
      peephole = u.part(c.operand(7), 0, d, 1, std::array<std::uint32_t, 1>{3 * h});
    }
    // Peephole weights lie in the order input, output, forget, so k is 0, 1 or 2. Call it only
    // when has_peepholes holds, as it dereferences `peephole`.
    const auto peep = [&](std::uint32_t k) {
      return c.slice(*peephole,
                     SliceOptions{.axis = 0, .start = k * h, .stop = (k + 1) * h, .step = 1});
    };
    const auto bias_gate = [&](std::optional<ValueId> bias, std::size_t k) {
      return c.slice(*bias, SliceOptions{.axis = 0,
                                         .start = static_cast<std::uint32_t>(k) * h,
                                         .stop = static_cast<std::uint32_t>(k + 1) * h,
                                         .step = 1});
    };
    ValueId state = u.initial(5, d);
    // Outside an LSTM this stays a default ValueId. It is still pushed to last_c, which is read
    // for an LSTM only.
    ValueId memory = cell == Cell::Lstm ? u.initial(6, d) : ValueId{};
    for (std::uint32_t i = 0; i < layer.steps && !c.failed(); ++i) {
      // i counts the steps taken and t is the place in the sequence: walking 4 steps backwards
      // visits t = 3, 2, 1, 0.
      const std::uint32_t t = backwards ? layer.steps - 1 - i : i;
      const ValueId x_t =
          u.part(x, sequence_axis, t, 1, std::array<std::uint32_t, 2>{layer.batch, layer.input});
      const GemmOptions transposed{.transpose_right = true};
      // One product serves all gates: [batch, input] times the transposed [gh, input] gives
      // [batch, gh], from which u.gate cuts each gate's columns.
      ValueId from_x = c.gemm(x_t, w_d, transposed);
      ValueId from_h = c.gemm(state, r_d, transposed);
      if (has_bias) {
        from_x = c.add(from_x, *w_bias);
        from_h = c.add(from_h, *r_bias);
      }
      if (cell == Cell::Rnn) {
        state = u.tanh(c.add(from_x, from_h));
      } else if (cell == Cell::Gru) {
        const ValueId z = u.sigmoid(c.add(u.gate(from_x, 0), u.gate(from_h, 0)));
        const ValueId reset = u.sigmoid(c.add(u.gate(from_x, 1), u.gate(from_h, 1)));
        ValueId candidate;
        // With linear_before_reset the reset gate scales the finished product, bias included, so
        // block 2 of from_h can be reused. Otherwise it scales the state before the product, which
        // therefore has to be computed again with the candidate's rows of R and its bias added
        // separately.
        if (layer.linear_before_reset) {
          candidate = c.add(u.gate(from_x, 2), c.mul(reset, u.gate(from_h, 2)));
        } else {
          const ValueId r_h =
              c.slice(r_d, SliceOptions{.axis = 0, .start = 2 * h, .stop = 3 * h, .step = 1});
          ValueId recurrent = c.gemm(c.mul(reset, state), r_h, transposed);
          if (has_bias) {
            recurrent = c.add(recurrent, bias_gate(r_bias, 2));
          }
          candidate = c.add(u.gate(from_x, 2), recurrent);
        }
        const ValueId hh = u.tanh(candidate);
        const ValueId one = c.literal(1.0, layer.type);
        // z is the share of the old state that is kept. With z = 0.75, a candidate of 0.4 and an
        // old state of 0.8, the new state is 0.25 x 0.4 + 0.75 x 0.8 = 0.7.
        state = c.add(c.mul(c.sub(one, z), hh), c.mul(z, state));
      } else {
        // The blocks come in the order input, output, forget, candidate. The three gates stay
        // without their sigmoid until the peephole terms are added.
        ValueId in = c.add(u.gate(from_x, 0), u.gate(from_h, 0));
        ValueId out = c.add(u.gate(from_x, 1), u.gate(from_h, 1));
        ValueId forget = c.add(u.gate(from_x, 2), u.gate(from_h, 2));
        const ValueId candidate = u.tanh(c.add(u.gate(from_x, 3), u.gate(from_h, 3)));
        // The input and forget gates look at the cell of the previous step, so this must precede
        // the update of `memory`; the output gate looks at the updated cell and is completed after
        // it.
        if (has_peepholes) {
          in = c.add(in, c.mul(peep(0), memory));
          forget = c.add(forget, c.mul(peep(2), memory));
        }
        // With a forget gate of 0.5, an old cell of 2, an input gate of 0.25 and a candidate of
        // 0.8, the new cell is 1 + 0.2 = 1.2.
        memory = c.add(c.mul(u.sigmoid(forget), memory), c.mul(u.sigmoid(in), candidate));
        if (has_peepholes) {
          out = c.add(out, c.mul(peep(1), memory));
        }
        state = c.mul(u.sigmoid(out), u.tanh(memory));
      }
      // Stored by place in the sequence, not by order of computation, so both directions line up
      // in Y.
      states[t][d] = state;
    }
    // The state after the last step taken, which for a backwards direction is the one at t = 0,
    // not the one at the end of the sequence.
    last_h.push_back(state);
    last_c.push_back(memory);
  }
  if (auto status = c.status(); !status) {
    return status;
  }
  const std::uint32_t b = layer.batch;
  // Y: [S, D, B, H], or [B, S, D, H] batch first.
  if (node.wants_output(0)) {
    std::vector<ValueId> steps;
    for (std::uint32_t t = 0; t < layer.steps; ++t) {
      std::vector<ValueId> each;
      for (const ValueId s : states[t]) {
        each.push_back(layer.batch_first ? c.view(s, std::array<std::uint32_t, 4>{b, 1, 1, h})
                                         : c.view(s, std::array<std::uint32_t, 4>{1, 1, b, h}));
      }
      // Each state was viewed with extents of 1 for sequence and direction. Joining along the
      // direction axis gives [1, D, B, H], or [B, 1, D, H] batch first, and the steps are then
      // joined along sequence_axis.
      steps.push_back(each.size() == 1 ? each.front() : c.concat(each, layer.batch_first ? 2 : 1));
    }
    const ValueId y = steps.size() == 1 ? steps.front() : c.concat(steps, sequence_axis);
    if (auto defined = c.result(0, y); !defined) {
      return defined;
    }
  }
  // Y_h and Y_c: [D, B, H], or [B, D, H] batch first.
  const auto last = [&](const std::vector<ValueId>& values) {
    // One entry per direction, each given a direction axis of extent 1 to be joined along; a
    // single direction needs no concat.
    std::vector<ValueId> each;
    for (const ValueId s : values) {
      each.push_back(layer.batch_first ? c.view(s, std::array<std::uint32_t, 3>{b, 1, h})
                                       : c.view(s, std::array<std::uint32_t, 3>{1, b, h}));
    }
    return each.size() == 1 ? each.front() : c.concat(each, layer.batch_first ? 1 : 0);
  };
  if (node.wants_output(1)) {
    if (auto defined = c.result(1, last(last_h)); !defined) {
      return defined;
    }
  }
  if (cell == Cell::Lstm && node.wants_output(2)) {
    if (auto defined = c.result(2, last(last_c)); !defined) {
      return defined;
    }
  }
  return {};
}

}  // namespace

Outcome<> rnn(Node& node) { return unroll(node, Cell::Rnn); }
Outcome<> gru(Node& node) { return unroll(node, Cell::Gru); }
Outcome<> lstm(Node& node) { return unroll(node, Cell::Lstm); }

}  // namespace graph::onnx::detail::recurrent

// CallGenerator's calls of the operation kinds of real models. Each builds
// on a value already in the graph, so that most calls pass the operand
// look-up, and draws its axes, bounds, weights and targets so that every
// check of the kind's rule both passes and fails in a fair share of calls.

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "model/call_generator.hpp"
#include "model/hostile_values.hpp"

namespace graph::model {

namespace {

// Serves both as the largest extent and as an axis far past the end of a real shape. Code that
// adds 1 to it must go through above() or widen to 64 bits first, since the sum wraps to 0 in 32
// bits.
constexpr std::uint32_t u32_max = std::numeric_limits<std::uint32_t>::max();

// The longest list that a braced-list call is given: what a caller writes
// out by hand.
constexpr std::size_t braced_limit = 8;

// An item listed more than once in `items` is drawn that much more often, which is how the callers
// below weight their choices. N must not be 0, as there would be nothing to draw.
template <class T, std::size_t N>
T pick_from(SplitMix64& random, const std::array<T, N>& items) {
  return items[random.below(N)];
}

// One more than `extent`, or the extent itself at the top.
std::uint32_t above(std::uint32_t extent) { return extent < u32_max ? extent + 1 : extent; }

}  // namespace

// The tests run in sequence, each with a fresh draw, so a percentage applies to what the tests
// above it let through: further kinds take 20% of calls, typed kinds 30% of the other 80%, that is
// 24%. About 38% of calls reach the table at the end, so its 7 for permute is near 2.7% overall.
// Raising an early percentage thins out everything below it.
BuilderCall CallGenerator::random_new_kind(const ReferenceModel& model) {
  if (random_.percent(20)) {
    return random_further_kind(model);
  }
  if (random_.percent(30)) {
    return random_typed_kind(model);
  }
  if (random_.percent(6)) {
    return random_element_index(model, CallKind::GatherElements);
  }
  if (random_.percent(6)) {
    return random_element_index(model, CallKind::ScatterAdd);
  }
  if (random_.percent(5)) {
    return random_index_add(model);
  }
  // Often enough that each of its seven calls reaches the identifier limit
  // now and then.
  if (random_.percent(16)) {
    return random_windowed_kind(model);
  }
  // The kinds with several results, which the drawn operations reach too
  // seldom among so many kinds to run out of identifiers now and then.
  if (random_.percent(3)) {
    return blind_call(model, random_.percent(50) ? CallKind::TopK : CallKind::Split);
  }
  // One draw against cumulative bounds: a row's share is its bound less the one before, so concat
  // with 77 after 61 gets 16 in 100. The bounds must keep rising, or a row becomes unreachable;
  // the last return takes what is left, 10 in 100.
  const std::uint64_t pick = random_.below(100);
  if (pick < 7) return random_permute(model, random_.percent(35));
  if (pick < 17) {
    // Binary, which carries its operation as a field, stands twice in the list and so gets two
    // draws in five; Sub, Mul and Div get one each.
    constexpr std::array binaries = {CallKind::Binary, CallKind::Binary, CallKind::Sub,
                                     CallKind::Mul, CallKind::Div};
    return random_binary(model, pick_from(random_, binaries));
  }
  if (pick < 18) return blind_call(model, CallKind::Unary);
  if (pick < 21) return blind_call(model, CallKind::UnaryWithOptions);
  if (pick < 27) return random_softmax(model);
  if (pick < 36) return random_norm(model, CallKind::LayerNorm);
  if (pick < 43) return random_norm(model, CallKind::RmsNorm);
  if (pick < 51) return random_reduce(model);
  if (pick < 61) return random_slice(model);
  if (pick < 77) return random_concat(model, random_.percent(40));
  if (pick < 84) return random_gather(model);
  if (pick < 90) return random_extended_attention(model);
  return random_expand(model, random_.percent(35));
}

// The values outside run from Count to 255, so with four known operations the cast yields 4 to
// 255. They lie outside the enumeration only if `known` covers the enumerators 0 to Count - 1, and
// Count must stay below 256 for the range to hold anything.
template <class Enum, std::size_t Count>
Enum CallGenerator::op_from(const std::array<Enum, Count>& known) {
  if (random_.percent(3)) {
    return static_cast<Enum>(Count + random_.below(256 - Count));
  }
  return pick_from(random_, known);
}

// For a rank of 3, 72% of draws give 0 to 2, 12% give 3, 4% give 4, 6% give u32_max and the rest
// any 32-bit value. A scalar has no valid axis, so with rank 0 even the first branch's 0 is out of
// range. Callers must compare the result with the rank before they index a shape with it.
std::uint32_t CallGenerator::axis_for(std::size_t rank) {
  const auto size = static_cast<std::uint32_t>(rank);
  const std::uint64_t pick = random_.below(100);
  if (pick < 72) return size > 0 ? static_cast<std::uint32_t>(random_.below(size)) : 0;
  if (pick < 84) return size;  // one past the last axis
  if (pick < 88) return above(size);
  if (pick < 94) return u32_max;
  return random_.u32();
}

// A Fisher-Yates shuffle from the back: position i - 1 swaps with one of the first i positions,
// itself included, so every order can come up. Ranks 0 and 1 take no draw from the random stream.
Extents CallGenerator::shuffled_axes(std::size_t rank) {
  Extents axes(rank);
  for (std::size_t i = 0; i < rank; ++i) {
    axes[i] = static_cast<std::uint32_t>(i);
  }
  for (std::size_t i = rank; i > 1; --i) {
    std::swap(axes[i - 1], axes[random_.below(i)]);
  }
  return axes;
}

// Of 100 draws, 40 give the default, 25 a positive normal, 30 a listed hostile value and 5 any bit
// pattern, which may be negative, infinite or NaN.
float CallGenerator::epsilon() {
  const std::uint64_t pick = random_.below(100);
  if (pick < 40) return NormOptions{}.epsilon;
  if (pick < 65) {
    // A positive normal float: exponent 1 to 254, any fraction.
    const auto exponent = static_cast<std::uint32_t>(1 + random_.below(254));
    // Exponent 0 would mean zero or a subnormal and 255 infinity or NaN, so leaving both out keeps
    // the result normal. Exponent 127 with fraction 0, for example, is 1.0. The sign bit stays
    // clear because the exponent fills bits 23 to 30 and the mask keeps the random bits below
    // them.
    return std::bit_cast<float>((exponent << 23U) | (random_.u32() & 0x7FFFFFU));
  }
  if (pick < 95) {
    return std::bit_cast<float>(hostile_scale_bits()[random_.below(hostile_scale_bits().size())]);
  }
  return std::bit_cast<float>(random_.u32());
}

// Starts from a true permutation of the operand's axes and spoils it in 35% of calls, one way at a
// time, so that a refusal can be traced to a single check.
BuilderCall CallGenerator::random_permute(const ReferenceModel& model, bool braced) {
  BuilderCall call = operation_call(braced ? CallKind::PermuteList : CallKind::Permute, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  // An operand that the model has no shape for still gets a list, for an invented rank of 0 to 4,
  // so the unknown id meets axis lists of varied length.
  const std::size_t rank = input != nullptr ? input->size() : random_.below(5);
  Extents axes = shuffled_axes(rank);
  if (random_.percent(35)) {
    switch (random_.below(5)) {
      case 0:  // an axis named twice
        if (rank >= 2) {
          axes[random_.below(rank)] = axes[random_.below(rank)];
        } else {
          // A scalar or a vector has no second axis to repeat, so the list grows by a 0 instead:
          // {0} becomes {0, 0}, and the scalar's {} becomes {0}.
          axes.push_back(0);
        }
        break;
      case 1:  // one axis left out
        if (!axes.empty()) {
          axes.erase(axes.begin() + static_cast<std::ptrdiff_t>(random_.below(axes.size())));
        } else {
          axes.push_back(0);
        }
        break;
      case 2:  // one axis too many
        // The added axis is the rank itself, so the list would be a valid permutation for an input
        // with one more axis: for rank 3, {2, 0, 1} may become {2, 3, 0, 1}. Both its length and
        // its range are wrong for this input.
        axes.insert(axes.begin() + static_cast<std::ptrdiff_t>(random_.below(axes.size() + 1)),
                    static_cast<std::uint32_t>(rank));
        break;
      case 3:  // an axis out of range in place of a valid one
        if (!axes.empty()) {
          axes[random_.below(axes.size())] =
              random_.percent(50) ? static_cast<std::uint32_t>(rank) : u32_max;
        } else {
          axes.push_back(u32_max);
        }
        break;
      // An empty list leaves out every axis, but for a scalar it is the right permutation, so this
      // case does not spoil a rank of 0.
      default: axes.clear();
    }
  }
  // The axes stay as they are and the call switches to the kind without a braced list, so inputs
  // of more than eight axes are still permuted.
  if (braced && axes.size() > braced_limit) {
    call.kind = CallKind::Permute;
  }
  call.extents = std::move(axes);
  return call;
}

// Keeps one operand that the graph already holds and plans a single new input to broadcast with
// it. The blind call covers the operands that have no shape to work from, and 30% of the others.
BuilderCall CallGenerator::random_binary(const ReferenceModel& model, CallKind kind) {
  const ValueId known = operand(model);
  const Extents* left = model.shape_of(known.number);
  if (left == nullptr || random_.percent(30)) {
    return blind_call(model, kind);
  }
  Planned binary{operation_call(kind, {})};
  if (kind == CallKind::Binary) {
    binary.call.binary_op = op_from(binary_ops);
  }
  // The known value goes on either side, so broadcasting is tried in both directions. With mine =
  // 1 the known id is operand 1 and slot 0 holds 0, which means that operand 0 becomes the first
  // planned input.
  const std::size_t mine = random_.below(2);
  binary.call.operands[mine] = known;
  binary.slots[1 - mine] = 0;
  return plan(model, {broadcast_partner(*left)}, types_like(model, known, 1), std::move(binary));
}

BuilderCall CallGenerator::random_softmax(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Softmax, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  // With no shape to go by, the axis is drawn for an invented rank of 0 to 4, so the unknown
  // operand does not come with one fixed axis.
  call.axis = axis_for(input != nullptr ? input->size() : random_.below(5));
  return call;
}

// Plans the weight, and for layer norm the bias, as new inputs whose shape follows from the drawn
// axis, then spoils each of them on its own in 12% of cases.
BuilderCall CallGenerator::random_norm(const ReferenceModel& model, CallKind kind) {
  const ValueId known = operand(model);
  const Extents* x = model.shape_of(known.number);
  if (x == nullptr || random_.percent(15)) {
    return blind_call(model, kind);
  }
  // Layer norm takes a weight and a bias, RMS norm a weight alone.
  const bool with_bias = kind == CallKind::LayerNorm;
  // The slots give operand 1 to planned input 0 and, with a bias, operand 2 to planned input 1.
  // This order must match that of `weights` below.
  Planned norm{operation_call(kind, {}), {-1, 0, with_bias ? 1 : -1}};
  norm.call.operands[0] = known;
  norm.call.norm = NormOptions{axis_for(x->size()), epsilon()};
  // The normalized shape x[axis:]; for an axis out of range, the last axis
  // or nothing, which would be right for a smaller axis.
  const std::size_t from = norm.call.norm.axis < x->size()
                               ? norm.call.norm.axis
                               : x->size() - std::min<std::size_t>(x->size(), random_.below(2));
  // For x = {2, 3, 4} and axis 1 this is {3, 4}. For axis 3, `from` is 3 or 2 and the shape {} or
  // {4}, so the weight looks plausible and the axis is what is wrong. A scalar x gives 0 for
  // `from` and an empty shape.
  const Extents normalized(x->begin() + static_cast<std::ptrdiff_t>(from), x->end());
  std::vector<Extents> weights(with_bias ? 2 : 1, normalized);
  for (Extents& weight : weights) {
    if (!random_.percent(12)) {
      continue;
    }
    switch (random_.below(3)) {
      case 0: mutate(weight); break;
      case 1:  // one axis too many or too few
        // An empty shape has no axis to drop, so it gets one in front. A leading 1 leaves the
        // element count as it was, so that such a weight differs in rank alone.
        if (!weight.empty() && random_.percent(50)) {
          weight.erase(weight.begin());
        } else {
          weight.insert(weight.begin(), random_.percent(50) ? 1U : small_extent());
        }
        break;
      default: weight = broadcast_partner(weight);
    }
  }
  // The types are made before the call to plan because the order in which arguments are evaluated
  // is unspecified: weights.size() could otherwise be read after `weights` had been moved from.
  // The other methods that build a list of inputs take the same care.
  std::vector<ElementType> types = types_like(model, known, weights.size());
  return plan(model, std::move(weights), std::move(types), std::move(norm));
}

BuilderCall CallGenerator::random_reduce(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Reduce, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  const std::size_t rank = input != nullptr ? input->size() : random_.below(5);
  call.reduce.op = op_from(reduce_ops);
  call.reduce.keep_dims = random_.percent(50);
  Extents axes = shuffled_axes(rank);
  if (!axes.empty()) {
    // Keeps a random non-empty front part of the shuffled axes, so the subset and its order both
    // vary: for rank 3, {2, 0, 1} may be cut to {2, 0}. An empty list comes from a scalar or from
    // the first case below.
    axes.resize(1 + random_.below(axes.size()));
  }
  if (random_.percent(30)) {
    switch (random_.below(3)) {
      case 0: axes.clear(); break;
      case 1:  // an axis named twice
        // A scalar's list has nothing to repeat and stays empty.
        if (!axes.empty()) {
          axes.insert(axes.begin() + static_cast<std::ptrdiff_t>(random_.below(axes.size() + 1)),
                      axes[random_.below(axes.size())]);
        }
        break;
      default:  // an axis out of range
        // The bad axis goes in at a random place, so a check that stops early, or looks at one end
        // of the list, would be caught. The rank itself is the nearest value out of range, u32_max
        // the farthest.
        axes.insert(axes.begin() + static_cast<std::ptrdiff_t>(random_.below(axes.size() + 1)),
                    random_.percent(70) ? static_cast<std::uint32_t>(rank) : u32_max);
    }
  }
  call.reduce.axes = AxisList(std::span<const std::uint32_t>(axes));
  return call;
}

// Draws axis, stop, start and step in that order, since each range rests on the one before: stop
// on the extent, start on stop, and the step on the length between them.
BuilderCall CallGenerator::random_slice(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Slice, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  SliceOptions& options = call.slice;
  options.axis = axis_for(input != nullptr ? input->size() : random_.below(5));
  // An axis out of range has no extent to read, so a small one is invented and the bounds still
  // look sensible; the guard also keeps the index inside the shape.
  const std::uint32_t extent =
      input != nullptr && options.axis < input->size() ? (*input)[options.axis] : small_extent();
  const std::uint64_t stop_pick = random_.below(100);
  if (stop_pick < 45) {
    // The sum is taken in 64 bits because extent + 1 would wrap to 0 for an extent of u32_max.
    // Both ends can come up: an extent of 5 gives stops from 0 to 5.
    options.stop = static_cast<std::uint32_t>(random_.below(std::uint64_t{extent} + 1));
  } else if (stop_pick < 68) {
    options.stop = extent;
  } else if (stop_pick < 80) {
    options.stop = above(extent);  // just past the end
  } else if (stop_pick < 88) {
    options.stop = 0;
  } else if (stop_pick < 95) {
    options.stop = hostile_extents()[random_.below(hostile_extents().size())];
  } else {
    options.stop = random_.u32();
  }
  const std::uint64_t start_pick = random_.below(100);
  if (start_pick < 45) {
    // Anywhere from 0 to stop, both included, so the range is valid and may be empty. The sum is
    // widened for the same reason as for stop.
    options.start = static_cast<std::uint32_t>(random_.below(std::uint64_t{options.stop} + 1));
  } else if (start_pick < 62) {
    options.start = 0;
  } else if (start_pick < 78) {
    options.start = options.stop;  // an empty range
  } else if (start_pick < 90) {
    options.start = above(options.stop);  // past the stop
  } else {
    options.start = random_.u32();
  }
  const std::uint64_t step_pick = random_.below(100);
  if (step_pick < 35) {
    options.step = 1;
  } else if (step_pick < 63) {
    options.step = 2 + static_cast<std::uint32_t>(random_.below(8));
  } else if (step_pick < 75) {
    options.step = 0;
  } else if (step_pick < 87) {
    // About the length of the range, so one or two elements: the rounding
    // up at its edge.
    const std::uint32_t length = options.stop - std::min(options.start, options.stop);
    // Tries length - 1, length and length + 1. For a range of 5, a step of 4 takes two elements,
    // at offsets 0 and 4, while 5 and 6 take one. Cutting start to stop in the line above makes
    // the length 0 when start lies past stop, where a plain difference would wrap.
    options.step = std::max(length + static_cast<std::uint32_t>(random_.below(3)) - 1, 1U);
  } else if (step_pick < 94) {
    options.step = u32_max;
  } else {
    options.step = random_.u32();
  }
  return call;
}

BuilderCall CallGenerator::random_concat(const ReferenceModel& model, bool braced) {
  const CallKind kind = braced ? CallKind::ConcatList : CallKind::Concat;
  // One count in twenty is 0, five are 1, six are 2 and four each are 3 and 4. No count exceeds
  // braced_limit, so the braced form needs no fallback here.
  constexpr std::array<std::size_t, 20> counts = {0, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
  const std::size_t count = pick_from(random_, counts);
  const ValueId known = operand(model);
  const Extents* x = model.shape_of(known.number);
  // Without a shape to copy, or with no values at all, the call takes operands from the graph as
  // they come, the known one first. Their shapes need not fit together.
  if (x == nullptr || count == 0 || random_.percent(10)) {
    BuilderCall call = operation_call(kind, {});
    for (std::size_t i = 0; i < count; ++i) {
      call.values.push_back(i == 0 ? known : operand(model));
    }
    call.axis = axis_for(x != nullptr ? x->size() : random_.below(5));
    return call;
  }
  Planned concat{operation_call(kind, {})};
  concat.call.axis = axis_for(x->size());
  const std::size_t axis = concat.call.axis;
  // With an axis out of range the inputs stay exact copies of x, so the axis is the fault that
  // remains unless a later step spoils a shape too.
  const bool on_axis = axis < x->size();
  // Where x goes among the values; the others are new inputs shaped like x
  // along every other axis, or x itself again.
  const std::size_t mine = random_.below(count);
  std::vector<Extents> inputs;
  for (std::size_t i = 0; i < count; ++i) {
    // The value list and the slot list must grow together: -1 leaves the id given here in place,
    // and a slot k marks an empty place to be filled with the k-th planned input. At least the
    // entry at `mine` is x, so the list has one real id from the start.
    if (i == mine || random_.percent(8)) {
      concat.call.values.push_back(known);
      concat.value_slots.push_back(-1);
      continue;
    }
    Extents other = *x;
    if (on_axis) {
      other[axis] = small_extent();
    }
    concat.call.values.emplace_back();
    // The slot is the input's index, so it must be read before the push below makes the list
    // longer.
    concat.value_slots.push_back(static_cast<int>(inputs.size()));
    inputs.push_back(std::move(other));
  }
  if (on_axis && !inputs.empty() && random_.percent(20)) {
    // Extents along the axis that sum to about 2^32: just fitting, or not.
    constexpr std::array<std::uint64_t, 6> totals = {
        std::uint64_t{u32_max},     std::uint64_t{u32_max} + 1, std::uint64_t{u32_max} - 1,
        std::uint64_t{u32_max} + 2, std::uint64_t{u32_max} * 2, std::uint64_t{1} << 31U};
    std::uint64_t known_part = 0;
    // x may stand in the list more than once, and each time adds its extent to the sum; the new
    // inputs have to share what is left of the total.
    for (const int slot : concat.value_slots) {
      known_part += slot < 0 ? (*x)[axis] : 0;
    }
    const std::uint64_t total = pick_from(random_, totals);
    std::uint64_t remaining = total > known_part ? total - known_part : 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::uint64_t share =
          i + 1 == inputs.size() ? remaining
                                 : random_.below(std::min<std::uint64_t>(remaining, u32_max) + 1);
      // Each input but the last draws a share and the last takes the rest. If x gives 10 of a
      // total of 2^32 and the first of two inputs draws 1000, the second gets 4294966286 and the
      // sum is one past u32_max. A share is cut to what an extent can hold, so a single input may
      // fall short of a total of twice u32_max.
      inputs[i][axis] = static_cast<std::uint32_t>(std::min<std::uint64_t>(share, u32_max));
      remaining -= std::min<std::uint64_t>(share, u32_max);
    }
  }
  for (Extents& other : inputs) {
    if (!random_.percent(10)) {
      continue;
    }
    if (random_.percent(50) && other.size() > 1) {
      // A clash off the concatenation axis.
      std::size_t at = random_.below(other.size());
      // Extents along the concatenation axis may differ, so a change there would be no clash; the
      // next axis is spoilt instead, wrapping to the first. There is another one to move to
      // because the rank is at least 2 here.
      if (at == axis) {
        at = (at + 1) % other.size();
      }
      other[at] = random_.percent(50) ? above(other[at]) : small_extent();
    } else if (random_.percent(50) && !other.empty()) {
      other.erase(other.begin());  // a rank that differs
    } else {
      other.insert(other.begin(), 1U);
    }
  }
  std::vector<ElementType> types = types_like(model, known, inputs.size());
  return plan(model, std::move(inputs), std::move(types), std::move(concat));
}

// In 60% of calls the indices are a value from the graph, whatever its type and shape; in the rest
// they are a new input. An unknown table takes both paths, so its id is also tried beside indices
// that would be valid.
BuilderCall CallGenerator::random_gather(const ReferenceModel& model) {
  const ValueId known = operand(model);
  const Extents* table = model.shape_of(known.number);
  Planned gather{operation_call(CallKind::Gather, {})};
  gather.call.operands[0] = known;
  gather.call.axis = axis_for(table != nullptr ? table->size() : random_.below(5));
  if (random_.percent(60)) {
    gather.call.operands[1] = operand(model);
    return gather.call;
  }
  // Indices of a small shape, a scalar included.
  Extents indices(random_.below(4));
  for (std::uint32_t& extent : indices) {
    extent = small_extent();
  }
  // Operand 1 becomes the planned input; operand 0 keeps the table's id set above.
  gather.slots[1] = 0;
  return plan(model, {std::move(indices)}, {index_type()}, std::move(gather));
}

// Plans all operands as new inputs, since a value taken from the graph would rarely have the four
// axes that the others must match. They go through call.values in a fixed order: query, key,
// value, then the bias and the mask if present.
BuilderCall CallGenerator::random_extended_attention(const ReferenceModel& model) {
  Planned attention{operation_call(CallKind::FlashAttentionExtended, {})};
  AttentionOptions& options = attention.call.attention;
  options = attention_options();
  options.grouped_heads = random_.percent(50);
  if (random_.percent(60)) {
    // The id set here is a marker that the option is present. The operand's shape and type are
    // added further down where the marker is tested, in the same order, bias before mask.
    options.bias = ValueId{};
  }
  if (random_.percent(60)) {
    options.mask = ValueId{};
  }
  if (random_.percent(50)) {
    options.window = random_.percent(10) ? 0 : static_cast<std::uint32_t>(1 + random_.below(8));
  }
  // [batch, heads, rows, width] for the query; the key and the value have
  // heads / group of its heads when they are grouped.
  const std::uint32_t heads = static_cast<std::uint32_t>(1 + random_.below(3));
  const std::uint32_t group =
      options.grouped_heads ? static_cast<std::uint32_t>(1 + random_.below(4)) : 1;
  const std::uint32_t batch = small_extent();
  const std::uint32_t rows = small_extent();
  const std::uint32_t key_rows = small_extent();
  const std::uint32_t width = small_extent();
  // With heads = 2 and group = 3 the query has 6 heads and the key 2, so three query heads share
  // each key head. A key with batch 1 and a value with 1 head try broadcasting, and the value's
  // own width is free.
  Extents query{batch, heads * group, rows, width};
  Extents key{random_.percent(30) ? 1 : batch, heads, key_rows, width};
  Extents value{batch, random_.percent(20) ? 1 : heads, key_rows, small_extent()};
  if (random_.percent(8)) {
    ++query[1];  // heads that do not divide, or clash
  }
  if (random_.percent(10)) {
    query.erase(query.begin(), query.begin() + 2);  // rank two
  }
  // The scores' trailing axes, some of them 1, now and then one spoilt.
  const Extents scores{batch, heads * group, rows, key_rows};
  const auto score_operand = [&] {
    // Takes 0 to 4 trailing axes of the scores, so from scores {2, 6, 5, 7} it may take {5, 7},
    // and with a 1 put in, {1, 7}. No axes at all gives a scalar.
    Extents operand(scores.end() - static_cast<std::ptrdiff_t>(random_.below(5)), scores.end());
    for (std::uint32_t& extent : operand) {
      if (random_.percent(30)) {
        extent = 1;
      }
    }
    if (!operand.empty() && random_.percent(8)) {
      ++operand.back();
    }
    return operand;
  };
  std::vector<Extents> inputs{std::move(query), std::move(key), std::move(value)};
  constexpr std::array floats = {ElementType::F32, ElementType::BF16, ElementType::F16};
  const ElementType type = pick_from(random_, floats);
  // Query, key and value share one floating-point type, except that 5% of keys get a type of their
  // own. The bias mostly follows that type, and the mask is mostly bool.
  std::vector<ElementType> types(3, type);
  if (random_.percent(5)) {
    types[1] = element_type(false);
  }
  if (options.bias) {
    inputs.push_back(score_operand());
    types.push_back(random_.percent(6) ? element_type(false) : type);
  }
  if (options.mask) {
    inputs.push_back(score_operand());
    types.push_back(random_.percent(6) ? element_type(false) : ElementType::Bool);
  }
  // Unlike the kinds with fixed operands, all values start as empty places, each filled by the
  // planned input of the same index. The slots must be set before `inputs` is moved into the plan.
  attention.call.values.resize(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    attention.value_slots.push_back(static_cast<int>(i));
  }
  return plan(model, std::move(inputs), std::move(types), std::move(attention));
}

// Serves both kinds: operand 0 is the known value and operand 1 the indices, while ScatterAdd adds
// its updates as operand 2. With no shape to work from, and in 20% of other calls, the operands
// after the first are values from the graph.
BuilderCall CallGenerator::random_element_index(const ReferenceModel& model, CallKind kind) {
  const ValueId known = operand(model);
  const Extents* input = model.shape_of(known.number);
  Planned planned{operation_call(kind, {})};
  planned.call.operands[0] = known;
  const std::size_t rank = input != nullptr ? input->size() : random_.below(4);
  planned.call.axis = axis_for(rank);
  if (input == nullptr || random_.percent(20)) {
    planned.call.operands[1] = operand(model);
    planned.call.operands[2] = operand(model);
    return planned.call;
  }
  // Off the axis each extent at most the input's, along it any small one.
  Extents indices = *input;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i == planned.call.axis) {
      indices[i] = small_extent();
    } else if (random_.percent(50)) {
      // Draws 0 up to the input's extent, both included, with the sum in 64 bits so that an extent
      // of u32_max does not wrap. An input of {4, 3} with axis 1 may thus get indices of {2, 6}: 2
      // fits within 4, and the 6 along the axis is free.
      indices[i] = static_cast<std::uint32_t>(random_.below(std::uint64_t{indices[i]} + 1));
    }
  }
  if (!indices.empty() && random_.percent(8)) {
    std::uint32_t& spoilt = indices[random_.below(indices.size())];
    spoilt = above(spoilt);  // may no longer fit
  }
  if (random_.percent(4)) {
    indices.push_back(1);  // a rank that differs
  }
  planned.slots[1] = 0;
  // Gather has no updates and is done here; what follows is for ScatterAdd.
  if (kind != CallKind::ScatterAdd) {
    return plan(model, {std::move(indices)}, {index_type()}, std::move(planned));
  }
  // The updates: the indices' shape, now and then not quite, mostly of the
  // input's type.
  Extents updates = indices;
  if (random_.percent(8)) {
    if (updates.empty() || random_.percent(30)) {
      updates.push_back(1);
    } else {
      updates.back() = above(updates.back());
    }
  }
  planned.slots[2] = 1;
  const ElementType type = type_like(model.type_of(known.number));
  return plan(model, {std::move(indices), std::move(updates)}, {index_type(), type},
              std::move(planned));
}

BuilderCall CallGenerator::random_index_add(const ReferenceModel& model) {
  const ValueId known = operand(model);
  const Extents* input = model.shape_of(known.number);
  Planned planned{operation_call(CallKind::IndexAdd, {})};
  planned.call.operands[0] = known;
  planned.call.axis = axis_for(input != nullptr ? input->size() : random_.below(4));
  // An axis out of range has to leave here too, because the source below is made by writing to the
  // extent at that axis.
  if (input == nullptr || planned.call.axis >= input->size() || random_.percent(15)) {
    planned.call.operands[1] = operand(model);
    planned.call.operands[2] = operand(model);
    return planned.call;
  }
  // An index of a few entries, now and then of rank 0 or 2; the source the
  // input with that many along the axis, now and then one off.
  const std::uint32_t length = small_extent();
  Extents index{length};
  if (random_.percent(5)) {
    // An index of rank 2 with a trailing 1 holds as many entries as the vector, so its rank is
    // what differs from a fitting one.
    index = random_.percent(50) ? Extents{} : Extents{length, 1};
  }
  Extents source = *input;
  source[planned.call.axis] = length;
  if (random_.percent(8)) {
    // The rank is at least 1 here, since the axis was found to be inside it. The spoilt extent may
    // be the one along the axis, which then no longer matches the length of the index.
    std::uint32_t& spoilt = source[random_.below(source.size())];
    spoilt = above(spoilt);
  }
  planned.slots[1] = 0;
  planned.slots[2] = 1;
  const ElementType type = type_like(model.type_of(known.number));
  return plan(model, {std::move(index), std::move(source)}, {index_type(), type},
              std::move(planned));
}

BuilderCall CallGenerator::random_expand(const ReferenceModel& model, bool braced) {
  BuilderCall call = operation_call(braced ? CallKind::ExpandList : CallKind::Expand, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  if (input == nullptr || random_.percent(10)) {
    call.extents = input != nullptr && random_.percent(50) ? broadcast_partner(*input) : shape();
  } else {
    // A broadcast of the input: each 1 stretched (to 0 too), new axes in
    // front, at times many of them.
    Extents target = *input;
    for (std::uint32_t& extent : target) {
      if (extent == 1 && random_.percent(60)) {
        extent = small_extent();
      }
    }
    // Mostly 0 to 3 new axes, but 3% of calls add 20 to 59, which tries results of high rank from
    // ordinary inputs.
    const std::size_t leading = random_.percent(3)
                                    ? 20 + random_.below(40)
                                    : (random_.percent(50) ? 0 : 1 + random_.below(3));
    for (std::size_t i = 0; i < leading; ++i) {
      target.insert(target.begin(), small_extent());
    }
    if (random_.percent(35)) {
      switch (random_.below(3)) {
        case 0:  // an input extent other than 1 not kept: 0 against 1, 3 against 4 or 1
          if (!input->empty()) {
            const std::size_t axis = random_.below(input->size());
            const std::uint32_t from = (*input)[axis];
            // Shapes line up from the right, so the input's axis lies behind the new leading ones:
            // for input {3, 1} and target {5, 3, 7} the offset is 1, and axis 0 is the 3. An
            // extent of 1 may be stretched to anything and is left alone.
            std::uint32_t& to = target[target.size() - input->size() + axis];
            if (from == 0) {
              to = 1;
            } else if (from != 1) {
              to = random_.percent(50) ? 1U : above(from);
            }
          }
          break;
        case 1:  // fewer axes than the input
          if (!input->empty()) {
            // Drops the input's first axis and keeps the rest as they were, so the missing axis is
            // the one thing wrong.
            target.assign(input->begin() + 1, input->end());
          }
          break;
        default: target = broadcast_partner(target);
      }
    }
    call.extents = std::move(target);
  }
  // Leading axes can push the target past what a braced list is given; the same target then goes
  // through the kind without one.
  if (braced && call.extents.size() > braced_limit) {
    call.kind = CallKind::Expand;
  }
  return call;
}

// --- The kinds of element types ------------------------------------------------

BuilderCall CallGenerator::random_typed_kind(const ReferenceModel& model) {
  const std::uint64_t pick = random_.below(100);
  if (pick < 14) return random_cast(model);
  if (pick < 32) return random_compare(model, CallKind::Compare);
  if (pick < 50) return random_compare(model, CallKind::Logical);
  if (pick < 66) return random_where(model);
  if (pick < 78) return random_literal(CallKind::Constant);
  if (pick < 88) return random_literal(CallKind::Full);
  return random_iota();
}

// The values 0 to 14 are the enumeration's, and 15 to 255 lie outside it. Both numbers here must
// change if a type is added.
ElementType CallGenerator::any_type() {
  if (random_.percent(5)) {
    return static_cast<ElementType>(15 + random_.below(241));
  }
  return static_cast<ElementType>(random_.below(15));
}

// The integers run from -3 to 130, so a few are negative, which no unsigned type can hold, and a
// few exceed 127, the most that an i8 can. The draw is unsigned and is cast before the
// subtraction, so that small draws give negative numbers.
NumberArgument CallGenerator::number() {
  const std::uint64_t pick = random_.below(100);
  if (pick < 30) {
    return {static_cast<std::int64_t>(random_.below(134)) - 3};
  }
  // Runs from -5 to 14.5 in steps of one half, so about half of these doubles have a fraction that
  // an integer type cannot keep.
  if (pick < 50) {
    // Whole numbers and halves as doubles.
    return {static_cast<double>(static_cast<std::int64_t>(random_.below(40)) - 10) / 2};
  }
  const std::span<const NumberArgument> numbers = hostile_numbers();
  return numbers[random_.below(numbers.size())];
}

BuilderCall CallGenerator::random_cast(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Cast, {});
  call.operands[0] = operand(model);
  call.type = any_type();
  return call;
}

BuilderCall CallGenerator::random_compare(const ReferenceModel& model, CallKind kind) {
  const bool logical = kind == CallKind::Logical;
  const ValueId known = operand(model);
  const Extents* left = model.shape_of(known.number);
  if (left == nullptr || random_.percent(20)) {
    return blind_call(model, kind);
  }
  Planned compare{operation_call(kind, {})};
  if (logical) {
    compare.call.logical_op = op_from(logical_ops);
  } else {
    compare.call.compare_op = op_from(compare_ops);
  }
  // Few values in a graph are bool, so building on a known one would mostly fail on its type. The
  // 15% that go on regardless test that refusal.
  if (logical && model.type_of(known.number) != ElementType::Bool && !random_.percent(15)) {
    // Two new values, mostly bool: one shaped like the known value, one a
    // broadcast partner of it.
    const auto bool_mostly = [&] {
      return random_.percent(90) ? ElementType::Bool : element_type(false);
    };
    // Which side gets the copy of the known shape is random; the two slots swap, while the order
    // of the planned inputs stays as it is.
    const std::size_t first = random_.below(2);
    compare.slots[first] = 0;
    compare.slots[1 - first] = 1;
    std::vector<ElementType> types = {bool_mostly(), bool_mostly()};
    return plan(model, {*left, broadcast_partner(*left)}, std::move(types), std::move(compare));
  }
  const std::size_t mine = random_.below(2);
  compare.call.operands[mine] = known;
  compare.slots[1 - mine] = 0;
  return plan(model, {broadcast_partner(*left)}, types_like(model, known, 1), std::move(compare));
}

BuilderCall CallGenerator::random_where(const ReferenceModel& model) {
  const ValueId known = operand(model);
  const Extents* x = model.shape_of(known.number);
  if (x == nullptr || random_.percent(15)) {
    return blind_call(model, CallKind::Where);
  }
  // The known value is one branch; the condition, mostly bool, and the
  // other branch, mostly of its type, are new values shaped to broadcast
  // with it.
  Planned where{operation_call(CallKind::Where, {}), {0, -1, -1}};
  // Operand 0 is the condition, planned input 0. The known value takes operand 1 or 2, and 3 -
  // mine picks the other of the two for planned input 1.
  const std::size_t mine = 1 + random_.below(2);
  where.call.operands[mine] = known;
  where.slots[3 - mine] = 1;
  const ElementType condition = random_.percent(88) ? ElementType::Bool : element_type(false);
  std::vector<ElementType> types = {condition, type_like(model.type_of(known.number))};
  return plan(model, {broadcast_partner(*x), broadcast_partner(*x)}, std::move(types),
              std::move(where));
}

BuilderCall CallGenerator::random_literal(CallKind kind) {
  BuilderCall call = operation_call(kind, {});
  // A Constant keeps its empty extents, as it has no shape to choose. Full mostly gets 0 to 3
  // small axes, so that what decides the call is mostly its number and type.
  if (kind == CallKind::Full) {
    if (random_.percent(85)) {
      call.extents.resize(random_.below(4));
      for (std::uint32_t& extent : call.extents) {
        extent = small_extent();
      }
    } else {
      call.extents = shape();
    }
  }
  call.number = number();
  call.type = any_type();
  return call;
}

BuilderCall CallGenerator::random_iota() {
  BuilderCall call = operation_call(CallKind::Iota, {});
  if (random_.percent(90)) {
    call.extents.resize(random_.below(5));
    for (std::uint32_t& extent : call.extents) {
      extent = small_extent();
    }
  } else {
    call.extents = shape();
  }
  // One call in ten or more has no valid axis; a scalar shape is among them, since an axis drawn
  // for rank 0 is out of range whatever it is.
  call.axis = axis_for(call.extents.size());
  constexpr std::array common = {ElementType::I64, ElementType::I32, ElementType::F32};
  call.type = random_.percent(50) ? pick_from(random_, common) : any_type();
  // Along the axis, now and then exactly as many elements as the type can
  // count, or one more: the largest count of each type whose counting can
  // end within 32 bits.
  constexpr std::array<std::pair<ElementType, std::uint32_t>, 10> largest = {{
      {ElementType::F32, 1U << 24U},
      {ElementType::F16, 2048},
      {ElementType::BF16, 256},
      {ElementType::F8E4M3FN, 16},
      {ElementType::F8E5M2, 8},
      {ElementType::I32, 2147483647},
      {ElementType::I16, 32767},
      {ElementType::I8, 127},
      {ElementType::U16, 65535},
      {ElementType::U8, 255},
  }};
  // The test on the axis comes first because both branches write to the extent at that axis.
  if (call.axis < call.extents.size() && random_.percent(40)) {
    if (random_.percent(60)) {
      const auto [type, count] = pick_from(random_, largest);
      call.type = type;
      // Counting starts at 0, so count + 1 elements end exactly at the listed value and one more
      // goes past it. For i8 that is 128 elements, 0 to 127, or 129, whose last value 128 does not
      // fit.
      call.extents[call.axis] = count + 1 + static_cast<std::uint32_t>(random_.below(2));
    } else {
      call.extents[call.axis] = hostile_extents()[random_.below(hostile_extents().size())];
    }
  }
  return call;
}

// Kinds whose operands need no shapes to fit one another go to blind_call; the rest have methods
// that derive theirs from the input. Clamp has the largest share, 40 in 100, as its two bounds
// each have a shape and a type to check.
BuilderCall CallGenerator::random_further_kind(const ReferenceModel& model) {
  const std::uint64_t pick = random_.below(100);
  if (pick < 40) return random_clamp(model);
  if (pick < 60) return blind_call(model, CallKind::ArgReduce);
  if (pick < 70) return blind_call(model, CallKind::Cumulative);
  if (pick < 80) return random_one_hot(model);
  if (pick < 86) return random_tile(model);
  if (pick < 94) return random_pad(model);
  if (pick < 97) return blind_call(model, CallKind::Flip);
  return random_resize(model);
}

Extents CallGenerator::bound_shape(const Extents& extents) {
  if (random_.percent(12)) {
    return broadcast_partner(extents);
  }
  // Takes 0 to all of the trailing axes: from {2, 3, 4} it may take {}, {4}, {3, 4} or the whole.
  // Setting some to 1 afterwards keeps the bound able to stretch to the input without enlarging
  // it.
  Extents bound(extents.end() - static_cast<std::ptrdiff_t>(random_.below(extents.size() + 1)),
                extents.end());
  for (std::uint32_t& extent : bound) {
    if (random_.percent(30)) {
      extent = 1;
    }
  }
  if (random_.percent(6)) {
    mutate(bound);
  }
  return bound;
}

BuilderCall CallGenerator::random_clamp(const ReferenceModel& model) {
  const ValueId known = operand(model);
  const Extents* x = model.shape_of(known.number);
  if (x == nullptr || random_.percent(10)) {
    return blind_call(model, CallKind::Clamp);
  }
  // The known value is operand 0, and the two bounds become operands 1 and 2 from planned inputs 0
  // and 1. Each bound draws its own shape and type, so one may fit while the other does not.
  Planned clamp{operation_call(CallKind::Clamp, {}), {-1, 0, 1}};
  clamp.call.operands[0] = known;
  return plan(model, {bound_shape(*x), bound_shape(*x)}, types_like(model, known, 2),
              std::move(clamp));
}

BuilderCall CallGenerator::random_one_hot(const ReferenceModel& model) {
  if (random_.percent(40)) {
    return blind_call(model, CallKind::OneHot);
  }
  Planned one_hot{operation_call(CallKind::OneHot, {}), {0, -1, -1}};
  Extents indices(random_.below(4));
  for (std::uint32_t& extent : indices) {
    extent = small_extent();
  }
  one_hot.call.depth = random_.percent(8) ? 0 : 1 + static_cast<std::uint32_t>(random_.below(12));
  // The result has one axis more than the indices, so the new axis may also go after the last:
  // indices of rank 2 allow axes 0 to 2. Scalar indices have one valid axis, 0.
  one_hot.call.axis = axis_for(indices.size() + 1);
  one_hot.call.type = random_.percent(70) ? element_type(false) : any_type();
  return plan(model, {std::move(indices)}, {index_type()}, std::move(one_hot));
}

// Each axis draws its own repeat, mostly 1 to 4. For an extent of 3, the near-limit draw gives
// 1431655765, which makes exactly u32_max elements along the axis, or one more, which is too many.
// An extent of 0 skips that branch, as it cannot be divided by, and gets any 32-bit repeat.
BuilderCall CallGenerator::random_tile(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Tile, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  if (input == nullptr || random_.percent(10)) {
    call.extents = shape();
    return call;
  }
  call.extents.resize(input->size());
  for (std::size_t i = 0; i < input->size(); ++i) {
    const std::uint64_t pick = random_.below(100);
    std::uint32_t& repeat = call.extents[i];
    if (pick < 80) {
      repeat = 1 + static_cast<std::uint32_t>(random_.below(4));
    } else if (pick < 86) {
      repeat = 0;
    } else if ((*input)[i] > 0 && pick < 94) {
      // About as many as fit: u32_max / extent, or one more.
      repeat = u32_max / (*input)[i] + static_cast<std::uint32_t>(random_.below(2));
    } else {
      repeat = random_.u32();
    }
  }
  if (random_.percent(5)) {
    call.extents.push_back(1);  // one repeat too many
  }
  return call;
}

// Draws widths for every axis of the known value. Without a fill value the call is complete as it
// stands; with one, the fill is planned as a new input and becomes operand 1.
BuilderCall CallGenerator::random_pad(const ReferenceModel& model) {
  const bool with_value = random_.percent(35);
  const CallKind kind = with_value ? CallKind::PadWithValue : CallKind::Pad;
  const ValueId known = operand(model);
  const Extents* x = model.shape_of(known.number);
  if (x == nullptr || random_.percent(10)) {
    return blind_call(model, kind);
  }
  Planned pad{operation_call(kind, {}), {-1, with_value ? 0 : -1, -1}};
  pad.call.operands[0] = known;
  constexpr std::array modes = {PadMode::Constant, PadMode::Constant, PadMode::Reflect,
                                PadMode::Edge};
  // The list gives Constant half of the draws. Now and then the mode is 3 to 255, outside the
  // enumeration.
  pad.call.pad.mode =
      random_.percent(3) ? static_cast<PadMode>(3 + random_.below(253)) : pick_from(random_, modes);
  // For an extent of 5 the draws are 0 to 2, 0 to 4, exactly 5, or u32_max - 5. That last width
  // fills the axis to the limit, so any width but 0 on its other side takes the sum past 32 bits.
  const auto width = [&](std::uint32_t extent) -> std::uint32_t {
    const std::uint64_t pick = random_.below(100);
    if (pick < 40) return static_cast<std::uint32_t>(random_.below(3));
    if (pick < 75) return extent > 0 ? static_cast<std::uint32_t>(random_.below(extent)) : 0;
    if (pick < 88) return extent;            // as wide as the axis: too wide to reflect
    if (pick < 95) return u32_max - extent;  // just fits, alone
    return random_.u32();
  };
  for (const std::uint32_t extent : *x) {
    pad.call.pad.before.push_back(width(extent));
    pad.call.pad.after.push_back(width(extent));
  }
  if (random_.percent(5)) {
    pad.call.pad.after.push_back(0);  // one width too many
  }
  if (!with_value) {
    // The call is a member of a local, which a return statement does not move by itself, so the
    // move is written out to save a copy of its lists.
    return std::move(pad.call);
  }
  // The fill is mostly a scalar; a shape of {1} also holds one element but has a rank, which tries
  // the check on rank alone.
  Extents fill = random_.percent(90) ? Extents{} : Extents{1};
  return plan(model, {std::move(fill)}, types_like(model, known, 1), std::move(pad));
}

BuilderCall CallGenerator::random_resize(const ReferenceModel& model) {
  BuilderCall call = operation_call(CallKind::Resize, {});
  call.operands[0] = operand(model);
  const Extents* input = model.shape_of(call.operands[0].number);
  if (input == nullptr || random_.percent(10)) {
    call.extents = shape();
    return call;
  }
  for (const std::uint32_t extent : *input) {
    const std::uint64_t pick = random_.below(100);
    if (pick < 45) {
      // Raising the extent to at least 1 first makes an axis of 0 ask for a size of 2, so growing
      // from nothing is tried as well as plain doubling.
      call.extents.push_back(std::max<std::uint32_t>(extent, 1) * 2);
    } else if (pick < 90) {
      call.extents.push_back(1 + static_cast<std::uint32_t>(random_.below(8)));
    } else if (pick < 96) {
      call.extents.push_back(0);
    } else {
      call.extents.push_back(random_.u32());
    }
  }
  if (random_.percent(4)) {
    call.extents.push_back(2);  // one size too many
  }
  return call;
}

}  // namespace graph::model

/*
 * Works out, for one operation at a time, either the result's extents or the refusal message, from
 * nothing but the inputs' extents and the options. The functions keep no state between calls. Each
 * one runs its checks in a fixed order and returns at the first that fails, so when an input
 * breaks several rules the order decides which message comes out. Early checks also guard later
 * steps, such as an axis test before indexing or a rank test before subtracting from a size. Kinds
 * that combine shapes hand that part to reference_broadcast and pass its refusal on unchanged.
 */
#include "model/reference_kind_rules.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace graph::model {

namespace {

// Returns the bare unexpected rather than a RuleAnswer, so the same helper also serves
// reference_split, whose answer holds a list of shapes.
std::unexpected<std::string> refuse(std::string message) {
  return std::unexpected(std::move(message));
}

// Whether `op` is one of `ops`.
template <class Op, std::size_t Count>
bool listed(const std::array<Op, Count>& ops, Op op) {
  // An enum can hold a number that names none of its enumerators; such a value is not found here,
  // and the caller refuses it.
  return std::ranges::find(ops, op) != ops.end();
}

// The extents of `input` from `first` on.
Extents tail_from(const Extents& input, std::size_t first) {
  // Needs first <= input.size(). [2, 3, 4] from 1 gives [3, 4], and from 3 the empty list.
  return {input.begin() + static_cast<std::ptrdiff_t>(first), input.end()};
}

// The common body of both normalizations. The weights are passed as pointers and read only during
// the call, so the caller's shapes are not copied; kind and weights_text only fill in the
// messages.
RuleAnswer normalized(const Extents& x, std::initializer_list<const Extents*> weights,
                      NormOptions options, std::string_view kind, std::string_view weights_text) {
  const std::string name(kind);
  // Has to come before tail_from, which would otherwise step past the end of x.
  if (options.axis >= x.size()) {
    return refuse(name + " axis is out of range");
  }
  const Extents wanted = tail_from(x, options.axis);
  for (const Extents* weight : weights) {
    // Equality, not broadcasting: for x [2, 3, 4] and axis 1 a weight must be [3, 4], and [4] or
    // [1, 4] is refused.
    if (*weight != wanted) {
      return refuse(name + " " + std::string(weights_text) + " the normalized shape");
    }
  }
  // The test is made on the float's bit pattern, with the same helper that checks the attention
  // scale.
  if (!finite_positive_bits(std::bit_cast<std::uint32_t>(options.epsilon))) {
    return refuse(name + " epsilon must be finite and positive");
  }
  return x;
}

}  // namespace

RuleAnswer reference_permute(const Extents& input, const Extents& axes) {
  // Count how often each input axis is named; a permutation names each
  // exactly once and nothing else.
  std::vector<int> named(input.size(), 0);
  // Equal lengths, with no axis out of range and none repeated, leave no axis unnamed, so no
  // separate search for a missing one is needed.
  bool valid = axes.size() == input.size();
  for (std::size_t i = 0; valid && i < axes.size(); ++i) {
    // The range test stands first because it protects the index into named. With axes [0, 0] on
    // rank 2 the second step counts to 2 and fails.
    valid = axes[i] < input.size() && ++named[axes[i]] == 1;
  }
  if (!valid) {
    return refuse("Permute axes must list every input axis once");
  }
  // [2, 3, 4] under axes [2, 0, 1] becomes [4, 2, 3].
  Extents result;
  for (const std::uint32_t axis : axes) {
    result.push_back(input[axis]);
  }
  return result;
}

RuleAnswer reference_flip(const Extents& input, const Extents& axes) {
  std::vector<bool> named(input.size(), false);
  // An empty list is refused, and so is any list for a scalar, which has no axis that could pass
  // the range test.
  bool valid = !axes.empty();
  for (std::size_t i = 0; valid && i < axes.size(); ++i) {
    valid = axes[i] < input.size() && !named[axes[i]];
    if (valid) {
      named[axes[i]] = true;
    }
  }
  if (!valid) {
    return refuse("Flip axes must be one or more distinct input axes");
  }
  return input;
}

// Broadcasting runs first, so when the shapes clash and the op is unknown as well, the clash is
// the message returned. The compare and logical rules keep the same order.
RuleAnswer reference_binary(const Extents& left, const Extents& right, BinaryOp op) {
  RuleAnswer result = reference_broadcast(left, right);
  if (result && !listed(binary_ops, op)) {
    return refuse("Binary op is not a known BinaryOp");
  }
  return result;
}

RuleAnswer reference_unary(const Extents& input, UnaryOp op, float alpha) {
  if (!listed(unary_ops, op)) {
    return refuse("Unary op is not a known UnaryOp");
  }
  const bool with_alpha = op == UnaryOp::LeakyRelu || op == UnaryOp::Elu;
  // Finite: neither a NaN (which equals nothing) nor beyond the largest float.
  const bool finite = alpha == alpha && alpha <= std::numeric_limits<float>::max() &&
                      alpha >= -std::numeric_limits<float>::max();
  // Only the two functions that read alpha get here with a NaN or an infinity as the reason; for
  // the others the next check speaks.
  if (with_alpha && !finite) {
    return refuse("Unary alpha must be finite");
  }
  // Negative zero compares equal to zero and passes, while a NaN differs from zero and is refused
  // here.
  if (!with_alpha && alpha != 0.0F) {
    return refuse("Unary alpha is taken only by LeakyRelu and Elu");
  }
  return input;
}

RuleAnswer reference_softmax(const Extents& input, std::uint32_t axis) {
  if (axis >= input.size()) {
    return refuse("Softmax axis is out of range");
  }
  return input;
}

RuleAnswer reference_layer_norm(const Extents& x, const Extents& scale, const Extents& bias,
                                NormOptions options) {
  return normalized(x, {&scale, &bias}, options, "LayerNorm", "scale and bias must have");
}

RuleAnswer reference_rms_norm(const Extents& x, const Extents& scale, NormOptions options) {
  return normalized(x, {&scale}, options, "RmsNorm", "scale must have");
}

RuleAnswer reference_reduce(const Extents& input, const ReduceOptions& options) {
  std::vector<bool> reduced(input.size(), false);
  bool valid = !options.axes.empty();
  // The range test precedes reduced[axis], which keeps the index valid; a repeated axis finds its
  // own mark already set.
  for (const std::uint32_t axis : options.axes) {
    if (!valid || axis >= input.size() || reduced[axis]) {
      valid = false;
      break;
    }
    reduced[axis] = true;
  }
  if (!valid) {
    return refuse("Reduce axes must be one or more distinct input axes");
  }
  if (!listed(reduce_ops, options.op)) {
    return refuse("Reduce op is not a known ReduceOp");
  }
  // Walks the input's axes, not the options' list, so the order in which axes were named does not
  // matter. [2, 3, 4] reduced over [2, 0] gives [3], or [1, 3, 1] under keep_dims; reducing all
  // axes without it leaves a scalar.
  Extents result;
  for (std::size_t axis = 0; axis < input.size(); ++axis) {
    if (!reduced[axis]) {
      result.push_back(input[axis]);
    } else if (options.keep_dims) {
      result.push_back(1);
    }
  }
  return result;
}

RuleAnswer reference_slice(const Extents& input, SliceOptions options) {
  if (options.axis >= input.size()) {
    return refuse("Slice axis is out of range");
  }
  // Together the two comparisons bound start by the extent too, and keep stop - start below from
  // going negative. start = stop = extent passes and gives an empty axis.
  if (options.start > options.stop || options.stop > input[options.axis]) {
    return refuse("Slice bounds must satisfy start <= stop <= extent");
  }
  // Keeps the division below from dividing by zero.
  if (options.step == 0) {
    return refuse("Slice step must be positive");
  }
  // start is taken, then one more element for every whole step that stays
  // below stop.
  Extents result = input;
  // Start 1, stop 8, step 3 takes elements 1, 4 and 7: (8 - 1 - 1) / 3 + 1 = 3. Equal bounds are a
  // separate case because the subtraction would go one below zero.
  result[options.axis] =
      options.start == options.stop ? 0 : (options.stop - options.start - 1) / options.step + 1;
  return result;
}

RuleAnswer reference_concat(const std::vector<Extents>& inputs, std::uint32_t axis) {
  // front() below needs at least one input. This message, unlike the others, does not name the
  // kind.
  if (inputs.empty()) {
    return refuse("wrong input arity");
  }
  const Extents& first = inputs.front();
  // All ranks are compared before any extent is, so the single axis test against the first input
  // then holds for the rest, and first[i] stays in range.
  for (const Extents& input : inputs) {
    if (input.size() != first.size()) {
      return refuse("Concat inputs must have the same rank");
    }
  }
  if (axis >= first.size()) {
    return refuse("Concat axis is out of range");
  }
  for (const Extents& input : inputs) {
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (i != axis && input[i] != first[i]) {
        return refuse("Concat inputs must match outside the concatenation axis");
      }
    }
  }
  // The sum is kept in 64 bits and tested after each addition, so it is seen to pass 32 bits
  // before it could wrap. Extents 4294967295 and 1 are refused; 3 and 4 give 7.
  std::uint64_t total = 0;
  for (const Extents& input : inputs) {
    total += input[axis];
    if (total > std::numeric_limits<std::uint32_t>::max()) {
      return refuse("Concat result extent exceeds 32 bits");
    }
  }
  Extents result = first;
  result[axis] = static_cast<std::uint32_t>(total);
  return result;
}

RuleAnswer reference_gather(const Extents& table, const Extents& indices, std::uint32_t axis) {
  if (axis >= table.size()) {
    return refuse("Gather axis is out of range");
  }
  // The indices' axes take the place of the gathered one: table [5, 7], indices [2, 3] and axis 0
  // give [2, 3, 7]. Scalar indices add nothing, so the axis simply disappears and the result is
  // [7].
  Extents result(table.begin(), table.begin() + axis);
  result.insert(result.end(), indices.begin(), indices.end());
  result.insert(result.end(), table.begin() + axis + 1, table.end());
  return result;
}

RuleAnswer reference_expand(const Extents& input, const Extents& target) {
  // The offset is computed only when the input's rank is no larger, since the subtraction would
  // wrap otherwise.
  bool fits = input.size() <= target.size();
  const std::size_t offset = fits ? target.size() - input.size() : 0;
  for (std::size_t i = 0; fits && i < input.size(); ++i) {
    // Stretching goes one way. [3, 1] fits target [2, 3, 4], with offset 1, but an input extent of
    // 3 does not fit a target extent of 1.
    fits = input[i] == 1 || input[i] == target[offset + i];
  }
  if (!fits) {
    return refuse("Expand target is not a broadcast of the input");
  }
  return target;
}

RuleAnswer reference_compare(const Extents& left, const Extents& right, CompareOp op) {
  RuleAnswer result = reference_broadcast(left, right);
  if (result && !listed(compare_ops, op)) {
    return refuse("Compare op is not a known CompareOp");
  }
  return result;
}

RuleAnswer reference_logical(const Extents& left, const Extents& right, LogicalOp op) {
  RuleAnswer result = reference_broadcast(left, right);
  if (result && !listed(logical_ops, op)) {
    return refuse("Logical op is not a known LogicalOp");
  }
  return result;
}

RuleAnswer reference_where(const Extents& condition, const Extents& when_true,
                           const Extents& when_false) {
  // The second broadcast takes the joined shape of the first, so a clash between the condition and
  // when_true is reported before when_false is looked at.
  RuleAnswer first = reference_broadcast(condition, when_true);
  if (!first) {
    return first;
  }
  return reference_broadcast(*first, when_false);
}

RuleAnswer reference_iota(const Extents& shape, std::uint32_t axis) {
  if (axis >= shape.size()) {
    return refuse("Iota axis is out of range");
  }
  return shape;
}

namespace {

// Text for the attention messages, such as "[2, 3]"; a scalar is written as "[]".
std::string written(const Extents& extents) {
  std::string text = "[";
  for (std::size_t i = 0; i < extents.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(extents[i]);
  }
  return text + "]";
}

}  // namespace

// inputs holds query, key, value, then whichever of bias and mask the options name, in that order.
// A list that is too short makes at() throw instead of giving a refusal.
RuleAnswer reference_extended_attention(const std::vector<Extents>& inputs,
                                        const AttentionOptions& options) {
  const Extents& query = inputs.at(0);
  const Extents& key = inputs.at(1);
  const Extents& value = inputs.at(2);
  for (const Extents* input : {&query, &key, &value}) {
    // Rank two is what makes back(), size() - 2 and end() - 2 valid in the steps that follow.
    if (input->size() < 2) {
      return refuse("FlashAttention inputs must have rank at least two");
    }
  }
  // Query and key must agree in their last extent, key and value in their rows. The value's last
  // extent is left free, since it becomes the result's.
  if (query.back() != key.back() || key[key.size() - 2] != value[value.size() - 2]) {
    return refuse("FlashAttention head or sequence dimensions do not match");
  }
  // Only a scale given as value bits is checked; any other form of scale passes this step.
  if (const auto* bits = std::get_if<AttentionScale::ValueBits>(&options.scale.form());
      bits != nullptr && !finite_positive_bits(bits->bits)) {
    return refuse("attention scale must be finite and positive");
  }
  if (options.window.has_value() && *options.window == 0) {
    return refuse("FlashAttention window must be at least 1");
  }
  // Rank three leaves each batch list with at least one extent, the heads, which the grouped
  // branch reads with back() and removes.
  if (options.grouped_heads && (query.size() < 3 || key.size() < 3 || value.size() < 3)) {
    return refuse("FlashAttention grouped heads need inputs of rank at least three");
  }
  const Extents key_batch(key.begin(), key.end() - 2);
  const Extents value_batch(value.begin(), value.end() - 2);
  const RuleAnswer shared = reference_broadcast(key_batch, value_batch);
  if (!shared) {
    return shared;
  }
  Extents query_batch(query.begin(), query.end() - 2);
  RuleAnswer batch;
  if (options.grouped_heads) {
    // The heads are set aside before broadcasting because they follow a different rule. Query
    // batch [2, 8] and shared batch [2, 4] broadcast [2] with [2], then 8 is tested as a multiple
    // of 4.
    const std::uint32_t query_heads = query_batch.back();
    const std::uint32_t heads = shared->back();
    query_batch.pop_back();
    batch = reference_broadcast(query_batch, Extents(shared->begin(), shared->end() - 1));
    if (!batch) {
      return batch;
    }
    // 0 query heads are a multiple of any number of heads; nothing else is
    // a multiple of 0.
    const bool multiple = heads == 0 ? query_heads == 0 : query_heads % heads == 0;
    if (!multiple) {
      return refuse("FlashAttention query heads " + std::to_string(query_heads) +
                    " are not a whole multiple of key and value heads " + std::to_string(heads));
    }
    // The query's head count is put back, not the smaller one of key and value, so the example
    // above ends with batch [2, 8].
    batch->push_back(query_heads);
  } else {
    batch = reference_broadcast(query_batch, *shared);
    if (!batch) {
      return batch;
    }
  }
  Extents scores = *batch;
  scores.push_back(query[query.size() - 2]);
  scores.push_back(key[key.size() - 2]);
  // The operand index moves only for options that are set: a mask is inputs[3] on its own and
  // inputs[4] after a bias.
  std::size_t next = 3;
  for (const auto& [named, what] :
       {std::pair{options.bias.has_value(), "bias"}, std::pair{options.mask.has_value(), "mask"}}) {
    if (!named) {
      continue;
    }
    const Extents& operand = inputs.at(next++);
    bool fits = operand.size() <= scores.size();
    // i counts back from the last axis and starts at 1, so operand.size() - i is a valid index.
    // For scores [2, 8, 5, 7] both [5, 7] and [2, 1, 1, 7] fit; an operand cannot widen the
    // scores.
    for (std::size_t i = 1; fits && i <= operand.size(); ++i) {
      const std::uint32_t extent = operand[operand.size() - i];
      fits = extent == 1 || extent == scores[scores.size() - i];
    }
    if (!fits) {
      return refuse(std::string("FlashAttention ") + what + " " + written(operand) +
                    " does not broadcast to the scores " + written(scores));
    }
  }
  // Rows come from the query and width from the value: batch [2, 8], 5 query rows and value width
  // 32 give [2, 8, 5, 32].
  Extents result = *batch;
  result.push_back(query[query.size() - 2]);
  result.push_back(value.back());
  return result;
}

RuleAnswer reference_gather_elements(const Extents& input, const Extents& indices,
                                     std::uint32_t axis) {
  // Equal ranks come first, so one axis test covers both shapes and the loop can index both with
  // i.
  if (input.size() != indices.size()) {
    return refuse("GatherElements inputs must have the same rank");
  }
  if (axis >= input.size()) {
    return refuse("GatherElements axis is out of range");
  }
  for (std::uint32_t i = 0; i < input.size(); ++i) {
    if (i == axis) {
      continue;
    }
    // Smaller is allowed, and the axis itself has no limit: input [3, 5] with indices [2, 9] along
    // axis 1 passes and gives [2, 9].
    if (indices[i] > input[i]) {
      return refuse("GatherElements indices extent " + std::to_string(indices[i]) +
                    " exceeds input extent " + std::to_string(input[i]) + " at axis " +
                    std::to_string(i));
    }
  }
  return indices;
}

RuleAnswer reference_scatter_add(const Extents& input, const Extents& indices,
                                 const Extents& updates, std::uint32_t axis) {
  if (input.size() != indices.size()) {
    return refuse("ScatterAdd inputs must have the same rank");
  }
  if (axis >= input.size()) {
    return refuse("ScatterAdd axis is out of range");
  }
  for (std::uint32_t i = 0; i < input.size(); ++i) {
    if (i != axis && indices[i] > input[i]) {
      return refuse("ScatterAdd indices extent " + std::to_string(indices[i]) +
                    " exceeds input extent " + std::to_string(input[i]) + " at axis " +
                    std::to_string(i));
    }
  }
  // Compared with the indices, not the input, and without broadcasting.
  if (updates != indices) {
    return refuse("ScatterAdd updates must have the indices' shape");
  }
  return input;
}

RuleAnswer reference_index_add(const Extents& input, const Extents& index, const Extents& source,
                               std::uint32_t axis) {
  if (axis >= input.size()) {
    return refuse("IndexAdd axis is out of range");
  }
  if (index.size() != 1) {
    return refuse("IndexAdd index must have rank 1");
  }
  // Input [4, 6] with an index of length 3 along axis 1 needs source [4, 3]. index[0] may be read
  // because the rank was just checked.
  Extents wanted = input;
  wanted[axis] = index[0];
  if (source != wanted) {
    return refuse("IndexAdd source must be the input with the index's length along the axis");
  }
  return input;
}

RuleAnswer reference_top_k(const Extents& input, const TopKOptions& options) {
  if (options.axis >= input.size()) {
    return refuse("TopK axis is out of range");
  }
  const std::uint32_t extent = input[options.axis];
  if (options.k > extent) {
    return refuse("TopK k " + std::to_string(options.k) + " exceeds axis extent " +
                  std::to_string(extent));
  }
  // [2, 5] with k = 3 along axis 1 gives [2, 3].
  Extents result = input;
  result[options.axis] = options.k;
  return result;
}

std::expected<std::vector<Extents>, std::string> reference_split(const Extents& input,
                                                                 std::uint32_t axis,
                                                                 const Extents& sizes) {
  if (sizes.empty()) {
    return refuse("Split needs at least one size");
  }
  if (axis >= input.size()) {
    return refuse("Split axis is out of range");
  }
  // Wider than the sizes so that the sum cannot wrap onto the extent: 4294967295 and 6 add to
  // 4294967301, where 32 bits would give 5 and wrongly match an extent of 5.
  unsigned long long total = 0;
  for (const std::uint32_t size : sizes) {
    total += size;
  }
  if (total != input[axis]) {
    return refuse("Split sizes sum to " + std::to_string(total) + ", not axis extent " +
                  std::to_string(input[axis]));
  }
  std::vector<Extents> pieces;
  // A size of 0 is accepted and yields an empty piece: [2, 5] split along axis 1 into 2, 0 and 3
  // gives [2, 2], [2, 0] and [2, 3].
  for (const std::uint32_t size : sizes) {
    Extents piece = input;
    piece[axis] = size;
    pieces.push_back(piece);
  }
  return pieces;
}

RuleAnswer reference_clamp(const Extents& input, const Extents& low, const Extents& high) {
  const auto fits = [&](const Extents& bound) {
    // Besides being a rule, this keeps the second iterator from running past the input's first
    // axis. A scalar bound skips the loop and fits.
    if (bound.size() > input.size()) {
      return false;
    }
    // Walk both from their last axes.
    auto in = input.rbegin();
    for (auto it = bound.rbegin(); it != bound.rend(); ++it, ++in) {
      if (*it != 1 && *it != *in) {
        return false;
      }
    }
    return true;
  };
  if (!fits(low)) {
    return refuse("Clamp low must broadcast to the input");
  }
  if (!fits(high)) {
    return refuse("Clamp high must broadcast to the input");
  }
  return input;
}

RuleAnswer reference_arg_reduce(const Extents& input, ArgOp op, ArgReduceOptions options) {
  if (options.axis >= input.size()) {
    return refuse("ArgReduce axis is out of range");
  }
  if (input[options.axis] == 0) {
    return refuse("ArgReduce axis must not be empty");
  }
  if (!listed(arg_ops, op)) {
    return refuse("ArgReduce op is not a known ArgOp");
  }
  // For [2, 5] along axis 1 the result is [2, 1] under keep_dims and [2] without.
  Extents result = input;
  if (options.keep_dims) {
    result[options.axis] = 1;
  } else {
    result.erase(result.begin() + options.axis);
  }
  return result;
}

RuleAnswer reference_cumulative(const Extents& input, std::uint32_t axis) {
  if (axis >= input.size()) {
    return refuse("Cumulative axis is out of range");
  }
  return input;
}

RuleAnswer reference_one_hot(const Extents& indices, std::uint32_t depth, std::uint32_t axis) {
  if (depth < 1) {
    return refuse("OneHot depth must be at least 1");
  }
  // Equal to the rank is allowed, unlike in the other axis checks, because the axis names a gap:
  // indices [4] with depth 10 give [10, 4] at 0 and [4, 10] at 1.
  if (axis > indices.size()) {
    return refuse("OneHot axis is out of range");
  }
  Extents result(indices.begin(), indices.begin() + axis);
  result.push_back(depth);
  result.insert(result.end(), indices.begin() + axis, indices.end());
  return result;
}

RuleAnswer reference_tile(const Extents& input, const Extents& repeats) {
  if (repeats.size() != input.size()) {
    return refuse("Tile repeats must have one entry per input axis");
  }
  if (std::ranges::find(repeats, 0U) != repeats.end()) {
    return refuse("Tile repeats must be at least 1");
  }
  Extents result;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both factors are widened before multiplying, so the full product is there to test: 65536
    // times 65536 is 4294967296, whose bit 32 is set, and is refused.
    const unsigned long long product =
        static_cast<unsigned long long>(input[i]) * static_cast<unsigned long long>(repeats[i]);
    if (product >> 32U != 0) {
      return refuse("Tile result extent exceeds 32 bits");
    }
    result.push_back(static_cast<std::uint32_t>(product));
  }
  return result;
}

RuleAnswer reference_pad(const Extents& input, const Extents* fill, const PadOptions& options) {
  const bool constant = options.mode == PadMode::Constant;
  if (!constant && options.mode != PadMode::Reflect && options.mode != PadMode::Edge) {
    return refuse("Pad mode is not a known PadMode");
  }
  if (fill != nullptr && !constant) {
    return refuse("Pad fill value is taken only by Constant mode");
  }
  if (fill != nullptr && !fill->empty()) {
    return refuse("Pad fill value must be a scalar");
  }
  // Both lists are measured before the loop, which reads before[i] and after[i] for each input
  // axis.
  if (options.before.size() != input.size() || options.after.size() != input.size()) {
    return refuse("Pad needs one before and one after width per input axis");
  }
  Extents result;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const unsigned long long extent = input[i];
    const unsigned long long before = options.before[i];
    const unsigned long long after = options.after[i];
    // Each side is held to the limit separately: extent 4 allows up to 3 before and 3 after. An
    // extent of 0 is refused even with zero widths, since 0 >= 0.
    if (options.mode == PadMode::Reflect && (before >= extent || after >= extent)) {
      return refuse("Pad reflect widths must be smaller than the extent");
    }
    // An empty axis passes in Edge mode as long as it is not padded.
    if (options.mode == PadMode::Edge && extent == 0 && before + after > 0) {
      return refuse("Pad edge needs a non-empty axis");
    }
    // Three values below 2^32 cannot wrap 64 bits, so any bit above the low 32 means the extent is
    // too large.
    if ((extent + before + after) >> 32U != 0) {
      return refuse("Pad result extent exceeds 32 bits");
    }
    result.push_back(static_cast<std::uint32_t>(extent + before + after));
  }
  return result;
}

RuleAnswer reference_resize(const Extents& input, const Extents& sizes) {
  if (sizes.size() != input.size()) {
    return refuse("Resize needs one size per input axis");
  }
  if (std::ranges::find(sizes, 0U) != sizes.end()) {
    return refuse("Resize sizes must be at least 1");
  }
  // The input's extents serve only for this check and the rank; the result is taken wholly from
  // sizes.
  if (std::ranges::find(input, 0U) != input.end()) {
    return refuse("Resize input must have no zero extent");
  }
  return sizes;
}

}  // namespace graph::model

// Operators of shape and layout (Reshape and its relatives as views,
// Transpose, Expand, Tile, Pad, Resize, Concat, Split, Slice, Gather) and those that make
// values known while the model is read (Shape, Size, Cast, Constant,
// ConstantOfShape, Range). Known integer tensors are computed here; the
// rest become graph operations.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>

#include "graph/op/broadcast.hpp"
#include "graph/op/slice.hpp"
#include "onnx/attribute.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::shape {
namespace {

// Extents are stored as 32-bit numbers, so the handlers below work out sums and products of
// extents in 64 bits and compare them with this bound before they narrow. A static_cast to
// std::uint32_t without that comparison would wrap silently and give a wrong shape.
constexpr std::uint64_t max_extent = std::numeric_limits<std::uint32_t>::max();

// Product of `extents`, refused past 2^32 - 1 (an extent of the result).
Outcome<std::uint32_t> extent_product(std::span<const std::uint32_t> extents) {
  // Starting at 1 makes an empty list of extents give 1, which flatten relies on when its axis is
  // 0 or the rank.
  std::uint64_t product = 1;
  for (const std::uint32_t extent : extents) {
    product *= extent;
    // Checking after each factor keeps the 64-bit product from overflowing: it is at most 2^32 - 1
    // before a multiplication by another number below 2^32.
    if (product > max_extent) {
      return refuse("a flattened extent exceeds 2^32 - 1");
    }
  }
  return static_cast<std::uint32_t>(product);
}

// Result `index` is operand 0 with the shape `target` and the same
// elements: a host value stays on the host (entering the graph, if it
// does, as the view of what it came from), an unchanged shape passes
// through, anything else is a view.
Outcome<> reshaped(Node& node, TensorShape target, std::size_t index = 0) {
  // The caller must have checked that operand 0 is present, as data() does, because the pointer is
  // dereferenced here without a test.
  const Value& input = *node.input(0);
  // A splat that already has an id is left to the graph path below, so that the view is made of
  // the existing graph value.
  if (input.integers || (input.splat && !input.id)) {
    Value result{input.type, std::move(target), std::nullopt, input.integers, input.splat};
    // The new Value carries no id, so derive records what it came from; the elements are copied
    // unchanged, since a new shape does not change row-major order.
    result.derived = derive(input);
    return node.define(index, std::move(result));
  }
  // Passing the input on as it is keeps its id and whatever else is known about it, and adds no
  // view that would do nothing.
  if (target == input.shape) {
    return node.define(index, input);
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto viewed = node.append(node.graph().view(*id, target.dimensions));
  if (!viewed) {
    return failed(viewed);
  }
  return node.define_graph(index, *viewed);
}

// Elements of `values` (of `shape`) at start + i * step on each axis, for
// the extents of `result`.
std::vector<std::int64_t> strided(std::span<const std::int64_t> values, const TensorShape& shape,
                                  std::span<const std::uint32_t> starts,
                                  std::span<const std::uint32_t> steps, const TensorShape& result) {
  const std::size_t rank = shape.dimensions.size();
  // Row-major strides, built from the last axis backwards: extents {2, 3, 4} give {12, 4, 1}. With
  // rank 0 or 1 the loop does not run.
  std::vector<std::uint64_t> strides(rank, 1);
  for (std::size_t axis = rank; axis-- > 1;) {
    strides[axis - 1] = strides[axis] * shape.dimensions[axis];
  }
  // An empty result has a count of 0, so the loop below never runs and no start that equals its
  // extent is used to read `values`.
  const std::uint64_t count = *element_count(result);
  std::vector<std::int64_t> out;
  out.reserve(count);
  std::vector<std::uint32_t> index(rank, 0);
  for (std::uint64_t n = 0; n < count; ++n) {
    std::uint64_t source = 0;
    for (std::size_t axis = 0; axis < rank; ++axis) {
      // The index is widened before it is multiplied, because index times step can exceed 32 bits.
      // For shape {2, 3}, starts {0, 1}, steps {1, 1} and a result of {2, 2}, the sources read are
      // 1, 2, 4 and 5.
      source += (starts[axis] + std::uint64_t{index[axis]} * steps[axis]) * strides[axis];
    }
    out.push_back(values[source]);
    // Advances the index like an odometer: the last axis moves fastest, and an axis that reaches
    // its extent returns to 0 and carries into the one before it. That is what puts `out` in
    // row-major order.
    for (std::size_t axis = rank; axis-- > 0;) {
      if (++index[axis] < result.dimensions[axis]) {
        break;
      }
      index[axis] = 0;
    }
  }
  return out;
}

// `values` (of `shape`) with their order reversed along each of `axes`.
std::vector<std::int64_t> flipped(std::span<const std::int64_t> values, const TensorShape& shape,
                                  std::span<const std::uint32_t> axes) {
  const std::size_t rank = shape.dimensions.size();
  // Marking the axes in a table, rather than toggling per entry, needs each entry to be below the
  // rank, since it is used as an index unchecked.
  std::vector<bool> reversed(rank, false);
  for (const std::uint32_t axis : axes) {
    reversed[axis] = true;
  }
  std::vector<std::uint64_t> strides(rank, 1);
  for (std::size_t axis = rank; axis-- > 1;) {
    strides[axis - 1] = strides[axis] * shape.dimensions[axis];
  }
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  std::vector<std::uint32_t> index(rank, 0);
  // Walks the positions of the result, which has the same shape as the source, and reads each from
  // its mirrored place. Values 1 to 6 of shape {2, 3} flipped on axis 1 become 3, 2, 1, 6, 5, 4.
  for (std::size_t n = 0; n < values.size(); ++n) {
    std::uint64_t source = 0;
    for (std::size_t axis = 0; axis < rank; ++axis) {
      // Position i on a reversed axis reads extent - 1 - i. The subtraction cannot go below 0,
      // because the loop runs only when there are elements and the index stays under the extent.
      const std::uint32_t at =
          reversed[axis] ? shape.dimensions[axis] - 1 - index[axis] : index[axis];
      source += std::uint64_t{at} * strides[axis];
    }
    out.push_back(values[source]);
    for (std::size_t axis = rank; axis-- > 0;) {
      if (++index[axis] < shape.dimensions[axis]) {
        break;
      }
      index[axis] = 0;
    }
  }
  return out;
}

// Result `index` is operand 0 flipped along `flips` (none, or distinct
// axes), then sliced: starts, stops and steps per axis (step >= 1, start <=
// stop <= extent).
Outcome<> sliced(Node& node, std::span<const std::uint32_t> starts,
                 std::span<const std::uint32_t> stops, std::span<const std::uint32_t> steps,
                 std::size_t index, std::span<const std::uint32_t> flips = {}) {
  // The shape of operand 0 must have as many axes as `starts`, `stops` and `steps` have entries;
  // the loops here index all of them together.
  const Value& input = *node.input(0);
  Dimensions extents;
  for (std::size_t axis = 0; axis < starts.size(); ++axis) {
    extents.push_back(op::slice_length(starts[axis], stops[axis], steps[axis]));
  }
  TensorShape result(std::move(extents));
  // Known integers are cut on the host, so that shape arithmetic such as Shape, then Slice, then
  // Reshape keeps its values known while the model is read.
  if (input.integers) {
    // The flip goes first because the bounds count positions of the flipped axis; slicing first
    // would pick other elements.
    const std::vector<std::int64_t> source =
        flips.empty() ? *input.integers : flipped(*input.integers, input.shape, flips);
    Value known{input.type, result, std::nullopt,
                strided(source, input.shape, starts, steps, result), std::nullopt};
    // A forward slice of an initializer enters the graph as that slice of
    // its parameter; a flipped one as a value of its own.
    if (flips.empty()) {
      known.derived = derive(input, starts, stops, steps);
    }
    return node.define(index, std::move(known));
  }
  // With every element equal, neither the flip nor the choice of positions matters, so the number
  // is kept and only the shape changes.
  if (input.splat && !input.id) {
    return node.define(
        index, Value{input.type, std::move(result), std::nullopt, std::nullopt, input.splat});
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  // The graph path keeps the same order as the host path: the flip is appended once for all its
  // axes, and the slices then read its result.
  if (!flips.empty()) {
    id = node.append(node.graph().flip(*id, flips));
    if (!id) {
      return failed(id);
    }
  }
  // Each slice cuts one axis and `id` moves along the chain. A cut on one axis leaves the extents
  // of the others alone, so bounds taken from the input's shape stay valid for the later slices.
  for (std::size_t axis = 0; axis < starts.size(); ++axis) {
    // An axis kept whole gets no operation. If that holds for every axis and nothing is flipped,
    // the result is operand 0 itself.
    const bool whole =
        starts[axis] == 0 && stops[axis] == input.shape.dimensions[axis] && steps[axis] == 1;
    if (whole) {
      continue;
    }
    const SliceOptions options{.axis = static_cast<std::uint32_t>(axis),
                               .start = starts[axis],
                               .stop = stops[axis],
                               .step = steps[axis]};
    id = node.append(node.graph().slice(*id, options));
    if (!id) {
      return failed(id);
    }
  }
  return node.define_graph(index, *id);
}

// The entry check of most handlers: it gives operand 0, or the error to pass on, and the helpers
// that later dereference node.input(0) depend on it having succeeded.
Outcome<const Value*> data(Node& node) { return node.required(0); }

}  // namespace

// Defines the result as the very value of operand 0, so a host value stays known and no graph
// operation is added.
Outcome<> identity(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  return node.define(0, **input);
}

// The attributes a Dropout reads before opset 7, with ONNX's defaults (an
// is_test of 0 is training); from opset 12 the ratio and the mode are
// operands.
constexpr Attribute<std::int64_t> dropout_is_test{"is_test", 0};
constexpr Attribute<float> dropout_ratio{"ratio", 0.5F};

// Inference, or training with a known ratio of 0: the data passes through
// and the mask (result 1) is all true. Training that drops elements has no
// equivalent.
Outcome<> dropout(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  // These attributes are read only under the old opsets. From 7 to 11 neither this test nor an
  // absent operand 2 refuses anything, so the data passes through as inference.
  if (node.opset() < 7) {
    auto is_test = read(node, dropout_is_test);
    auto ratio = read(node, dropout_ratio);
    if (!is_test || !ratio) {
      return std::unexpected(!is_test ? is_test.error() : ratio.error());
    }
    if (*is_test == 0 && *ratio != 0.0F) {
      return refuse(
          "Dropout in training mode (is_test 0, its default before opset 7) has no "
          "equivalent");
    }
  }
  // The mode has to be known now, because it decides whether the node can be converted at all; a
  // mode computed by the graph is refused even if it would turn out false.
  if (const Value* training = node.input(2); training != nullptr) {
    if (!training->integers || training->integers->size() != 1) {
      return refuse("training mode that is not known while the model is read has no equivalent");
    }
    const Value* ratio = node.input(1);
    // An absent ratio does not count as 0, so training without a ratio operand is refused. So is a
    // ratio whose value is not known as a splat.
    const bool drops_none = ratio != nullptr && ratio->splat && *ratio->splat == 0.0;
    if (training->integers->front() != 0 && !drops_none) {
      return refuse("Dropout in training mode has no equivalent");
    }
  }
  // The mask is built only when the model uses it, which keeps an unused literal out of the graph.
  // It has the shape of the data and holds 1 throughout, as no element is dropped.
  if (node.wants_output(1)) {
    auto mask = node.literal(std::int64_t{1}, ElementType::Bool, (*input)->shape);
    if (!mask) {
      return failed(mask);
    }
    if (auto defined = node.define_graph(1, *mask); !defined) {
      return defined;
    }
  }
  return node.define(0, **input);
}

// Reshape's allowzero (from opset 14), with ONNX's default: a 0 copies the
// input's extent.
constexpr Attribute<std::int64_t> reshape_allowzero{"allowzero", 0};

// Works out the target extents from the known shape operand in one pass, settles a -1 afterwards,
// and leaves the choice between host value, pass-through and view to reshaped. Input {2, 3, 4}
// with shape {0, -1} copies the 2, then infers 24 / 2 = 12, giving {2, 12}.
Outcome<> reshape(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto requested = node.known_integers(1, "shape");
  if (!requested) {
    return failed(requested);
  }
  auto allow_zero = read(node, reshape_allowzero);
  if (!allow_zero) {
    return failed(allow_zero);
  }
  const Dimensions& from = (*input)->shape.dimensions;
  Dimensions target;
  // Holds the position of the -1, if there is one; its extent can be settled only once the product
  // of all the others is complete.
  std::optional<std::size_t> inferred;
  std::uint64_t known = 1;
  for (std::size_t axis = 0; axis < requested->size(); ++axis) {
    const std::int64_t entry = (*requested)[axis];
    if (entry == -1) {
      if (inferred) {
        return refuse("the shape infers more than one extent (-1)");
      }
      inferred = axis;
      // The 1 keeps the later axes at their right positions until the inferred extent replaces it.
      // It is not multiplied into `known`.
      target.push_back(1);
      continue;
    }
    std::int64_t extent = entry;
    // Only a copied 0 needs a matching input axis. With allowzero set, the 0 stays a real extent
    // and makes the result empty.
    if (entry == 0 && *allow_zero == 0) {
      if (axis >= from.size()) {
        return refuse(fill("the shape copies extent {}, beyond the input's rank", axis));
      }
      extent = from[axis];
    }
    // This also catches negative entries other than -1, which was handled above. The sign is
    // tested first, so the cast to unsigned sees no negative number.
    if (extent < 0 || static_cast<std::uint64_t>(extent) > max_extent) {
      return refuse(fill("the shape has extent {}", entry));
    }
    target.push_back(static_cast<std::uint32_t>(extent));
    // The division tests for overflow before the product is formed, and an extent of 0 is let past
    // it to avoid dividing by 0.
    if (extent != 0 &&
        known > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(extent)) {
      return refuse("the shape has more than 2^64 elements");
    }
    known *= static_cast<std::uint64_t>(extent);
  }
  if (inferred) {
    const auto count = element_count((*input)->shape);
    // The order matters: `known` is tested against 0 before the remainder and the quotient are
    // taken. With a 0 among the other extents any inferred extent would fit, so the -1 is refused.
    if (!count || known == 0 || *count % known != 0 || *count / known > max_extent) {
      return refuse("the inferred extent (-1) does not divide the input's elements");
    }
    target[*inferred] = static_cast<std::uint32_t>(*count / known);
  }
  TensorShape shape(std::move(target));
  // This covers shapes without a -1 too: {2, 3} to {4, 2} is refused here, since a view can
  // neither add nor drop elements.
  if (element_count(shape) != element_count((*input)->shape)) {
    return refuse(
        fill("the shape {} holds a different number of elements", describe((*input)->type, shape)));
  }
  return reshaped(node, std::move(shape));
}

// Flatten's axis, with ONNX's default.
constexpr Attribute<std::int64_t> flatten_axis{"axis", 1};

// Makes a matrix of the input: the extents before the axis multiply into the first extent and the
// rest into the second. {2, 3, 4} gives {6, 4} for axis 2 and {1, 24} for axis 0.
Outcome<> flatten(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto axis = read(node, flatten_axis);
  if (!axis) {
    return failed(axis);
  }
  const Dimensions& from = (*input)->shape.dimensions;
  // Flatten's axis may equal the rank.
  auto normalised = node.axis(*axis, from.size() + 1);
  // A negative axis counts from the rank, not from rank + 1, so it is normalised again. For rank
  // 3, -1 has to mean axis 2; against 4 it would come out as 3 and give a different split.
  if (*axis < 0) {
    normalised = node.axis(*axis, from.size());
  }
  if (!normalised) {
    return failed(normalised);
  }
  const std::span<const std::uint32_t> extents(from);
  auto outer = extent_product(extents.first(*normalised));
  auto inner = extent_product(extents.subspan(*normalised));
  if (!outer || !inner) {
    return failed(outer ? inner : outer);
  }
  return reshaped(node, TensorShape{*outer, *inner});
}

// Drops axes of extent 1, which leaves the elements and their order alone, so the result is a
// reshape. {1, 3, 1} becomes {3} without axes and {3, 1} when only axis 0 is named.
Outcome<> squeeze(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto listed = node.axes_from("axes", 1);
  if (!listed) {
    return failed(listed);
  }
  const Dimensions& from = (*input)->shape.dimensions;
  std::vector<bool> removed(from.size(), false);
  // `listed` is two layers deep: the outer one is failure to read, the inner one is whether axes
  // were given. An absent list and an empty one differ: the first drops every extent of 1, the
  // second drops nothing.
  if (*listed) {
    auto axes = node.axes(**listed, from.size());
    if (!axes) {
      return failed(axes);
    }
    for (const std::uint32_t axis : *axes) {
      // An axis named by the model must have extent 1, since removing any other would change the
      // number of elements.
      if (from[axis] != 1) {
        return refuse(fill("axis {} has extent {}, not 1", axis, from[axis]));
      }
      removed[axis] = true;
    }
  } else {
    for (std::size_t axis = 0; axis < from.size(); ++axis) {
      removed[axis] = from[axis] == 1;
    }
  }
  Dimensions target;
  for (std::size_t axis = 0; axis < from.size(); ++axis) {
    if (!removed[axis]) {
      target.push_back(from[axis]);
    }
  }
  return reshaped(node, TensorShape(std::move(target)));
}

// Inserts axes of extent 1 and reshapes. The axes refer to the result, not the input: {3, 4} with
// axes {0, -1} has result rank 4, so they become 0 and 3, and the shape is {1, 3, 4, 1}.
Outcome<> unsqueeze(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto listed = node.axes_from("axes", 1);
  if (!listed) {
    return failed(listed);
  }
  if (!*listed) {
    return refuse("it names no axes");
  }
  const Dimensions& from = (*input)->shape.dimensions;
  // Taken before the axes are normalised, because negative ones count from this larger rank.
  const std::uint64_t rank = from.size() + (*listed)->size();
  auto axes = node.axes(**listed, rank);
  if (!axes) {
    return failed(axes);
  }
  std::vector<bool> inserted(static_cast<std::size_t>(rank), false);
  for (const std::uint32_t axis : *axes) {
    inserted[axis] = true;
  }
  Dimensions target;
  std::size_t next = 0;
  for (std::size_t axis = 0; axis < rank; ++axis) {
    // The read from `from` stays in range because node.axes refuses duplicates: exactly as many
    // axes are marked as were listed, so the unmarked ones number from.size().
    target.push_back(inserted[axis] ? 1 : from[next++]);
  }
  return reshaped(node, TensorShape(std::move(target)));
}

// Reorders the axes by perm, or reverses them when it is absent, so {2, 3, 4} becomes {4, 3, 2}.
// Unlike the reshaping handlers it moves elements, so anything but an unchanged order goes through
// the graph, known integers included.
Outcome<> transpose(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto listed = node.ints_attribute("perm");
  if (!listed) {
    return failed(listed);
  }
  const std::size_t rank = (*input)->shape.dimensions.size();
  Dimensions permutation;
  if (*listed) {
    auto axes = node.axes(**listed, rank);
    if (!axes) {
      return failed(axes);
    }
    // node.axes gives distinct axes within the rank, so a list as long as the rank is a full
    // permutation. A shorter one would leave later reads of `permutation` out of range.
    if (axes->size() != rank) {
      return refuse(fill("perm lists {} axes of rank {}", axes->size(), rank));
    }
    permutation.assign(std::span<const std::uint32_t>(*axes));
  } else {
    for (std::size_t axis = rank; axis-- > 0;) {
      permutation.push_back(static_cast<std::uint32_t>(axis));
    }
  }
  bool unchanged = true;
  for (std::size_t axis = 0; axis < rank; ++axis) {
    unchanged = unchanged && permutation[axis] == axis;
  }
  // An order that changes nothing passes the value on, which keeps known integers on the host.
  // This also covers rank 0 and rank 1, where no other order exists.
  if (unchanged) {
    return node.define(0, **input);
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto permuted = node.append(node.graph().permute(*id, permutation));
  if (!permuted) {
    return failed(permuted);
  }
  return node.define_graph(0, *permuted);
}

// ONNX's Expand broadcasts both ways: the target is the broadcast of the
// input's shape and the given one.
// Tile's repeats, known while reading, one per axis; a repeat of 0 (an
// empty result) has no equivalent, since tile takes repeats of at least 1.
Outcome<> tile(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto repeats = node.known_integers(1, "repeats");
  if (!repeats) {
    return failed(repeats);
  }
  std::vector<std::uint32_t> counts;
  for (const std::int64_t repeat : *repeats) {
    // Both bounds are checked before the narrowing below, which would otherwise turn a repeat of
    // -1 into 2^32 - 1.
    if (repeat < 1 || repeat > std::numeric_limits<std::uint32_t>::max()) {
      return refuse(fill("a repeat of {} has no equivalent; tile repeats at least once", repeat));
    }
    counts.push_back(static_cast<std::uint32_t>(repeat));
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto tiled = node.append(node.graph().tile(*id, counts));
  if (!tiled) {
    return failed(tiled);
  }
  return node.define_graph(0, *tiled);
}

namespace {

// The attributes a Pad reads, with ONNX's defaults (value before opset 11,
// where the fill became operand 2; pads is required there).
constexpr Attribute<std::string_view> pad_mode{"mode", "constant"};
constexpr Attribute<float> pad_value{"value", 0.0F};

// Pad's fill value for a Constant pad, when it is not 0: operand 2 from
// opset 11 (one element, as a rank-0 value), the `value` attribute before.
Outcome<std::optional<ValueId>> pad_fill(Node& node, const Value& input) {
  if (node.opset() < 11) {
    auto number = read(node, pad_value);
    if (!number) {
      return failed(number);
    }
    // The empty result makes pad() call the form of the graph's pad that takes no fill value, so a
    // fill of 0 adds no literal.
    if (*number == 0.0F) {
      return std::nullopt;
    }
    // A whole number for an integer input is passed as an exact 64-bit integer instead of as a
    // double.
    const bool whole = std::trunc(*number) == *number;
    // An integer fill must be a number of 64 bits (the graph then checks
    // it against the input's type).
    if (is_integer(input.type) && whole && std::fabs(*number) >= 0x1p63F) {
      return refuse(fill("Pad's value {} is no {} element", *number, name(input.type)));
    }
    auto literal = is_integer(input.type) && whole
                       ? node.literal(static_cast<std::int64_t>(*number), input.type)
                       : node.literal(double{*number}, input.type);
    if (!literal) {
      return failed(literal);
    }
    return *literal;
  }
  const Value* given = node.input(2);
  if (given == nullptr) {
    return std::nullopt;
  }
  // One element may come with any rank, for example shape {1}. The element count is what matters
  // here, and the view below brings it to rank 0.
  if (element_count(given->shape) != 1) {
    return refuse(fill("Pad's constant_value must hold one element, not {}",
                       describe(given->type, given->shape)));
  }
  auto id = node.operand(2);
  if (!id) {
    return failed(id);
  }
  // A fill that already has rank 0 is used directly, so no view is added to the graph.
  if (given->shape.rank() == 0) {
    return *id;
  }
  auto scalar = node.append(node.graph().view(*id, Dimensions{}));
  if (!scalar) {
    return failed(scalar);
  }
  return *scalar;
}

}  // namespace

// Pad's widths come from the `pads` attribute before opset 11 and from
// operand 1 after, known while reading, in ONNX's order: every axis's begin
// width, then every axis's end width, over the axes operand 3 names (from
// opset 18) or every axis.
Outcome<> pad(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  const std::uint64_t rank = value.shape.rank();
  auto mode_name = read(node, pad_mode);
  if (!mode_name) {
    return failed(mode_name);
  }
  // Constant is the starting value, so the chain below only has to tell the other two modes apart
  // and refuse unknown names.
  PadMode mode = PadMode::Constant;
  if (*mode_name == "reflect") {
    mode = PadMode::Reflect;
  } else if (*mode_name == "edge") {
    mode = PadMode::Edge;
  } else if (*mode_name != "constant") {
    return refuse(
        fill("Pad mode '{}' has no equivalent (constant, reflect and edge have)", *mode_name));
  }
  // A copy of the widths, so that the code below treats attribute and operand alike.
  std::vector<std::int64_t> pads;
  if (node.opset() < 11) {
    // Opset 1 names them paddings.
    auto attribute = node.ints_attribute(node.opset() < 2 ? "paddings" : "pads");
    if (!attribute) {
      return failed(attribute);
    }
    if (!*attribute) {
      return refuse("Pad needs its pads attribute");
    }
    pads = std::move(**attribute);
  } else {
    auto known = node.known_integers(1, "pads");
    if (!known) {
      return failed(known);
    }
    pads.assign(known->begin(), known->end());
  }
  // Lists every axis in order unless operand 3 replaces it. Entry i of this list owns pads[i] and
  // pads[i + axes.size()].
  std::vector<std::uint32_t> axes(rank);
  std::iota(axes.begin(), axes.end(), 0U);
  if (node.opset() >= 18 && node.input(3) != nullptr) {
    auto known = node.known_integers(3, "axes");
    if (!known) {
      return failed(known);
    }
    auto named = node.axes(*known, rank);
    if (!named) {
      return failed(named);
    }
    axes = std::move(*named);
  }
  // Needed before the loop below, which reads both halves of `pads` by an offset of axes.size().
  // The length is compared with the named axes, not with the rank.
  if (pads.size() != 2 * axes.size()) {
    return refuse(
        fill("Pad has {} pads for {} axes; it takes two per axis", pads.size(), axes.size()));
  }
  // Axes that are not named keep a width of 0 on both sides, so the options always cover the full
  // rank.
  const std::vector<std::uint32_t> zeros(rank, 0);
  PadOptions options{.before = Dimensions(std::span<const std::uint32_t>(zeros)),
                     .after = Dimensions(std::span<const std::uint32_t>(zeros)),
                     .mode = mode};
  // The begin widths fill the first half and the end widths the second. With rank 2, pads {1, 2,
  // 3, 4} mean 1 before and 3 after on axis 0, and 2 before and 4 after on axis 1. With axes {-1}
  // on rank 3, pads {1, 2} go to axis 2 alone.
  for (std::size_t i = 0; i < axes.size(); ++i) {
    // Both widths of the axis are checked before either is narrowed to 32 bits below.
    for (const std::int64_t width : {pads[i], pads[i + axes.size()]}) {
      if (width < 0) {
        return refuse(
            fill("Pad by {} on axis {} has no equivalent; the pad kind only adds "
                 "elements (crop with Slice)",
                 width, axes[i]));
      }
      if (width > std::int64_t{max_extent}) {
        return refuse(fill("Pad by {} on axis {} exceeds 2^32 - 1", width, axes[i]));
      }
    }
    options.before[axes[i]] = static_cast<std::uint32_t>(pads[i]);
    options.after[axes[i]] = static_cast<std::uint32_t>(pads[i + axes.size()]);
  }
  std::optional<ValueId> fill_value;
  // The fill is read only for the constant mode; under reflect and edge a given fill is neither
  // checked nor brought into the graph.
  if (mode == PadMode::Constant) {
    auto given = pad_fill(node, value);
    if (!given) {
      return failed(given);
    }
    fill_value = *given;
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto padded = node.append(fill_value ? node.graph().pad(*id, *fill_value, options)
                                       : node.graph().pad(*id, options));
  if (!padded) {
    return failed(padded);
  }
  return node.define_graph(0, *padded);
}

// Resize's result extents: the sizes (operand 3, from opset 11) when
// given, else each extent times its scale (operand 1 in opset 10, operand
// 2 after) rounded down in f32 as ONNX does; both known while reading.
// From opset 18 the `axes` attribute names the axes they cover, the others
// keep their extents. The region of interest, the mode and the coordinate
// transformation do not change the shape.
// Resize's keep_aspect_ratio_policy (from opset 18), with ONNX's default.
constexpr Attribute<std::string_view> resize_keep_aspect_ratio_policy{"keep_aspect_ratio_policy",
                                                                      "stretch"};

// Works out one extent per axis, from the sizes if they are given and from the scales if not, and
// hands only these extents to the graph's resize. Both sources must be known while reading,
// because the result's shape follows from them.
Outcome<> resize(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  const std::uint64_t rank = value.shape.rank();
  // Every axis in order by default; sizes and scales are matched to this list by position, not to
  // the axis number.
  std::vector<std::uint32_t> axes(rank);
  std::iota(axes.begin(), axes.end(), 0U);
  if (node.opset() >= 18) {
    auto named = node.ints_attribute("axes");
    if (!named) {
      return failed(named);
    }
    if (*named) {
      auto normalised = node.axes(**named, rank);
      if (!normalised) {
        return failed(normalised);
      }
      axes = std::move(*normalised);
    }
    auto policy = read(node, resize_keep_aspect_ratio_policy);
    if (!policy) {
      return failed(policy);
    }
    // The other policies would alter the extents computed below to keep the proportions of the
    // image, so only stretch lets sizes and scales be taken as they stand.
    if (*policy != "stretch") {
      return refuse(
          fill("Resize keep_aspect_ratio_policy '{}' has no equivalent (stretch has)", *policy));
    }
  }
  // Starts from the input's own extents, so axes outside the list keep theirs and the scales have
  // the old extent to multiply.
  Dimensions sizes = value.shape.dimensions;
  const Value* given_sizes = node.opset() >= 11 ? node.input(3) : nullptr;
  // An operand that is present but has no elements counts as not given, and the scales are used
  // instead.
  if (given_sizes != nullptr && element_count(given_sizes->shape) != 0) {
    auto known = node.known_integers(3, "sizes");
    if (!known) {
      return failed(known);
    }
    if (known->size() != axes.size()) {
      return refuse(fill("Resize has {} sizes for {} axes", known->size(), axes.size()));
    }
    for (std::size_t i = 0; i < axes.size(); ++i) {
      const std::int64_t size = (*known)[i];
      if (size < 0 || size > std::int64_t{max_extent}) {
        return refuse(fill("Resize size {} is outside 0 to 2^32 - 1", size));
      }
      sizes[axes[i]] = static_cast<std::uint32_t>(size);
    }
  } else {
    // From opset 11 the region of interest sits at operand 1, which moves the scales to operand 2.
    const std::size_t index = node.opset() >= 11 ? 2 : 1;
    const Value* scales = node.input(index);
    if (scales == nullptr) {
      return refuse("Resize needs its sizes or its scales");
    }
    if (!scales->floats) {
      return refuse(
          "the scales operand is not known while the model is read (a data-dependent shape)");
    }
    // Keeps the reads by position below in range, for the same reason as with the sizes.
    if (scales->floats->size() != axes.size()) {
      return refuse(fill("Resize has {} scales for {} axes", scales->floats->size(), axes.size()));
    }
    for (std::size_t i = 0; i < axes.size(); ++i) {
      const auto scale = static_cast<float>((*scales->floats)[i]);
      // Rounding down drops the fraction: an extent of 5 scaled by 0.5 is 2.5 and becomes 2. The
      // product is taken in f32 because a product in double can fall on the other side of a whole
      // number.
      const float extent = std::floor(static_cast<float>(sizes[axes[i]]) * scale);
      // Written as a negated condition so that a NaN is refused too, as its comparisons are false.
      // The upper bound is compared in double because 2^32 - 1 is no f32: it would round up to
      // 2^32 and let an extent through that does not fit the cast.
      if (!(extent >= 0.0F && double{extent} <= double{max_extent})) {
        return refuse(fill("Resize by {} on axis {} gives an extent outside 0 to 2^32 - 1",
                           double{scale}, axes[i]));
      }
      sizes[axes[i]] = static_cast<std::uint32_t>(extent);
    }
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto resized = node.append(node.graph().resize(*id, sizes));
  if (!resized) {
    return failed(resized);
  }
  return node.define_graph(0, *resized);
}

// The result's shape is the broadcast of both shapes, so the given one may have a 1 where the
// input is larger: {3, 1} with {1, 4} gives {3, 4}. Then the cheapest form that fits is chosen:
// pass-through, splat, host integers, and last a graph operation.
Outcome<> expand(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  auto requested = node.known_integers(1, "shape");
  if (!requested) {
    return failed(requested);
  }
  auto given = extents_of(*requested, "the shape");
  if (!given) {
    return failed(given);
  }
  auto target = broadcast((*input)->shape.dimensions, given->dimensions);
  if (!target) {
    return refuse(fill("the shape {} does not broadcast with the input's: {}",
                       describe(ElementType::I64, *given), to_string(target.error())));
  }
  const Value& value = **input;
  TensorShape shape(std::move(*target));
  if (shape == value.shape) {
    return node.define(0, value);
  }
  // One number stands for the whole tensor at any size, so this case needs no limit on the number
  // of elements.
  if (value.splat && !value.id) {
    return node.define(
        0, Value{value.type, std::move(shape), std::nullopt, std::nullopt, value.splat});
  }
  // The limit is on the result, since a small input can expand to a huge tensor. Past it the
  // integers go through the graph instead.
  if (value.integers && host_sized(shape)) {
    // Computed in a statement of its own because the next one moves `shape` away.
    auto values = broadcast_values(*value.integers, value.shape, shape);
    return node.define(
        0, Value{value.type, std::move(shape), std::nullopt, std::move(values), std::nullopt});
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto expanded = node.append(node.graph().expand(*id, shape.dimensions));
  if (!expanded) {
    return failed(expanded);
  }
  return node.define_graph(0, *expanded);
}

// Checks that the operands agree off the axis and adds up their extents on it. When all of them
// are known integers and the result is small enough, the values are joined here, so that shapes
// assembled from pieces stay known; otherwise they become one graph operation.
Outcome<> concat(Node& node) {
  if (node.input_count() == 0) {
    return refuse("it has no operands");
  }
  std::vector<const Value*> operands;
  for (std::size_t i = 0; i < node.input_count(); ++i) {
    auto value = node.required(i);
    if (!value) {
      return failed(value);
    }
    operands.push_back(*value);
  }
  // The smallest 64-bit integer marks an absent axis. Neither 0 nor -1 could serve, as both are
  // axes a model may name.
  auto attribute = node.int_attribute("axis", std::numeric_limits<std::int64_t>::min());
  if (!attribute) {
    return failed(attribute);
  }
  if (*attribute == std::numeric_limits<std::int64_t>::min()) {
    return unreadable("Concat needs an axis");
  }
  const Value& first = *operands.front();
  auto axis = node.axis(*attribute, first.shape.rank());
  if (!axis) {
    return failed(axis);
  }
  bool known = true;
  // A 64-bit sum of 32-bit extents, so it can be checked once after the loop.
  std::uint64_t joined = 0;
  for (const Value* value : operands) {
    if (value->type != first.type) {
      return refuse(fill("operand types differ ({} and {})", name(first.type), name(value->type)));
    }
    // The ranks must match before the next loop indexes this operand's extents by the first one's
    // axes.
    if (value->shape.rank() != first.shape.rank()) {
      return refuse("the operands' ranks differ");
    }
    for (std::size_t a = 0; a < first.shape.dimensions.size(); ++a) {
      if (a != *axis && value->shape.dimensions[a] != first.shape.dimensions[a]) {
        return refuse("the operands' extents differ off the concatenation axis");
      }
    }
    joined += value->shape.dimensions[*axis];
    // One operand without known integers sends the whole node to the graph.
    known = known && value->integers.has_value();
  }
  if (joined > max_extent) {
    return refuse("the joined extent exceeds 2^32 - 1");
  }
  Dimensions extents(first.shape.dimensions);
  extents[*axis] = static_cast<std::uint32_t>(joined);
  TensorShape shape(std::move(extents));
  if (known && host_sized(shape)) {
    const std::span<const std::uint32_t> dims(first.shape.dimensions);
    // `outer` counts the blocks before the axis and `inner` the elements behind one step of the
    // axis; the part each operand gives to a block is its extent times `inner`.
    const std::uint64_t outer = *checked_element_count(dims.first(*axis));
    const std::uint64_t inner = *checked_element_count(dims.subspan(*axis + 1));
    std::vector<std::int64_t> values;
    values.reserve(*element_count(shape));
    // Takes one chunk from every operand in turn for each outer block, which is the row-major
    // order of the result. {2, 2} holding 1, 2, 3, 4 joined on axis 1 with {2, 1} holding 5, 6
    // gives 1, 2, 5, 3, 4, 6.
    for (std::uint64_t o = 0; o < outer; ++o) {
      for (const Value* value : operands) {
        const std::uint64_t chunk = value->shape.dimensions[*axis] * inner;
        const auto begin = value->integers->begin() + static_cast<std::ptrdiff_t>(o * chunk);
        values.insert(values.end(), begin, begin + static_cast<std::ptrdiff_t>(chunk));
      }
    }
    return node.define(
        0, Value{first.type, std::move(shape), std::nullopt, std::move(values), std::nullopt});
  }
  // A lone operand not handled above is already the result, so it passes through without an
  // operation.
  if (operands.size() == 1) {
    return node.define(0, first);
  }
  std::vector<ValueId> ids;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    auto id = node.operand(i);
    if (!id) {
      return failed(id);
    }
    ids.push_back(*id);
  }
  auto joined_id = node.append(node.graph().concat(ids, *axis));
  if (!joined_id) {
    return failed(joined_id);
  }
  return node.define_graph(0, *joined_id);
}

// Split's axis, with ONNX's default; its sizes default to equal parts, one
// per output.
constexpr Attribute<std::int64_t> split_axis{"axis", 0};

// Split: one split of a graph value, its pieces the outputs; one slice per
// output of a value known here.
Outcome<> split(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  const Dimensions& from = (*input)->shape.dimensions;
  auto axis = read_axis(node, split_axis, from.size());
  if (!axis) {
    return failed(axis);
  }
  // The sizes may be an attribute or operand 1; they are read with the reader that squeeze uses
  // for its axes, although they are lengths and not axes.
  auto listed = node.axes_from("split", 1);
  if (!listed) {
    return failed(listed);
  }
  const std::uint32_t extent = from[*axis];
  std::vector<std::uint32_t> sizes;
  if (*listed) {
    std::uint64_t total = 0;
    for (const std::int64_t size : **listed) {
      // A size of 0 is allowed and gives an empty piece. The bound by the extent also makes the
      // narrowing below lossless.
      if (size < 0 || static_cast<std::uint64_t>(size) > extent) {
        return refuse(fill("split size {} is outside 0 to {}", size, extent));
      }
      sizes.push_back(static_cast<std::uint32_t>(size));
      total += static_cast<std::uint64_t>(size);
    }
    // Covering the extent exactly is what keeps start + size within the extent in the host loop
    // further down, and one size per output keeps the output index valid.
    if (total != extent || sizes.size() != node.output_count()) {
      return refuse(fill("the split sizes do not cover extent {} with {} outputs", extent,
                         node.output_count()));
    }
  } else {
    auto parts = node.int_attribute("num_outputs", static_cast<std::int64_t>(node.output_count()));
    if (!parts) {
      return failed(parts);
    }
    // The test for a positive number also keeps the division by `count` below from dividing by 0.
    if (*parts <= 0 || static_cast<std::size_t>(*parts) != node.output_count()) {
      return refuse("the number of parts is not the number of outputs");
    }
    const auto count = static_cast<std::uint32_t>(*parts);
    // Equal parts; from opset 18 (num_outputs) each rounded up and the
    // last one what is left, which must not be negative. Before, the
    // extent must divide.
    const std::uint32_t part = extent / count + (extent % count != 0 ? 1 : 0);
    const std::uint64_t leading = std::uint64_t{part} * (count - 1);
    // The rounding can use up the extent too early: 5 in 4 parts gives parts of 2, and the first
    // three already need 6. Refusing that keeps the subtraction for the last size from going below
    // 0.
    if (node.opset() < 18 ? extent % count != 0 : leading > extent) {
      return refuse(fill("extent {} does not split into {} parts", extent, count));
    }
    sizes.assign(count, part);
    sizes.back() = static_cast<std::uint32_t>(extent - leading);
  }
  // A graph value becomes one split, its pieces the node's outputs; a value
  // known here is cut here, one slice per output.
  const bool host = (*input)->integers || ((*input)->splat && !(*input)->id);
  if (!host) {
    auto id = node.operand(0);
    if (!id) {
      return failed(id);
    }
    // The graph's split gives a list of ids, unlike the single id other operations give to
    // node.append, so append is used only to report the error.
    auto pieces = node.graph().split(*id, *axis, sizes);
    if (!pieces) {
      return failed(node.append(std::unexpected(pieces.error())));
    }
    for (std::size_t i = 0; i < pieces->size(); ++i) {
      if (auto done = node.define_graph(i, (*pieces)[i]); !done) {
        return done;
      }
    }
    return {};
  }
  std::vector<std::uint32_t> starts(from.size(), 0);
  std::vector<std::uint32_t> stops(from.begin(), from.end());
  const std::vector<std::uint32_t> steps(from.size(), 1);
  std::uint32_t start = 0;
  // Only the bounds on the split axis change between turns; the other axes stay whole. Each piece
  // starts where the one before it stopped, and result i takes piece i.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    starts[*axis] = start;
    stops[*axis] = start + sizes[i];
    if (auto done = sliced(node, starts, stops, steps, i); !done) {
      return done;
    }
    start += sizes[i];
  }
  return {};
}

// Bounds are clamped as ONNX clamps them. A negative step walks its axis
// backwards from the start to the end: it is a flip of that axis, then a
// forward slice of the flipped positions (index i is d - 1 - i there), and
// a walk that takes one element or none is a forward slice alone.
Outcome<> slice(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  std::vector<std::int64_t> starts;
  std::vector<std::int64_t> ends;
  std::optional<std::vector<std::int64_t>> axes;
  std::optional<std::vector<std::int64_t>> steps;
  // Before opset 10 there are no steps, so `steps` stays empty and each step is taken as 1 below.
  if (node.opset() < 10) {
    auto s = node.ints_attribute("starts");
    auto e = node.ints_attribute("ends");
    auto a = node.ints_attribute("axes");
    if (!s || !e || !a) {
      return std::unexpected(!s ? s.error() : !e ? e.error() : a.error());
    }
    if (!*s || !*e) {
      return unreadable("Slice needs starts and ends");
    }
    starts = std::move(**s);
    ends = std::move(**e);
    axes = std::move(*a);
  } else {
    auto s = node.known_integers(1, "starts");
    auto e = node.known_integers(2, "ends");
    if (!s || !e) {
      return std::unexpected(!s ? s.error() : e.error());
    }
    starts.assign(s->begin(), s->end());
    ends.assign(e->begin(), e->end());
    if (node.input(3) != nullptr) {
      auto a = node.known_integers(3, "axes");
      if (!a) {
        return failed(a);
      }
      axes.emplace(a->begin(), a->end());
    }
    if (node.input(4) != nullptr) {
      auto t = node.known_integers(4, "steps");
      if (!t) {
        return failed(t);
      }
      steps.emplace(t->begin(), t->end());
    }
  }
  const Dimensions& from = (*input)->shape.dimensions;
  const std::size_t count = starts.size();
  // All lists are read with the same position below, so they must have the same length; an absent
  // list is exempt because it has a default.
  if (ends.size() != count || (axes && axes->size() != count) ||
      (steps && steps->size() != count)) {
    return refuse("starts, ends, axes and steps differ in length");
  }
  std::vector<std::int64_t> listed_axes(count);
  if (axes) {
    listed_axes = *axes;
  } else {
    // Without axes the bounds apply to the leading ones: two starts on rank 4 cut axes 0 and 1.
    std::iota(listed_axes.begin(), listed_axes.end(), std::int64_t{0});
  }
  auto normalised = node.axes(listed_axes, from.size());
  if (!normalised) {
    return failed(normalised);
  }
  // The defaults keep an axis whole, so axes the model does not name pass through sliced
  // untouched. They are indexed by axis, while the model's lists are indexed by position.
  std::vector<std::uint32_t> lower(from.size(), 0);
  std::vector<std::uint32_t> upper(from.begin(), from.end());
  std::vector<std::uint32_t> stride(from.size(), 1);
  std::vector<std::uint32_t> flips;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t axis = (*normalised)[i];
    const std::int64_t step = steps ? (*steps)[i] : 1;
    if (step == 0) {
      return refuse("a step is 0");
    }
    const auto extent = static_cast<std::int64_t>(from[axis]);
    if (step < 0) {
      // The start clamped to [0, d - 1], the end to [-1, d - 1], each after
      // a negative one is counted from the end.
      const auto from_end = [extent](std::int64_t bound, std::int64_t lowest) {
        if (bound < 0) {
          bound = bound < -extent ? lowest : bound + extent;
        }
        return std::clamp(bound, lowest, extent - 1);
      };
      const std::int64_t first = from_end(starts[i], 0);
      const std::int64_t last = from_end(ends[i], -1);
      // The smallest 64-bit integer has no positive counterpart, so it is not negated but replaced
      // by the extent. A longer step is cut to the extent as well, which takes the same elements
      // and makes the step fit 32 bits.
      const std::int64_t stride_back = step == INT64_MIN ? extent : std::min(-step, extent);
      if (extent == 0 || first <= last) {
        lower[axis] = 0;
        upper[axis] = 0;
        continue;
      }
      // The number of elements walked, rounded up. With extent 5, start -1, a very low end and
      // step -2, `first` is 4 and `last` is -1, so (4 + 1 + 2 - 1) / 2 = 3 elements: 4, 2 and 0.
      const std::int64_t taken = (first - last + stride_back - 1) / stride_back;
      // A single element has no direction, so it is cut forwards without a flip: extent 5, start
      // 3, end 1 and step -4 give the range 3 to 4. The step stays 1.
      if (taken == 1) {
        lower[axis] = static_cast<std::uint32_t>(first);
        upper[axis] = static_cast<std::uint32_t>(first + 1);
        continue;
      }
      flips.push_back(axis);
      // Turns the positions into those of the flipped axis. For first 4, last -1 and extent 5 the
      // range becomes 0 to 5 with step 2, which reads flipped positions 0, 2 and 4, the original
      // 4, 2 and 0. `last` is excluded in both directions, so no 1 is added.
      lower[axis] = static_cast<std::uint32_t>(extent - 1 - first);
      upper[axis] = static_cast<std::uint32_t>(extent - 1 - last);
      stride[axis] = static_cast<std::uint32_t>(stride_back);
      continue;
    }
    // Negative bounds count from the end, and anything past either end is pulled in. With extent
    // 5, a start of -3 becomes 2, an end of 100 becomes 5 and a bound of -9 becomes 0.
    auto clamp = [extent](std::int64_t bound) {
      if (bound < 0) {
        bound = bound < -extent ? 0 : bound + extent;
      }
      return static_cast<std::uint32_t>(std::min(bound, extent));
    };
    lower[axis] = clamp(starts[i]);
    // An end before the start gives an empty range at the start, which keeps the start <= stop
    // rule that sliced needs.
    upper[axis] = std::max(lower[axis], clamp(ends[i]));
    // A step at least the extent takes one element at most, as the extent
    // itself does; so the step fits 32 bits.
    stride[axis] = static_cast<std::uint32_t>(std::min(step, std::max<std::int64_t>(extent, 1)));
  }
  // node.axes refused an axis named twice, so the flips are distinct.
  std::ranges::sort(flips);
  return sliced(node, lower, upper, stride, 0, flips);
}

// Gather's axis, with ONNX's default.
constexpr Attribute<std::int64_t> gather_axis{"axis", 0};

// Replaces the axis of the data by the shape of the indices. When both are known integers the
// lookup happens here, which keeps the common step of picking one extent out of a shape known
// while reading; otherwise the graph gathers.
Outcome<> gather(Node& node) {
  auto table = node.required(0);
  auto indices = node.required(1);
  if (!table || !indices) {
    return std::unexpected(table ? indices.error() : table.error());
  }
  if (!is_integer((*indices)->type)) {
    return refuse(fill("the indices are {}, not integers", name((*indices)->type)));
  }
  const Value& source = **table;
  const Value& picks = **indices;
  auto axis = read_axis(node, gather_axis, source.shape.rank());
  if (!axis) {
    return failed(axis);
  }
  const std::span<const std::uint32_t> dims(source.shape.dimensions);
  // The result's extents are those before the axis, then all of the indices' extents, then those
  // after the axis. Indices of rank 0 add none, so the axis disappears.
  Dimensions extents(dims.first(*axis));
  for (const std::uint32_t extent : picks.shape.dimensions) {
    extents.push_back(extent);
  }
  for (const std::uint32_t extent : dims.subspan(*axis + 1)) {
    extents.push_back(extent);
  }
  TensorShape shape(std::move(extents));
  if (source.integers && picks.integers && host_sized(shape)) {
    const std::uint64_t outer = *checked_element_count(dims.first(*axis));
    const std::uint64_t inner = *checked_element_count(dims.subspan(*axis + 1));
    const auto extent = static_cast<std::int64_t>(dims[*axis]);
    std::vector<std::int64_t> values;
    values.reserve(*element_count(shape));
    for (std::uint64_t o = 0; o < outer; ++o) {
      // `pick` is a copy, so making it non-negative below does not alter the known indices.
      for (std::int64_t pick : *picks.integers) {
        // Checked before the offset is formed, because a wrong index would read outside the
        // source's values. The range runs from -extent to extent - 1.
        if (pick < -extent || pick >= extent) {
          return refuse(fill("index {} is outside extent {}", pick, extent));
        }
        pick = pick < 0 ? pick + extent : pick;
        // Skips whole outer blocks, then whole entries of the axis. Source {3, 2} holding 1 to 6
        // with indices 2 and 0 on axis 0 copies 5, 6 and then 1, 2.
        const auto begin = source.integers->begin() +
                           static_cast<std::ptrdiff_t>((o * static_cast<std::uint64_t>(extent) +
                                                        static_cast<std::uint64_t>(pick)) *
                                                       inner);
        values.insert(values.end(), begin, begin + static_cast<std::ptrdiff_t>(inner));
      }
    }
    return node.define(
        0, Value{source.type, std::move(shape), std::nullopt, std::move(values), std::nullopt});
  }
  // The Compose calls hand back plain ids with no check between them; the outcome to return comes
  // from c.result.
  Compose c(node);
  const ValueId table_id = c.operand(0);
  const ValueId indices_id = c.operand(1);
  return c.result(0, c.gather(table_id, indices_id, *axis));
}

// Shape's start (from opset 15), with ONNX's default; the end left out is
// the rank.
constexpr Attribute<std::int64_t> shape_start{"start", 0};

// Gives the input's extents as known integers. Only the shape is read, so the result is known even
// when the input's elements are computed by the graph, and handlers that need known integers can
// use it.
Outcome<> shape(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  const Dimensions& dims = (*input)->shape.dimensions;
  const auto rank = static_cast<std::int64_t>(dims.size());
  auto start = read(node, shape_start);
  // Built here and not as a constant beside the start, because the default depends on the input's
  // rank.
  auto end = read(node, Attribute<std::int64_t>{"end", rank});
  if (!start || !end) {
    return failed(start ? end : start);
  }
  // Bounds outside the rank are pulled in, not refused. For rank 4 a start of -2 becomes 2, and
  // with the default end the last two extents are given.
  auto clamp = [rank](std::int64_t bound) {
    bound = bound < 0 ? std::max<std::int64_t>(bound + rank, 0) : bound;
    return std::min(bound, rank);
  };
  const std::int64_t first = clamp(*start);
  // An end before the start gives an empty list; without the maximum the iterator range below
  // would run backwards.
  const std::int64_t last = std::max(first, clamp(*end));
  std::vector<std::int64_t> values(dims.begin() + first, dims.begin() + last);
  const auto count = static_cast<std::uint32_t>(values.size());
  return node.define(0, Value{ElementType::I64, TensorShape{count}, std::nullopt, std::move(values),
                              std::nullopt});
}

// Like shape, this needs only the extents, so the count is known whether or not the elements are.
Outcome<> size(Node& node) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  const auto count = element_count((*input)->shape);
  // The upper half of the unsigned range has no place in a signed 64-bit integer and would turn
  // negative in the cast below.
  if (!count || *count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return refuse("the element count exceeds 64-bit integers");
  }
  return node.define(0, Value{ElementType::I64, TensorShape{}, std::nullopt,
                              std::vector{static_cast<std::int64_t>(*count)}, std::nullopt});
}

namespace {

// Converts a float known here to an integer type as C++ does (toward
// zero); absent when it does not fit 64 bits.
std::optional<std::int64_t> truncated(double value, ElementType type) {
  // Must come before the cast to std::int64_t, which is undefined in C++ for NaN, infinities and
  // numbers beyond its range.
  if (!std::isfinite(value) || std::fabs(value) >= 0x1p63) {
    return std::nullopt;
  }
  // Bool asks whether the number differs from 0, so it is settled before the truncation: 0.5 is
  // true, though it truncates to 0.
  if (type == ElementType::Bool) {
    return value != 0.0 ? 1 : 0;
  }
  return wrap_to(type, static_cast<std::int64_t>(value));
}

// Result 0 is operand 0 as `type`: computed here for a host value, the
// same value when the type does not change, a cast in the graph otherwise.
Outcome<> cast_to(Node& node, ElementType type) {
  auto input = data(node);
  if (!input) {
    return failed(input);
  }
  const Value& value = **input;
  if (value.type == type) {
    return node.define(0, value);
  }
  // Bool is named apart from the integer types because its elements are held as integers on the
  // host as well.
  const bool integral = is_integer(type) || type == ElementType::Bool;
  if (value.integers) {
    std::optional<std::vector<std::int64_t>> values;
    std::optional<double> splat;
    if (integral) {
      values = *value.integers;
      for (auto& element : *values) {
        element = wrap_to(type, element);
      }
    } else if (!value.integers->empty() &&
               std::ranges::all_of(*value.integers, [&](std::int64_t element) {
                 return element == value.integers->front();
               })) {
      const std::int64_t first = value.integers->front();
      // U64 elements are kept in signed 64-bit storage, so one with the top bit set reads as
      // negative. A stored -1 stands for 2^64 - 1 and has to go through the unsigned type to
      // become the right double.
      const bool unsigned_wide = value.type == ElementType::U64 && first < 0;
      splat = unsigned_wide ? static_cast<double>(static_cast<std::uint64_t>(first))
                            : static_cast<double>(first);
    }
    if (values || splat) {
      return node.define(0, Value{type, value.shape, std::nullopt, std::move(values), splat});
    }
  }
  // Reached for floats known as one number that has not entered the graph; a splat with an id is
  // cast by the graph.
  if (value.splat && !value.id) {
    if (!integral) {
      // The number is kept as the double it was, without rounding to the narrower type. That is
      // why float_range checks its bounds against the largest f32.
      return node.define(0, Value{type, value.shape, std::nullopt, std::nullopt, value.splat});
    }
    const auto element = truncated(*value.splat, type);
    // Integers are stored element by element, so a splat turned into integers needs the size limit
    // that a float splat does not.
    if (element && host_sized(value.shape)) {
      return node.define(
          0, Value{type, value.shape, std::nullopt,
                   std::vector<std::int64_t>(*element_count(value.shape), *element), std::nullopt});
    }
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto converted = node.append(node.graph().cast(*id, type));
  if (!converted) {
    return failed(converted);
  }
  return node.define_graph(0, *converted);
}

}  // namespace

Outcome<> cast(Node& node) {
  // The attribute is required, and the reader takes a default, so its absence has to be told apart
  // before the read.
  if (node.attribute("to") == nullptr) {
    return unreadable("Cast needs its to attribute");
  }
  auto to = read_type(node, Attribute<std::int64_t>{"to", 0});
  if (!to) {
    return failed(to);
  }
  // Reading can succeed with a type ONNX defines but the graph has no counterpart for; that is a
  // refusal, not an unreadable model.
  if (!to->type) {
    return refuse(fill("the target type {} is one the graph lacks", to->name()));
  }
  return cast_to(node, *to->type);
}

// Only the type of operand 1 is used, so its elements need not be known.
Outcome<> cast_like(Node& node) {
  auto like = node.required(1);
  if (!like) {
    return failed(like);
  }
  return cast_to(node, (*like)->type);
}

Outcome<> constant(Node& node) {
  // The attribute's name says in which form the value is given, so exactly one must be present for
  // the choice to be clear.
  if (node.proto().attribute_size() != 1) {
    return unreadable("Constant needs exactly one attribute");
  }
  const ::onnx::AttributeProto& attribute = node.proto().attribute(0);
  const std::string& which = attribute.name();
  if (which == "value") {
    auto value = read_tensor_proto(attribute.t());
    if (!value) {
      return failed(value);
    }
    return node.define(0, std::move(*value));
  }
  if (which == "value_int") {
    return node.define(0, Value{ElementType::I64, TensorShape{}, std::nullopt,
                                std::vector<std::int64_t>{attribute.i()}, std::nullopt});
  }
  if (which == "value_ints") {
    std::vector<std::int64_t> values(attribute.ints().begin(), attribute.ints().end());
    const auto count = static_cast<std::uint32_t>(values.size());
    return node.define(0, Value{ElementType::I64, TensorShape{count}, std::nullopt,
                                std::move(values), std::nullopt});
  }
  if (which == "value_float") {
    return node.define(0, Value{ElementType::F32, TensorShape{}, std::nullopt, std::nullopt,
                                double{attribute.f()}});
  }
  if (which == "value_floats") {
    const auto count = static_cast<std::uint32_t>(attribute.floats_size());
    std::optional<double> splat;
    // A NaN differs from itself, so a list that contains one gets no splat. The count is tested
    // first because an empty list has no element 0.
    if (count > 0 && std::ranges::all_of(attribute.floats(),
                                         [&](float f) { return f == attribute.floats(0); })) {
      splat = double{attribute.floats(0)};
    }
    Value known{ElementType::F32, TensorShape{count}, std::nullopt, std::nullopt, splat};
    // The single elements are kept as well, up to a limit, because resize needs its scales one by
    // one: a list such as 1, 1, 2, 2 has no splat.
    if (count <= max_host_floats) {
      known.floats.emplace(attribute.floats().begin(), attribute.floats().end());
    }
    return node.define(0, std::move(known));
  }
  return refuse(fill("a constant given as '{}' has no equivalent", which));
}

// Fills a known shape with one element. A float fill is kept as one number whatever the size,
// while an integer fill is written out when the tensor is small enough to hold here: shape {2, 3}
// with an integer 7 gives six sevens.
Outcome<> constant_of_shape(Node& node) {
  auto requested = node.known_integers(0, "shape");
  if (!requested) {
    return failed(requested);
  }
  auto shape = extents_of(*requested, "the shape");
  if (!shape) {
    return failed(shape);
  }
  // The fill used when the attribute is absent: an F32 zero.
  Value fill{ElementType::F32, TensorShape{}, std::nullopt, std::nullopt, 0.0};
  if (const auto* given = node.attribute("value"); given != nullptr) {
    auto value = read_tensor_proto(given->t());
    if (!value) {
      return failed(value);
    }
    // An absent count does not equal 1 either, so a shape too large to count is refused by the
    // same test. The single element is what front() relies on below.
    if (element_count(value->shape) != std::uint64_t{1}) {
      return refuse("the fill value is not a single element");
    }
    fill = std::move(*value);
  }
  std::optional<std::vector<std::int64_t>> values;
  if (fill.integers && host_sized(*shape)) {
    // Has to happen before the return below, which moves the shape away.
    values.emplace(*element_count(*shape), fill.integers->front());
  }
  return node.define(
      0, Value{fill.type, std::move(*shape), std::nullopt, std::move(values), fill.splat});
}

namespace {

// A float Range of known scalars: start + i * delta for i below
// max(ceil((limit - start) / delta), 0), counted in the operands' type as
// ONNX counts it; an iota scaled and shifted in the graph.
Outcome<> float_range(Node& node) {
  const std::array<std::string_view, 3> roles{"start", "limit", "delta"};
  std::array<double, 3> bounds{};
  // range() has already found operand 0 present and of a float type, so it is dereferenced here
  // without a test. Its type is then demanded of the other two.
  const ElementType type = node.input(0)->type;
  for (std::size_t i = 0; i < 3; ++i) {
    const Value* value = node.input(i);
    if (value == nullptr || value->type != type || value->shape.rank() != 0) {
      return refuse(fill("its {} is not a {} scalar", roles[i], name(type)));
    }
    if (!value->splat) {
      return refuse(
          fill("the {} operand is not known while the model is read (a data-dependent shape)",
               roles[i]));
    }
    bounds[i] = *value->splat;
  }
  const auto [start, limit, delta] = bounds;
  // An f32 bound must be an f32 (a bound cast down from f64 may not be).
  const double largest = type == ElementType::F32 ? double{std::numeric_limits<float>::max()}
                                                  : std::numeric_limits<double>::max();
  // False for infinities and for NaN as well, since a comparison with NaN does not hold.
  const auto representable = [&](double bound) { return std::fabs(bound) <= largest; };
  if (delta == 0 || !representable(start) || !representable(limit) || !representable(delta)) {
    return refuse(fill("delta is 0, or a bound is not a finite {}", name(type)));
  }
  // The bounds are narrowed first and the division is done in f32, because rounding can move the
  // quotient across a whole number and change the count by one. For start 0, limit 1 and delta 0.3
  // the quotient is a little over 3.3, so there are 4 elements.
  const double steps =
      type == ElementType::F32
          ? static_cast<double>(std::ceil((static_cast<float>(limit) - static_cast<float>(start)) /
                                          static_cast<float>(delta)))
          : std::ceil((limit - start) / delta);
  // Past the largest extent, or not a number (the difference of two
  // bounds overflows to infinities of the same sign).
  if (!(steps <= static_cast<double>(max_extent))) {
    return refuse("the range is longer than 2^32 - 1, or its length is not a number");
  }
  // A direction that never reaches the limit gives an empty range, and a negative count never
  // reaches the cast.
  const std::array<std::uint32_t, 1> count{steps <= 0 ? 0U : static_cast<std::uint32_t>(steps)};
  Compose c(node);
  const ValueId counted = c.iota(count, 0, type);
  const ValueId stepped = c.mul(counted, c.literal(delta, type));
  return c.result(0, c.add(stepped, c.literal(start, type)));
}

}  // namespace

// Float ranges go to the graph and integer ranges are computed here, so that indices and shapes
// built from them stay known. In both cases start, limit and delta must be known, as they decide
// the length of the result.
Outcome<> range(Node& node) {
  if (node.input(0) != nullptr && is_float(node.input(0)->type)) {
    return float_range(node);
  }
  std::array<std::int64_t, 3> bounds{};
  const std::array<std::string_view, 3> roles{"start", "limit", "delta"};
  ElementType type = ElementType::I64;
  for (std::size_t i = 0; i < 3; ++i) {
    auto known = node.known_integers(i, roles[i]);
    if (!known) {
      return failed(known);
    }
    if (known->size() != 1) {
      return refuse(fill("{} is not a scalar", roles[i]));
    }
    bounds[i] = known->front();
    type = node.input(i)->type;
  }
  const auto [start, limit, delta] = bounds;
  if (delta == 0) {
    return refuse("delta is 0");
  }
  // ceil((limit - start) / delta), at least 0; long double holds any
  // difference of two 64-bit integers exactly.
  const long double span = static_cast<long double>(limit) - static_cast<long double>(start);
  const long double steps = span / static_cast<long double>(delta);
  // Tested before the cast to 32 bits and before memory is reserved, so an enormous span costs
  // nothing.
  if (steps > static_cast<long double>(max_host_elements)) {
    return refuse("the range is too long to compute while reading");
  }
  // Rounds up so that a partial last step still counts: 0 to 10 by 3 gives 4 elements, namely 0,
  // 3, 6 and 9. A span against the direction of delta gives an empty result.
  const auto count = steps <= 0 ? std::uint32_t{0} : static_cast<std::uint32_t>(std::ceil(steps));
  std::vector<std::int64_t> values;
  values.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps modulo 2^64 where signed overflow would be undefined, and it still
    // comes out right for a negative delta: from 5 down to -1 by -2 the elements are 5, 3 and 1.
    const std::uint64_t offset = std::uint64_t{i} * static_cast<std::uint64_t>(delta);
    values.push_back(
        wrap_to(type, static_cast<std::int64_t>(static_cast<std::uint64_t>(start) + offset)));
  }
  return node.define(
      0, Value{type, TensorShape{count}, std::nullopt, std::move(values), std::nullopt});
}

// Refuses without looking at the node, because the graph needs every extent while it is being
// built and no operand or attribute could change that.
Outcome<> data_dependent(Node& /*node*/) {
  return refuse(
      "its result's shape depends on its operands' values (a data-dependent shape), which the "
      "graph cannot express");
}

}  // namespace graph::onnx::detail::shape

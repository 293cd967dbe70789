/*
 * Makes the body of a repeat operation and attaches it to the builder that encloses it, in two
 * halves around the caller's code. `RepeatSteps::start` checks the request against the enclosing
 * fragment and returns a `RegionBuilder` with fresh arguments; once the caller has filled it and
 * named its yields, `RepeatSteps::finish` checks those, turns the builder into a `Region` and
 * appends one operation to the enclosing fragment. Around the caller's code, `sizes` notes how
 * large the enclosing builder is and `cut_back_to` returns it to that state if the body changed it
 * or threw.
 */
#include "graph/building/region_builder.hpp"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "graph/building/compute_graph.hpp"
#include "graph/building/pipeline_steps.hpp"
#include "graph/storage/id_counter.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace detail {

const ValueSequence* find_sequence(std::span<const ValueSequence> sequences,
                                   ValueSequenceId id) noexcept {
  if (sequences.empty()) {
    return nullptr;
  }
  // Consecutive numbering makes the distance from the first id the index. An id below the first
  // wraps round to a huge unsigned number, so the one bound check covers both ends: with ids 5 and
  // 6 held, id 6 gives index 1, and id 3 gives 4294967294, which is null.
  const std::uint32_t index = id.number - sequences.front().id.number;
  return index < sequences.size() ? &sequences[index] : nullptr;
}

namespace {

template <class T>
Result<T> refusal(GraphError error) {
  return Result<T>(std::unexpect, std::move(error));
}

// The shape of a value that a check has already found in `parts`.
const TensorShape& checked_shape(const Fragment& parts, ValueId value) {
  // A missing shape here means an earlier check was skipped, so it throws rather than returning a
  // refusal to the caller.
  const TensorShape* shape = parts.shapes.find(value);
  if (shape == nullptr) {
    throw InvariantFailure("inputs were validated");
  }
  return *shape;
}

}  // namespace

Result<RegionBuilder> RepeatSteps::start(const Fragment& outer,
                                         std::span<const ValueSequence> sequences,
                                         const RepeatRequest& request, std::uint32_t depth) {
  // Refusing a zero count also guards `front()` further down: a sequence must hold at least
  // `count` entries, hence at least one.
  if (request.count == 0 || request.carried.empty()) {
    return refusal<RegionBuilder>(GraphError::EmptyRepeat{});
  }
  for (const std::vector<ValueId>* values : {&request.carried, &request.invariant}) {
    for (const ValueId value : *values) {
      if (!outer.values.contains(value)) {
        return refusal<RegionBuilder>(GraphError::UnknownValue{value});
      }
    }
  }
  // All ids are resolved before any length is compared, so an unknown sequence is reported even
  // when a too short one stands ahead of it in the request.
  std::vector<const ValueSequence*> iterated;
  iterated.reserve(request.iterated.size());
  for (const ValueSequenceId id : request.iterated) {
    const ValueSequence* sequence = find_sequence(sequences, id);
    if (sequence == nullptr) {
      return refusal<RegionBuilder>(GraphError::UnknownSequence{id});
    }
    iterated.push_back(sequence);
  }
  for (const ValueSequence* sequence : iterated) {
    if (sequence->values.size() < request.count) {
      return refusal<RegionBuilder>(GraphError::ShortSequence{.sequence = sequence->id,
                                                              .available = sequence->values.size(),
                                                              .required = request.count});
    }
  }
  // `depth` is the enclosing builder's own: at 63 the new body sits at 64 and is accepted, at 64
  // it is refused.
  if (depth >= max_body_depth) {
    return refusal<RegionBuilder>(GraphError::InvalidShape{"Repeat bodies nest at most 64 deep"});
  }

  // The order carried, invariant, iterated fixes the argument numbers: with two carried, one
  // invariant and one iterated, the arguments are 0 and 1, then 2, then 3. `finish` relies on the
  // carried ones coming first.
  std::vector<ArgumentSource> argument_shapes;
  argument_shapes.reserve(request.carried.size() + request.invariant.size() + iterated.size());
  for (const std::vector<ValueId>* values : {&request.carried, &request.invariant}) {
    for (const ValueId value : *values) {
      argument_shapes.push_back({&checked_shape(outer, value), outer.shapes.known_type(value)});
    }
  }
  // Every entry of a sequence has its first entry's shape and type, and a
  // sequence that is long enough has one.
  for (const ValueSequence* sequence : iterated) {
    const ValueId first = sequence->values.front();
    argument_shapes.push_back({&checked_shape(outer, first), outer.shapes.known_type(first)});
  }
  // The builder is constructed here and moved in, because its constructor is private and open to
  // `RepeatSteps` as a friend, not to `Result`.
  return Result<RegionBuilder>(std::in_place, RegionBuilder(argument_shapes, depth + 1));
}

// `repeat` returns this after cutting the enclosing builder back, and ahead of any refusal the
// body itself returned. A body that throws gets its exception passed on instead.
GraphError RepeatSteps::changed_enclosing() {
  return GraphError::InvalidShape{"Repeat body must not change the enclosing builder"};
}

Result<std::vector<ValueId>> RepeatSteps::finish(Fragment& outer, const RepeatRequest& request,
                                                 RegionBuilder&& body,
                                                 std::vector<ValueId>&& yields) {
  const std::size_t carried = request.carried.size();
  if (yields.size() != carried) {
    return refusal<std::vector<ValueId>>(
        GraphError::YieldArity{.expected = carried, .actual = yields.size()});
  }
  // Membership comes before the shape comparison, since `checked_shape` would throw on a yield the
  // body does not hold.
  for (const ValueId yield : yields) {
    if (!body.parts_.values.contains(yield)) {
      return refusal<std::vector<ValueId>>(GraphError::UnknownValue{yield});
    }
  }
  // Argument i of the body stands for carried value i, with its shape and
  // type.
  const ShapeMap& body_shapes = body.parts_.shapes;
  // Position matters, not just the set of shapes: if the carried values have shapes [2] and [3]
  // and the body yields them swapped, index 0 is refused.
  for (std::size_t i = 0; i < carried; ++i) {
    if (checked_shape(body.parts_, yields[i]) != checked_shape(body.parts_, body.arguments_[i]) ||
        body_shapes.known_type(yields[i]) != body_shapes.known_type(body.arguments_[i])) {
      return refusal<std::vector<ValueId>>(GraphError::YieldShape{.index = i});
    }
  }

  // Room in both counters, then every list the graph will hold, before the
  // first change.
  require_room(outer.next_operation, 1);
  require_room(outer.next_value, carried);
  std::vector<ValueId> results;
  results.reserve(carried);
  ShapeList result_shapes;
  result_shapes.reserve(carried);
  std::vector<ElementType> result_types;
  result_types.reserve(carried);
  for (std::size_t i = 0; i < carried; ++i) {
    // The ids are worked out ahead of the append, from the counter as it stands: with `next_value`
    // at 7 and two carried values, the results are 7 and 8. The list that the append returns is
    // not read, so both must number alike.
    results.push_back(ValueId{outer.next_value + static_cast<std::uint32_t>(i)});
    // Read from the body's arguments while it still has them; `into_region` below moves them away.
    result_shapes.push_back(checked_shape(body.parts_, body.arguments_[i]));
    result_types.push_back(body_shapes.known_type(body.arguments_[i]));
  }
  // Iterated sequences are not among the operation's inputs; the `Repeat` record keeps their ids.
  // The two counts stored there tell where the carried inputs end and the invariant ones begin.
  InputList inputs;
  inputs.reserve(carried + request.invariant.size());
  for (const std::vector<ValueId>* values : {&request.carried, &request.invariant}) {
    for (const ValueId value : *values) {
      inputs.push_back(value);
    }
  }
  Repeat repeat{.count = request.count,
                .carried_inputs = carried,
                .invariant_inputs = request.invariant.size(),
                .iterated_inputs = request.iterated,
                .body = std::move(body).into_region(std::move(yields))};
  op::OpKind kind = op::OpKind::repeat(std::move(repeat));

  Result<ResultList> appended = detail::append_operation(
      outer.operations, outer.values, outer.shapes, outer.next_operation, outer.next_value,
      std::move(kind), std::span<const ValueId>(inputs), std::span<TensorShape>(result_shapes),
      std::span<const ElementType>(result_types));
  if (!appended) {
    return pass_error<std::vector<ValueId>>(std::move(appended));
  }
  return results;
}

}  // namespace detail

RegionBuilder::RegionBuilder(std::span<const detail::ArgumentSource> argument_shapes,
                             std::uint32_t depth)
    : depth_(depth) {
  // Checked for all arguments at once, counting from 0, before the first id is taken.
  require_room(0, argument_shapes.size());
  parts_.shapes.reserve(argument_shapes.size());
  arguments_.reserve(argument_shapes.size());
  for (const detail::ArgumentSource& source : argument_shapes) {
    const ValueId argument{take_next(parts_.next_value)};
    parts_.values.insert(argument);
    parts_.shapes.insert(argument, *source.shape, source.type);
    arguments_.push_back(argument);
  }
}

Region RegionBuilder::into_region(std::vector<ValueId>&& yields) && {
  Region region;
  region.arguments = std::move(arguments_);
  region.operations.reserve(parts_.operations.size());
  for (Operation& operation : parts_.operations) {
    region.operations.push_back(std::move(operation));
  }
  region.yields = std::move(yields);
  // Exchanging rather than moving leaves the builder's names definitely empty.
  region.operation_names = std::exchange(parts_.names, {});
  // Shapes and types are split into two maps keyed by the same values. The hint at the end suits
  // entries that arrive in ascending order.
  for (const auto [value, shape] : parts_.shapes) {
    region.value_shapes.emplace_hint(region.value_shapes.end(), value, shape);
    region.value_types.emplace_hint(region.value_types.end(), value,
                                    parts_.shapes.known_type(value));
  }
  return region;
}

template <class Builder>
std::uint32_t FrontDoors<Builder>::depth() const noexcept {
  // The compile-time branch is needed because `depth_` is a member of `RegionBuilder`; a graph is
  // the outermost level, 0.
  if constexpr (std::is_same_v<Builder, RegionBuilder>) {
    return static_cast<const Builder&>(*this).depth_;
  } else {
    return 0;
  }
}

template <class Builder>
detail::BuilderSizes FrontDoors<Builder>::sizes() const noexcept {
  const detail::Fragment& parts = fragment();
  // The value set is kept whole, so that `cut_back_to` can assign it back. For a body the
  // graph-only sizes stay 0 and compare equal.
  detail::BuilderSizes sizes{.values = parts.values,
                             .shapes = parts.shapes.size(),
                             .operations = parts.operations.size(),
                             .next_value = parts.next_value,
                             .next_operation = parts.next_operation};
  if constexpr (std::is_same_v<Builder, ComputeGraph>) {
    const Builder& graph = static_cast<const Builder&>(*this);
    sizes.inputs = graph.inputs_.size();
    sizes.sequences = graph.sequences_.size();
    sizes.outputs = graph.outputs_.size();
    sizes.next_sequence = graph.next_sequence_;
  }
  return sizes;
}

namespace {

// Removes the entries of `list` from the `size`th on.
template <class List>
void cut_back(List& list, std::size_t size) noexcept {
  // Popping needs no default-constructible element, as `resize` would, and leaves a list that is
  // already short enough alone.
  while (list.size() > size) {
    list.pop_back();
  }
}

}  // namespace

// Every public call only adds to a builder, so the lists it grew hold what
// they held before, followed by what was added: cutting them back to their
// earlier sizes restores the builder. The use index may have indexed the
// operations removed, so it starts over.
template <class Builder>
void FrontDoors<Builder>::cut_back_to(const detail::BuilderSizes& sizes) noexcept {
  Builder& self = static_cast<Builder&>(*this);
  detail::Fragment& parts = fragment();
  // No name to remove with them: name_operation refuses while a body is
  // being built.
  cut_back(parts.operations, sizes.operations);
  parts.plain_operations = 0;  // a lower bound again, whichever were removed
  parts.shapes.truncate(sizes.shapes);
  parts.values = sizes.values;
  // Rewinding the counters means later appends reuse the removed numbers, so ids the body got from
  // this builder must not be kept.
  parts.next_value = sizes.next_value;
  parts.next_operation = sizes.next_operation;
  self.uses_ = detail::UseCache();
  if constexpr (std::is_same_v<Builder, ComputeGraph>) {
    cut_back(self.inputs_, sizes.inputs);
    cut_back(self.sequences_, sizes.sequences);
    // Needs a snapshot with at least one value. `repeat` takes its snapshot after `start` has
    // found a carried value in this builder, so there is one.
    self.outputs_.truncate(sizes.outputs, (*sizes.values.begin()).number);
    self.next_sequence_ = sizes.next_sequence;
  }
}

// `repeat` is defined in a header and calls these for both builders, while their definitions are
// here; without the instantiations those calls would not link.
template std::uint32_t FrontDoors<ComputeGraph>::depth() const noexcept;
template std::uint32_t FrontDoors<RegionBuilder>::depth() const noexcept;
template detail::BuilderSizes FrontDoors<ComputeGraph>::sizes() const noexcept;
template detail::BuilderSizes FrontDoors<RegionBuilder>::sizes() const noexcept;
template void FrontDoors<ComputeGraph>::cut_back_to(const detail::BuilderSizes&) noexcept;
template void FrontDoors<RegionBuilder>::cut_back_to(const detail::BuilderSizes&) noexcept;

}  // namespace graph

#pragma once

// RegionBuilder: builds the body of a repeat.
//
// A body is a graph fragment of its own, numbered on its own: its arguments
// are ValueId 0 to n-1, the results of its operations continue from n, and
// its operations are numbered from 0. It offers every operation front door
// that ComputeGraph has (FrontDoors), repeat included, so a body is written
// exactly like a graph and bodies nest, up to max_body_depth (64) deep. A
// body sees only its own values: a number it does not hold is UnknownValue,
// whatever the enclosing graph holds, and it holds no value sequences, so a
// nested repeat that iterates one is refused with UnknownSequence.
//
// Because both are numbered from 0, a ValueId of the enclosing graph that
// is passed to a body's front door by mistake is refused only when the body
// does not happen to hold a value of that number; otherwise it silently
// names the body's own value. Use arguments() inside a body, never a
// captured graph value.
//
// Only repeat makes a RegionBuilder; when the body is built, repeat turns it
// into the Region record stored in the Repeat kind.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/building/front_doors.hpp"
#include "graph/records/operation.hpp"
#include "graph/records/repeat.hpp"
#include "graph/storage/fragment.hpp"
#include "graph/storage/uses.hpp"
#include "graph/storage/value_set.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/repeat_request.hpp"
#include "graph/vocabulary/tensor_shape.hpp"
#include "graph/vocabulary/value_sequence.hpp"

namespace graph {

class RegionBuilder;

namespace detail {

// How deep repeat bodies may nest: the graph is at depth 0, the body of one
// of its repeats at depth 1, a repeat's body inside that body at depth 2,
// and so on. A repeat that would put a body deeper is refused before its
// body is built. Copies, comparisons, destruction, the listing and DOT
// descend one call deeper per level, so the bound keeps their stack small.
inline constexpr std::uint32_t max_body_depth = 64;

// Everything the public calls of a builder can grow, noted before a
// repeat's body is built: a body that appended to its enclosing builder
// rather than to its own shows up as a difference, and cutting the builder
// back to these sizes removes what it added. The sequences, inputs and
// outputs are a graph's; a body holds none.
// Where a body argument comes from: the shape and type of its source.
struct ArgumentSource {
  const TensorShape* shape;
  ElementType type;
};

struct BuilderSizes {
  ValueSet values;
  std::size_t shapes = 0;
  std::size_t operations = 0;
  std::uint32_t next_value = 0;
  std::uint32_t next_operation = 0;
  std::size_t inputs = 0;
  std::size_t sequences = 0;
  std::size_t outputs = 0;
  std::uint32_t next_sequence = 0;

  friend bool operator==(const BuilderSizes&, const BuilderSizes&) = default;
};

// The two halves of FrontDoors::repeat around the caller's body: the
// checks that come before the body and the making of its builder, then the
// checks of the yields and the append. Not templates, so that only the call
// of the body is compiled per body type.
struct RepeatSteps {
  // Checks 1 to 4 against the enclosing builder's values and sequences, then
  // the depth of the new body (the enclosing builder's `depth` plus one, at
  // most max_body_depth), then a RegionBuilder whose arguments have the
  // carried, invariant and iterated values' shapes.
  [[nodiscard]] static Result<RegionBuilder> start(const Fragment& outer,
                                                   std::span<const ValueSequence> sequences,
                                                   const RepeatRequest& request,
                                                   std::uint32_t depth);
  // The refusal of a body that changed its enclosing builder.
  [[nodiscard]] static GraphError changed_enclosing();
  // Checks 5 to 7, then appends the repeat operation to `outer`, changing
  // nothing unless every check passed and every allocation succeeded.
  [[nodiscard]] static Result<std::vector<ValueId>> finish(Fragment& outer,
                                                           const RepeatRequest& request,
                                                           RegionBuilder&& body,
                                                           std::vector<ValueId>&& yields);
};

// The sequence `id` among `sequences`, which are numbered consecutively, or
// null. O(1).
[[nodiscard]] const ValueSequence* find_sequence(std::span<const ValueSequence> sequences,
                                                 ValueSequenceId id) noexcept;

}  // namespace detail

class RegionBuilder : public FrontDoors<RegionBuilder> {
 public:
  // The values that stand for the body's arguments, in argument order:
  // ValueId 0 to n-1.
  [[nodiscard]] std::span<const ValueId> arguments() const noexcept { return arguments_; }

  // The body's operations so far, numbered from 0.
  [[nodiscard]] std::span<const Operation> operations() const noexcept { return parts_.operations; }
  [[nodiscard]] std::uint32_t next_value() const noexcept { return parts_.next_value; }
  [[nodiscard]] std::uint32_t next_operation() const noexcept { return parts_.next_operation; }

 private:
  friend class FrontDoors<RegionBuilder>;
  friend struct detail::RepeatSteps;

  // A body at `depth` whose arguments have these shapes and types.
  RegionBuilder(std::span<const detail::ArgumentSource> argument_shapes, std::uint32_t depth);

  [[nodiscard]] detail::Fragment& fragment() noexcept { return parts_; }
  [[nodiscard]] const detail::Fragment& fragment() const noexcept { return parts_; }
  [[nodiscard]] const detail::UseCache& use_cache() const noexcept { return uses_; }
  // A body holds no value sequences.
  [[nodiscard]] static std::span<const ValueSequence> held_sequences() noexcept { return {}; }

  // The stored form of this body with these yields; consumes the builder.
  [[nodiscard]] Region into_region(std::vector<ValueId>&& yields) &&;

  detail::Fragment parts_;
  std::vector<ValueId> arguments_;
  detail::UseCache uses_;
  std::uint32_t depth_ = 1;
};

}  // namespace graph

#include "graph/building/repeat_door.hpp"

// The model-based random test: long seeded sequences of every public builder
// call (repeats with nested bodies, sequences and outputs included), with
// valid and hostile arguments, each checked against an
// independent reference model (tests/model/reference_*), which must agree on
// the exact result shape and element type or the exact error rendering, and
// on the whole observable state of the graph after every call.
//
// A failure prints its seed and the call; run_sequence with that seed
// replays it exactly.

#include <doctest/doctest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "model/call_generator.hpp"
#include "model/random_sequence.hpp"
#include "model/reference_model.hpp"

namespace {

using graph::model::CallKind;
using graph::model::Outcome;

// Seeds are consecutive, from first_seed to first_seed + 119. Changing the start replaces every
// sequence, and with it which rare messages are reached, so the coverage checks at the end of the
// test may need another look.
constexpr std::uint64_t first_seed = 20240601;
// With 1000 calls each, 120 sequences ask for 120000 calls, against the 100000 the test requires.
// If each call is tallied once, 100 sequences would still just pass and 99 would not.
constexpr std::uint64_t sequences = 120;
// Longer sequences let a graph grow, so that later calls have more values, sequences and
// operations to refer to; more sequences instead give more fresh starts. The product of the two
// has to stay above the floor checked in the test.
constexpr std::size_t calls_per_sequence = 1000;

// Every way a builder call can be refused or fail, with numbers blanked.
const std::vector<std::string> expected_messages = {
    "EmptyName",
    "UnknownValue(ValueId(N))",
    R"(InvalidShape("view element count exceeds N bits"))",
    R"(InvalidShape("view must preserve element count"))",
    R"(InvalidShape("view dimensions must be nonzero"))",
    R"(InvalidShape("GEMM inputs must have rank at least two"))",
    R"(InvalidShape("GEMM inner dimensions do not match"))",
    R"(InvalidShape("dimensions N and N cannot be broadcast"))",
    R"(InvalidShape("FlashAttention inputs must have rank at least two"))",
    R"(InvalidShape("FlashAttention head or sequence dimensions do not match"))",
    R"(InvalidShape("attention scale must be finite and positive"))",
    R"(InvalidShape("FlashAttention window must be at least N"))",
    R"(InvalidShape("FlashAttention grouped heads need inputs of rank at least three"))",
    "UnknownSequence(ValueSequenceId(N))",
    "EmptyRepeat",
    "ShortSequence { sequence: ValueSequenceId(N), available: N, required: N }",
    "YieldArity { expected: N, actual: N }",
    "SequenceShape { entry: N }",
    "YieldShape { index: N }",
    "attempt to add with overflow",
    R"(InvalidShape("wrong input arity"))",
    R"(InvalidShape("Permute axes must list every input axis once"))",
    R"(InvalidShape("Softmax axis is out of range"))",
    R"(InvalidShape("LayerNorm axis is out of range"))",
    R"(InvalidShape("LayerNorm scale and bias must have the normalized shape"))",
    R"(InvalidShape("LayerNorm epsilon must be finite and positive"))",
    R"(InvalidShape("RmsNorm axis is out of range"))",
    R"(InvalidShape("RmsNorm scale must have the normalized shape"))",
    R"(InvalidShape("RmsNorm epsilon must be finite and positive"))",
    R"(InvalidShape("Reduce axes must be one or more distinct input axes"))",
    R"(InvalidShape("Slice axis is out of range"))",
    R"(InvalidShape("Slice bounds must satisfy start <= stop <= extent"))",
    R"(InvalidShape("Slice step must be positive"))",
    R"(InvalidShape("Concat inputs must have the same rank"))",
    R"(InvalidShape("Concat axis is out of range"))",
    R"(InvalidShape("Concat inputs must match outside the concatenation axis"))",
    R"(InvalidShape("Concat result extent exceeds N bits"))",
    R"(InvalidShape("Gather axis is out of range"))",
    R"(InvalidShape("Expand target is not a broadcast of the input"))",
    R"(InvalidShape("Binary op is not a known BinaryOp"))",
    R"(InvalidShape("Unary op is not a known UnaryOp"))",
    R"(InvalidShape("Unary alpha must be finite"))",
    R"(InvalidShape("Unary alpha is taken only by LeakyRelu and Elu"))",
    R"(InvalidShape("Reduce op is not a known ReduceOp"))",
    R"x(InvalidType("Input type is not a known ElementType (N)"))x",
    R"(InvalidShape("Compare op is not a known CompareOp"))",
    R"(InvalidShape("Logical op is not a known LogicalOp"))",
    R"(InvalidShape("Iota axis is out of range"))",
    R"(InvalidShape("GatherElements inputs must have the same rank"))",
    R"(InvalidShape("GatherElements axis is out of range"))",
    R"(InvalidShape("GatherElements indices extent N exceeds input extent N at axis N"))",
    R"(InvalidShape("ScatterAdd inputs must have the same rank"))",
    R"(InvalidShape("ScatterAdd axis is out of range"))",
    R"(InvalidShape("ScatterAdd indices extent N exceeds input extent N at axis N"))",
    R"(InvalidShape("ScatterAdd updates must have the indices' shape"))",
    R"(InvalidShape("IndexAdd axis is out of range"))",
    R"(InvalidShape("IndexAdd index must have rank N"))",
    R"(InvalidShape("IndexAdd source must be the input with the index's length along the axis"))",
    R"(InvalidShape("TopK axis is out of range"))",
    R"(InvalidShape("TopK k N exceeds axis extent N"))",
    R"(InvalidShape("Split needs at least one size"))",
    R"(InvalidShape("Split axis is out of range"))",
    R"(InvalidShape("Split sizes sum to N, not axis extent N"))",
    R"(InvalidShape("Clamp low must broadcast to the input"))",
    R"(InvalidShape("Clamp high must broadcast to the input"))",
    R"(InvalidShape("ArgReduce axis is out of range"))",
    R"(InvalidShape("ArgReduce axis must not be empty"))",
    R"(InvalidShape("ArgReduce op is not a known ArgOp"))",
    R"(InvalidShape("Cumulative axis is out of range"))",
    R"(InvalidShape("OneHot depth must be at least N"))",
    R"(InvalidShape("OneHot axis is out of range"))",
    R"(InvalidType("OneHot type is not a known ElementType"))",
    R"(InvalidShape("Tile repeats must have one entry per input axis"))",
    R"(InvalidShape("Tile repeats must be at least N"))",
    R"(InvalidShape("Tile result extent exceeds N bits"))",
    R"(InvalidShape("Pad mode is not a known PadMode"))",
    R"(InvalidShape("Pad fill value is taken only by Constant mode"))",
    R"(InvalidShape("Pad fill value must be a scalar"))",
    R"(InvalidShape("Pad needs one before and one after width per input axis"))",
    R"(InvalidShape("Pad reflect widths must be smaller than the extent"))",
    R"(InvalidShape("Pad edge needs a non-empty axis"))",
    R"(InvalidShape("Pad result extent exceeds N bits"))",
    R"(InvalidShape("Resize needs one size per input axis"))",
    R"(InvalidShape("Resize sizes must be at least N"))",
    R"(InvalidShape("Resize input must have no zero extent"))",
    R"(InvalidType("Cast type is not a known ElementType"))",
    R"(InvalidType("Constant type is not a known ElementType"))",
    R"(InvalidType("Full type is not a known ElementType"))",
    R"(InvalidShape("Convolution input must have N to N spatial axes after batch and channels"))",
    R"(InvalidShape("Convolution weights must have the input's rank"))",
    R"(InvalidShape("Convolution lists must be empty or have one entry per spatial axis"))",
    R"(InvalidShape("Convolution stride and dilation must be positive"))",
    R"(InvalidShape("Convolution groups must be positive and divide the output channels"))",
    R"(InvalidShape("Convolution input channels must be the weights' channels times groups"))",
    R"(InvalidShape("Convolution kernel extents must be positive"))",
    R"(InvalidShape("Convolution bias must be [output channels]"))",
    R"(InvalidShape("Convolution dilated kernel must fit the padded input"))",
    R"(InvalidShape("Convolution result extent exceeds N bits"))",
    R"(InvalidShape("TransposedConvolution input must have N to N spatial axes after batch and channels"))",
    R"(InvalidShape("TransposedConvolution weights must have the input's rank"))",
    R"(InvalidShape("TransposedConvolution lists must be empty or have one entry per spatial axis"))",
    R"(InvalidShape("TransposedConvolution stride and dilation must be positive"))",
    R"(InvalidShape("TransposedConvolution groups must be positive and divide the input channels"))",
    R"(InvalidShape("TransposedConvolution input channels must be the weights' first extent"))",
    R"(InvalidShape("TransposedConvolution kernel and input spatial extents must be positive"))",
    R"(InvalidShape("TransposedConvolution output padding must be smaller than the stride or the dilation"))",
    R"(InvalidShape("TransposedConvolution bias must be [output channels]"))",
    R"(InvalidShape("TransposedConvolution result extents must be positive"))",
    R"(InvalidShape("TransposedConvolution result extent exceeds N bits"))",
    R"(InvalidShape("Pool input must have N to N spatial axes after batch and channels"))",
    R"(InvalidShape("Pool input channel and spatial extents must be positive"))",
    R"(InvalidShape("Pool window must have one entry per spatial axis"))",
    R"(InvalidShape("Pool lists must be empty or have one entry per spatial axis"))",
    R"(InvalidShape("Pool window, stride and dilation must be positive"))",
    R"(InvalidShape("Pool padding must be smaller than the dilated window"))",
    R"(InvalidShape("Pool dilated window must fit the padded input"))",
    R"(InvalidShape("Pool result extent exceeds N bits"))",
    R"(InvalidShape("Pool op is not a known PoolOp"))",
    R"(InvalidShape("BatchNorm input must have a channel axis"))",
    R"(InvalidShape("BatchNorm scale, bias, mean and variance must be [channels]"))",
    R"(InvalidShape("BatchNorm epsilon must be finite and positive"))",
    R"(InvalidShape("GroupNorm input must have a channel axis"))",
    R"(InvalidShape("GroupNorm groups must be positive and divide the channels"))",
    R"(InvalidShape("GroupNorm scale and bias must be [channels]"))",
    R"(InvalidShape("GroupNorm epsilon must be finite and positive"))",
};

// Every kind's typing refusals, by the start of their message: the types
// named after it vary.
const std::vector<std::string> expected_type_refusals = {
    R"(InvalidType("Gemm operands must have one element type, not )",
    R"(InvalidType("Gemm operands must be numeric, not bool"))",
    R"(InvalidType("Gemm result type )",
    R"(InvalidType("FlashAttention operands must have one element type, not )",
    R"(InvalidType("FlashAttention operands must be float, not )",
    R"(InvalidType("FlashAttention bias must have the query's type )",
    R"(InvalidType("FlashAttention mask must be bool, not )",
    R"(InvalidShape("FlashAttention query heads )",
    R"(InvalidShape("FlashAttention bias [)",
    R"(InvalidShape("FlashAttention mask [)",
    R"(InvalidType("Gelu input must be float, not )",
    R"(InvalidType("Add operands must have one element type, not )",
    R"(InvalidType("Add operands must be numeric, not bool"))",
    R"(InvalidType("Binary operands must have one element type, not )",
    R"(InvalidType("Binary operands must be numeric, not bool"))",
    R"(InvalidType("Unary input must be float, not )",
    R"(InvalidType("Unary input must be numeric, not bool"))",
    R"(InvalidType("Unary input must be signed numeric, not )",
    R"(InvalidType("Unary input must be bool, not )",
    R"(InvalidType("Softmax input must be float, not )",
    R"(InvalidType("LayerNorm input must be float, not )",
    R"(InvalidType("LayerNorm input and weights must have one element type, not )",
    R"(InvalidType("RmsNorm input must be float, not )",
    R"(InvalidType("RmsNorm input and weights must have one element type, not )",
    R"(InvalidType("Reduce input must be float, not )",
    R"(InvalidType("Reduce input must be numeric, not bool"))",
    R"(InvalidType("Concat operands must have one element type, not )",
    R"(InvalidType("Gather indices must be integer, not )",
    R"(InvalidType("Compare operands must have one element type, not )",
    R"(InvalidType("Logical operands must have one element type, not )",
    R"(InvalidType("Logical operands must be bool, not )",
    R"(InvalidType("Where condition must be bool, not )",
    R"(InvalidType("Where branches must have one element type, not )",
    R"(InvalidType("Constant value )",
    R"(InvalidType("Full value )",
    R"(InvalidType("Iota type must be numeric, not )",
    R"(InvalidType("Iota axis extent )",
    R"(InvalidType("TopK input must be numeric, not bool"))",
    R"(InvalidType("GatherElements indices must be integer, not )",
    R"(InvalidType("ScatterAdd indices must be integer, not )",
    R"(InvalidType("ScatterAdd input and updates must have one element type, not )",
    R"(InvalidType("ScatterAdd input must be numeric, not bool"))",
    R"(InvalidType("IndexAdd index must be integer, not )",
    R"(InvalidType("IndexAdd input and source must have one element type, not )",
    R"(InvalidType("IndexAdd input must be numeric, not bool"))",
    R"(InvalidType("Convolution operands must have one element type, not )",
    R"(InvalidType("Convolution operands must be float, not )",
    R"(InvalidType("TransposedConvolution operands must have one element type, not )",
    R"(InvalidType("TransposedConvolution operands must be float, not )",
    R"(InvalidType("Pool input must be float, not )",
    R"(InvalidType("Pool input must be numeric, not bool"))",
    R"(InvalidType("BatchNorm input must be float, not )",
    R"(InvalidType("BatchNorm input and weights must have one element type, not )",
    R"(InvalidType("GroupNorm input must be float, not )",
    R"(InvalidType("GroupNorm input and weights must have one element type, not )",
    R"(InvalidType("Clamp operands must have one element type, not )",
    R"(InvalidType("Clamp operands must be numeric, not )",
    R"(InvalidType("ArgReduce input must be numeric, not bool"))",
    R"(InvalidType("Cumulative input must be numeric, not bool"))",
    R"(InvalidType("OneHot indices must be integer, not )",
    R"(InvalidType("Pad input and fill value must have one element type, not )",
    R"(InvalidType("Resize input must be float, not )",
};

}  // namespace

// Works in two stages. First every seed is run, and any disagreement between graph and model ends
// the test. Then the tally, filled by all the sequences together, is checked for coverage: each
// kind of call must have been accepted, refused and made to throw where that is possible, and each
// listed message must have turned up.
TEST_CASE("random builder sequences agree with the reference model") {
  // One tally serves all the seeds, so the coverage checks below ask what the whole run reached,
  // not what each sequence reached. A rare message needs to appear under only one seed.
  graph::model::Tally tally;
  for (std::uint64_t seed = first_seed; seed < first_seed + sequences; ++seed) {
    // The result is empty on agreement and otherwise holds the text of the failure.
    if (const auto failure = graph::model::run_sequence(seed, calls_per_sequence, tally)) {
      // FAIL ends the test case at once, so no further seeds run and the coverage checks are not
      // reached; they only have meaning for a run that agreed throughout.
      FAIL(*failure);
    }
  }
  // Printed before the checks, so that the counts are there to read when one of the coverage
  // checks below fails.
  std::cout << "model test: " << tally.summary();
  for (std::size_t k = 0; k < graph::model::call_kind_count; ++k) {
    // The cast relies on the kinds being numbered from 0 without gaps up to call_kind_count. A
    // kind outside that range would be neither printed here nor checked below.
    const auto kind = static_cast<CallKind>(k);
    std::cout << "  " << graph::model::call_name(kind) << ": "
              << tally.count_of(kind, Outcome::Kind::Accepted) << " accepted, "
              << tally.count_of(kind, Outcome::Kind::Refused) << " refused, "
              << tally.count_of(kind, Outcome::Kind::Threw) << " threw\n";
  }
  // Guards the amount of work itself: cutting the constants at the top of the file too far fails
  // here, even if the shorter run still happens to reach every message.
  CHECK(tally.calls >= 100000);

  // The sequences must keep reaching what they are meant to test; a
  // generator that drifted to refusing everything would pass vacuously.
  for (std::size_t k = 0; k < graph::model::call_kind_count; ++k) {
    const auto kind = static_cast<CallKind>(k);
    // The captured name is shown only if a check in this pass fails; without it the failure would
    // not say which kind was missed.
    CAPTURE(graph::model::call_name(kind));
    // CHECK rather than REQUIRE lets the loop go on after a failure, so one run lists every kind
    // that was not covered.
    CHECK(tally.count_of(kind, Outcome::Kind::Accepted) > 0);
    // ValueShape only reads: value_shape answers an unknown value with a null pointer, so there is
    // no refusal to wait for. A new kind of call is held to this check unless it is exempted here
    // too.
    if (kind != CallKind::ValueShape) {
      CHECK(tally.count_of(kind, Outcome::Kind::Refused) > 0);
    }
    // Marking an output takes no identifier, so it cannot run out of one.
    if (kind != CallKind::ValueShape && kind != CallKind::Output) {
      // Each remaining kind must have thrown at least once. This means the generator has to bring
      // graphs close to the end of their identifiers, which ordinary growth over 1000 calls would
      // not do from a low starting number.
      CHECK(tally.count_of(kind, Outcome::Kind::Threw) > 0);
    }
  }
  // The match is exact, on messages whose numbers have been replaced by N: a refusal of
  // ValueId(17) counts as "UnknownValue(ValueId(N))". A reworded message must therefore be changed
  // in the list as well. The check runs one way only, so a message that was reached but is not
  // listed does not fail here.
  for (const std::string& message : expected_messages) {
    CAPTURE(message);
    CHECK(tally.messages.contains(message));
  }
  for (const std::string& start : expected_type_refusals) {
    CAPTURE(start);
    // Keys are sorted, and those that begin with start sit together from the first key not less
    // than it. Looking at that one key is therefore enough. If "... must be float, not bool" and
    // "... must be float, not i32" were both tallied, the search for "... must be float, not "
    // lands on the first of them.
    const auto found = tally.messages.lower_bound(start);
    // The end test has to come first, as the iterator is dereferenced after it. The inner
    // parentheses make the condition a single value for CHECK, which cannot take apart an
    // expression joined with &&.
    CHECK((found != tally.messages.end() && found->first.starts_with(start)));
  }
  // Zero here or in the next check would mean that the run agreed without ever trying these cases,
  // which the per-kind counts above cannot show.
  CHECK(tally.huge_ranks > 0);
  // Repeats as a kind are already counted above, but a repeat inside another repeat's body is what
  // takes the recursive comparison of bodies beyond its first level.
  CHECK(tally.nested_repeats > 0);
}

// A reported seed is useful only if it brings back the same calls. This test checks that for the
// generator and the model alone, without building a graph, by running two independent pairs side
// by side.
TEST_CASE("a seed replays the same calls") {
  graph::model::CallGenerator first(7);
  // A separate generator with the same seed, not a copy of the first one: any state shared between
  // generators, or drawn from outside the seed, could make the two diverge.
  graph::model::CallGenerator second(7);
  graph::model::ReferenceModel first_model;
  graph::model::ReferenceModel second_model;
  for (int i = 0; i < 500; ++i) {
    // The generator looks at the model to choose a call, so the seed alone does not fix the calls.
    // Each generator is given its own model, and the two models must stay in the same state for
    // the calls to match.
    const auto call = first.next(first_model);
    const auto replayed = second.next(second_model);
    // REQUIRE stops at the first difference, since after one the models would no longer be in step
    // and every later mismatch would only follow from it.
    REQUIRE(call == replayed);
    // This check also does the work of advancing both models. Without these two apply calls the
    // generators would see empty models on every pass, and the test would cover only the calls
    // made on a fresh model.
    REQUIRE(first_model.apply(call) == second_model.apply(replayed));
  }
}

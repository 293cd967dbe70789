/*
 * Runs the same append sequences against the library's graph and the floor's, so that their costs
 * can be set side by side. Each workload makes its inputs first, loops over appends, and folds ids
 * or counts into its return value. The `accepted` overloads unwrap appends that must succeed and
 * throw otherwise, while the refusal workloads count failures and throw if the count falls short.
 * A change to a shape, an operand or the order of calls on one side has to be repeated on the
 * other, or the ratios stop comparing like with like.
 */
#include "workloads.hpp"

#include <stdexcept>

#include "floor_graph.hpp"
#include "graph/graph.hpp"
#include "refusal_errors.hpp"

namespace bench {

namespace {

// Shapes for the floor's calls. The library's calls spell the same numbers as literals, so the two
// must be changed together. `batched` and `flat` hold the same number of elements, 4 * 8 * 64 * 64
// = 32 * 64 * 64 = 131072, which lets the chain view one as the other and back.
constexpr std::uint32_t batched[] = {4, 8, 64, 64};
constexpr std::uint32_t shared_batch[] = {1, 8, 64, 64};
constexpr std::uint32_t clashing_batch[] = {3, 8, 64, 64};
constexpr std::uint32_t flat[] = {32, 64, 64};
constexpr std::uint32_t wrong_count[] = {7};
constexpr std::uint32_t narrow[] = {32, 64, 32};

// Stops the benchmark: the workload itself is wrong. Out of line, as the
// floor's throw is small enough to be, so that the check in `accepted`
// inlines on both sides and the chain's loop pays the same for it.
[[noreturn, gnu::noinline, gnu::cold]] void refused(const graph::GraphError& error) {
  throw std::logic_error("workload append refused: " + graph::to_string(error));
}

// The value of an append that must succeed; a refusal means the workload
// itself is wrong, so it stops the benchmark.
graph::ValueId accepted(const graph::Result<graph::ValueId>& outcome) {
  if (!outcome) [[unlikely]] {
    refused(outcome.error());
  }
  return *outcome;
}

// The floor's counterpart: it reports a refusal through a field of Outcome, so the value is read
// only after that field is checked.
std::uint32_t accepted(const Outcome& outcome) {
  if (outcome.refusal != Refusal::None) {
    throw std::logic_error("floor workload append refused");
  }
  return outcome.value;
}

// 1 for a refused append, 0 for an accepted one.
std::uint64_t refusal(const graph::Result<graph::ValueId>& outcome) {
  return outcome.has_value() ? 0U : 1U;
}

// Appends step `step` (0 to 3) of the chain to `x`.
graph::ValueId chain_step(graph::ComputeGraph& g, std::size_t step, graph::ValueId x,
                          graph::ValueId b) {
  // Serves the tail of library_chain. The cases must stay in step with the unrolled loop there,
  // since each step relies on the shape the step before it left in `x`.
  switch (step) {
    case 0: return accepted(g.gemm_with_options(x, b, {}));
    case 1: return accepted(g.view(x, {32, 64, 64}));
    case 2: return accepted(g.flash_attention_with_options(x, x, x, {}));
    default: return accepted(g.view(x, {4, 8, 64, 64}));
  }
}

std::uint32_t chain_step(FloorGraph& g, std::size_t step, std::uint32_t x, std::uint32_t b) {
  switch (step) {
    case 0: return accepted(g.gemm(x, b, false, false));
    case 1: return accepted(g.view(x, flat));
    case 2: return accepted(g.flash_attention(x, x, x, false, false, 0));
    default: return accepted(g.view(x, batched));
  }
}

}  // namespace

std::uint64_t library_chain(std::size_t operations, Reserve reserve) {
  graph::ComputeGraph g;
  if (reserve == Reserve::Yes) {
    // One value for each of the two inputs and one for each append's result.
    g.reserve(operations + 2, operations);
  }
  const graph::ValueId b = accepted(g.parameter("b", {1, 8, 64, 64}));
  graph::ValueId x = accepted(g.host_input("x", {4, 8, 64, 64}));
  std::size_t done = 0;
  // Whole rounds of four are written out, so the timed loop does not choose a step on every
  // append. For 10 operations it runs twice and stops with `done` at 8.
  for (; done + 4 <= operations; done += 4) {
    x = accepted(g.gemm_with_options(x, b, {}));
    x = accepted(g.view(x, {32, 64, 64}));
    x = accepted(g.flash_attention_with_options(x, x, x, {}));
    x = accepted(g.view(x, {4, 8, 64, 64}));
  }
  // Appends the zero to three operations left over. `done` is a multiple of 4 here, so the steps
  // start again from 0: with 10 operations, 8 and 9 give a gemm and a view.
  for (; done < operations; ++done) {
    x = chain_step(g, done % 4, x, b);
  }
  return x.number + g.operations().size();
}

// Mirrors library_chain call for call, with the same input order, unrolled rounds and tail, so
// that loop overhead weighs alike on both sides.
std::uint64_t floor_chain(std::size_t operations, Reserve reserve) {
  FloorGraph g;
  if (reserve == Reserve::Yes) {
    g.reserve(operations + 2, operations);
  }
  const std::uint32_t b = accepted(g.input(shared_batch));
  std::uint32_t x = accepted(g.input(batched));
  std::size_t done = 0;
  for (; done + 4 <= operations; done += 4) {
    x = accepted(g.gemm(x, b, false, false));
    x = accepted(g.view(x, flat));
    x = accepted(g.flash_attention(x, x, x, false, false, 0));
    x = accepted(g.view(x, batched));
  }
  for (; done < operations; ++done) {
    x = chain_step(g, done % 4, x, b);
  }
  return x + g.operation_count();
}

std::uint64_t library_kind(Kind kind, std::size_t operations) {
  graph::ComputeGraph g;
  // Three inputs are made whatever the kind, hence the 3; a kind that leaves some of them unread
  // still pays for them.
  g.reserve(operations + 3, operations);
  const graph::ValueId a = accepted(g.host_input("a", {4, 8, 64, 64}));
  const graph::ValueId b = accepted(g.parameter("b", {1, 8, 64, 64}));
  const graph::ValueId q = accepted(g.host_input("q", {32, 64, 64}));
  graph::ValueId last = q;
  // Operands stay fixed and no result is fed back, so every append sees the same shapes. With zero
  // operations the number of `q` is returned.
  for (std::size_t done = 0; done < operations; ++done) {
    switch (kind) {
      case Kind::Gemm: last = accepted(g.gemm_with_options(a, b, {})); break;
      case Kind::View: last = accepted(g.view(a, {32, 64, 64})); break;
      case Kind::FlashAttention:
        last = accepted(g.flash_attention_with_options(q, q, q, {}));
        break;
      case Kind::Gelu: last = accepted(g.gelu(a)); break;
      case Kind::Add: last = accepted(g.add(a, b)); break;
    }
  }
  return last.number;
}

std::uint64_t floor_kind(Kind kind, std::size_t operations) {
  FloorGraph g;
  g.reserve(operations + 3, operations);
  const std::uint32_t a = accepted(g.input(batched));
  const std::uint32_t b = accepted(g.input(shared_batch));
  const std::uint32_t q = accepted(g.input(flat));
  std::uint32_t last = q;
  for (std::size_t done = 0; done < operations; ++done) {
    switch (kind) {
      case Kind::Gemm: last = accepted(g.gemm(a, b, false, false)); break;
      case Kind::View: last = accepted(g.view(a, flat)); break;
      case Kind::FlashAttention:
        last = accepted(g.flash_attention(q, q, q, false, false, 0));
        break;
      case Kind::Gelu:
      // Thrown from inside the loop, so it takes at least one operation to reach it.
      case Kind::Add: throw std::logic_error("the floor has no Gelu or Add");
    }
  }
  return last;
}

// The parameter hides the helper function `refused` in this body; the setup appends still reach
// that helper through `accepted`.
std::uint64_t library_refused(Refused refused, std::size_t attempts) {
  graph::ComputeGraph g;
  const graph::ValueId a = accepted(g.host_input("a", {4, 8, 64, 64}));
  const graph::ValueId b = accepted(g.parameter("b", {1, 8, 64, 64}));
  const graph::ValueId c = accepted(g.parameter("c", {3, 8, 64, 64}));
  const graph::ValueId q = accepted(g.host_input("q", {32, 64, 64}));
  const graph::ValueId k = accepted(g.host_input("k", {32, 64, 32}));
  std::uint64_t refusals = 0;
  for (std::size_t done = 0; done < attempts; ++done) {
    // Each outcome is a temporary, dropped at once, as the accepted
    // workloads drop theirs: the error's destruction is part of the cost.
    switch (refused) {
      case Refused::UnknownValue:
        // The graph holds only the five inputs made above, so 1000 names no value in it.
        refusals += refusal(g.gemm_with_options(graph::ValueId{1000}, b, {}));
        break;
      // 131072 elements cannot be viewed as 7.
      case Refused::ViewCount: refusals += refusal(g.view(a, {7})); break;
      case Refused::Broadcast: refusals += refusal(g.gemm_with_options(a, c, {})); break;
      case Refused::AttentionWidth:
        // The last extents differ, 64 in `q` against 32 in `k`.
        refusals += refusal(g.flash_attention_with_options(q, k, k, {}));
        break;
    }
  }
  // A single accepted attempt would mix another cost into the timing, so the total must match
  // exactly.
  if (refusals != attempts) {
    throw std::logic_error("workload append accepted where a refusal was meant");
  }
  return refusals + g.next_value();
}

std::uint64_t floor_refused(Refused refused, std::size_t attempts) {
  FloorGraph g;
  // Room for the value and the operation that an accepted attempt would
  // add, so that the first refused one does not grow the arrays.
  g.reserve(6, 1);
  const std::uint32_t a = accepted(g.input(batched));
  const std::uint32_t b = accepted(g.input(shared_batch));
  const std::uint32_t c = accepted(g.input(clashing_batch));
  const std::uint32_t q = accepted(g.input(flat));
  const std::uint32_t k = accepted(g.input(narrow));
  std::uint64_t refusals = 0;
  for (std::size_t done = 0; done < attempts; ++done) {
    Outcome outcome;
    switch (refused) {
      case Refused::UnknownValue: outcome = g.gemm(1000, b, false, false); break;
      case Refused::ViewCount: outcome = g.view(a, wrong_count); break;
      case Refused::Broadcast: outcome = g.gemm(a, c, false, false); break;
      case Refused::AttentionWidth: outcome = g.flash_attention(q, k, k, false, false, 0); break;
    }
    // Reads the outcome's field, so the call's result is used on every pass.
    refusals += outcome.refusal == Refusal::None ? 0U : 1U;
  }
  if (refusals != attempts) {
    throw std::logic_error("floor workload append accepted where a refusal was meant");
  }
  return refusals + g.operation_count();
}

// Needs no graph, so the loop's cost is that of making, testing and dropping the errors.
std::uint64_t message_of_refusal(Refused refused, std::size_t attempts) {
  std::uint64_t refusals = 0;
  for (std::size_t done = 0; done < attempts; ++done) {
    // Dropped at once, as library_refused drops each outcome.
    switch (refused) {
      case Refused::UnknownValue:
        refusals += refusal(unknown_value_error(graph::ValueId{1000}));
        break;
      case Refused::ViewCount: refusals += refusal(view_count_error()); break;
      case Refused::Broadcast:
        // The same leading extents that clash in the refused gemm, giving "dimensions 4 and 3
        // cannot be broadcast", so the text has the length that those numbers produce.
        refusals += refusal(broadcast_error(batched[0], clashing_batch[0]));
        break;
      case Refused::AttentionWidth: refusals += refusal(attention_width_error()); break;
    }
  }
  if (refusals != attempts) {
    throw std::logic_error("message workload built no error");
  }
  return refusals;
}

}  // namespace bench

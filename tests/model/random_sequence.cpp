#include "model/random_sequence.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "model/call_generator.hpp"
#include "model/conformance.hpp"
#include "model/read_back.hpp"
#include "model/reference_model.hpp"
#include "model/split_mix.hpp"
#include "model/text_round_trip.hpp"
#include "model/verify_fault.hpp"
#include "support/graph_at_limit.hpp"

namespace graph::model {

namespace {

// `text` with every run of digits replaced by N.
std::string numbers_blanked(const std::string& text) {
  std::string blanked;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
      blanked += text[i];
    } else if (i == 0 || std::isdigit(static_cast<unsigned char>(text[i - 1])) == 0) {
      blanked += 'N';
    }
  }
  return blanked;
}

}  // namespace

void Tally::count(const BuilderCall& call, const Outcome& outcome) {
  ++calls;
  ++outcomes[static_cast<std::size_t>(call.kind)][static_cast<std::size_t>(outcome.kind)];
  if (outcome.kind != Outcome::Kind::Accepted) {
    ++messages[numbers_blanked(outcome.text)];
  }
  if (call.extents.size() >= 10000) {
    ++huge_ranks;
  }
  if (call.kind == CallKind::Repeat && outcome.kind == Outcome::Kind::Accepted &&
      std::ranges::any_of(
          call.body, [](const BuilderCall& inner) { return inner.kind == CallKind::Repeat; })) {
    ++nested_repeats;
  }
}

std::uint64_t Tally::count_of(CallKind kind, Outcome::Kind outcome) const {
  return outcomes[static_cast<std::size_t>(kind)][static_cast<std::size_t>(outcome)];
}

std::string Tally::summary() const {
  std::array<std::uint64_t, 3> totals{};
  for (const auto& by_kind : outcomes) {
    for (std::size_t outcome = 0; outcome < totals.size(); ++outcome) {
      totals[outcome] += by_kind[outcome];
    }
  }
  std::string text = std::to_string(calls) + " calls (" + std::to_string(totals[0]) +
                     " accepted, " + std::to_string(totals[1]) + " refused, " +
                     std::to_string(totals[2]) + " threw)\n";
  for (const auto& [message, count] : messages) {
    text += "  " + std::to_string(count) + " x " + message + "\n";
  }
  return text;
}

StartingCounters starting_counters(std::uint64_t seed) {
  SplitMix64 random(~seed);
  if (!random.percent(10)) {
    return {};
  }
  constexpr std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();
  // Near the limit on one counter or more, a few dozen ids short of it.
  const auto near_limit = [&] { return limit - static_cast<std::uint32_t>(random.below(40)); };
  switch (random.below(4)) {
    case 0: return {near_limit(), 0};
    case 1: return {0, near_limit()};
    case 2: return {0, 0, near_limit()};
    default: return {near_limit(), near_limit()};
  }
}

std::optional<std::string> run_sequence(std::uint64_t seed, std::size_t calls, Tally& tally) {
  const StartingCounters start = starting_counters(seed);
  ComputeGraph graph =
      graph_with_counters(start.next_value, start.next_operation, start.next_sequence);
  ReferenceModel model(start.next_value, start.next_operation, start.next_sequence);
  CallGenerator generator(seed);
  // Only a graph that started at 0 reads back equal from its text
  // (text_round_trip.hpp).
  const bool from_zero =
      start.next_value == 0 && start.next_operation == 0 && start.next_sequence == 0;
  for (std::size_t index = 0; index < calls; ++index) {
    const BuilderCall call = generator.next(model);
    const ComputeGraph before = graph;
    CallCheck check = check_call(graph, model, call);
    tally.count(call, check.outcome);
    const bool changes = check.outcome.kind == Outcome::Kind::Accepted &&
                         (check.outcome.value.has_value() || call.kind == CallKind::Output ||
                          call.kind == CallKind::Sequence);
    if (!check.fault && !changes && graph != before) {
      check.fault = "the graph differs from its copy from before the call";
    }
    // Reading back every few calls lets the use index be extended by
    // several appends at once, as well as by one.
    if (!check.fault && (index % 4 == 3 || index + 1 == calls)) {
      check.fault = read_back_fault(graph);
    }
    // Every stored record agrees with its kind's rules.
    if (!check.fault && (index % 4 == 3 || index + 1 == calls)) {
      check.fault = verify_fault(graph);
    }
    // The listing shows every value's type and shape; it is rendered now
    // and then, since rendering a large graph after every call is slow.
    if (!check.fault && (index % 50 == 49 || index + 1 == calls)) {
      check.fault = listing_fault(model, to_string(graph));
    }
    // The text form reads back equal, every so often and at the end.
    if (!check.fault && from_zero && (index % 100 == 99 || index + 1 == calls)) {
      check.fault = text_round_trip_fault(graph);
    }
    if (check.fault) {
      return "seed " + std::to_string(seed) + ", call " + std::to_string(index) +
             " (graph started at ValueId(" + std::to_string(start.next_value) + "), OperationId(" +
             std::to_string(start.next_operation) + "), ValueSequenceId(" +
             std::to_string(start.next_sequence) + ")): " + describe(call) + ": " + *check.fault;
    }
  }
  return std::nullopt;
}

}  // namespace graph::model

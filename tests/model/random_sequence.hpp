#pragma once

// One seeded run of random builder calls, checked call by call against the
// reference model, and the tally of what the calls did.
//
//   Tally tally;
//   if (auto failure = run_sequence(seed, 1000, tally)) {
//     // "seed 1592, call 417 (graph started at ValueId(0), OperationId(0)):
//     //  view(ValueId(3), [2, 3]): outcome differs: ..."
//   }
//
// A seed fixes everything: the graph's starting counters (a tenth of the
// seeds start near 4294967295, so the overflow paths are walked as well) and
// every call, so running the printed seed again replays the failure. After
// every call that does not hand out a value, the graph must also equal its
// copy from before the call, unless the call was an accepted output or
// sequence. Every few calls the graph is read back as a code generator
// reads it, and its listing is checked against the model's types and shapes.
// A graph that started at 0 must also read back equal from its text form
// every hundred calls and at the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "model/builder_call.hpp"
#include "model/outcome.hpp"

namespace graph::model {

struct Tally {
  std::uint64_t calls = 0;
  // outcomes[kind][outcome kind]: how often each call ended each way.
  std::array<std::array<std::uint64_t, 3>, call_kind_count> outcomes{};
  // How often each refusal or exception occurred, numbers blanked to N.
  std::map<std::string, std::uint64_t> messages;
  // Calls whose shape argument had 10,000 axes or more.
  std::uint64_t huge_ranks = 0;
  // Accepted repeats whose body made a repeat of its own.
  std::uint64_t nested_repeats = 0;

  void count(const BuilderCall& call, const Outcome& outcome);
  [[nodiscard]] std::uint64_t count_of(CallKind kind, Outcome::Kind outcome) const;
  // "100000 calls (60424 accepted, 35246 refused, 4330 threw)", then one line
  // per message with its count.
  [[nodiscard]] std::string summary() const;
};

// The counters a sequence's graph starts from.
struct StartingCounters {
  std::uint32_t next_value = 0;
  std::uint32_t next_operation = 0;
  std::uint32_t next_sequence = 0;
};

[[nodiscard]] StartingCounters starting_counters(std::uint64_t seed);

// Runs `calls` calls of `seed` and returns the first failure, or nothing.
[[nodiscard]] std::optional<std::string> run_sequence(std::uint64_t seed, std::size_t calls,
                                                      Tally& tally);

}  // namespace graph::model

/*
 * Estimates what one run of a graph costs by walking its operations in order, without executing
 * anything. `summary` adds up the inputs and outputs, then hands the operation list to `run_cost`,
 * which tracks live bytes and collects costs per kind. A repeat makes `run_cost` call itself on
 * the body, and the body's totals are then multiplied by the iteration count. `GraphValues` and
 * `BodyValues` offer the same interface, so one template serves both levels. The rest formats the
 * finished summary as a text table.
 */
#include "graph/analysis/summary.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "graph/records/operation.hpp"
#include "graph/records/repeat.hpp"
#include "graph/support/stream_text.hpp"
#include "graph/vocabulary/graph_input.hpp"

namespace graph {
namespace {

using Tag = op::OpKind::Tag;
using KindCosts = std::array<KindCost, op::Kinds::size>;

// Saturating arithmetic (op/kind_cost.hpp): a result past 2^64 - 1 stays
// there, and a saturated count stays saturated under subtraction.
[[nodiscard]] std::uint64_t plus(std::uint64_t a, std::uint64_t b) noexcept {
  return op::saturating_plus(a, b);
}
[[nodiscard]] std::uint64_t times(std::uint64_t a, std::uint64_t b) noexcept {
  return op::saturating_times(a, b);
}
[[nodiscard]] std::uint64_t minus(std::uint64_t a, std::uint64_t b) noexcept {
  // Once a count has saturated its true amount is lost, so taking something off would give a
  // number that looks exact but is not. An unsaturated `a` must be at least `b`, because the plain
  // subtraction wraps.
  return a == kSaturated ? a : a - b;
}
[[nodiscard]] std::uint64_t elements(const TensorShape& shape) noexcept {
  return op::element_count(shape);
}
[[nodiscard]] std::uint64_t bytes(const TensorShape& shape, ElementType type) noexcept {
  // The division happens first, so the element type's width has to be a whole number of bytes. A
  // BF16 tensor of {512, 2048} has 1,048,576 elements of 16 / 8 = 2 bytes, which makes 2,097,152
  // bytes.
  return times(elements(shape), bits(type) / 8U);
}

// The values of the graph: inputs are external (live throughout), outputs
// are kept to the end.
class GraphValues {
 public:
  explicit GraphValues(const ComputeGraph& graph) : graph_(graph) {
    for (const GraphInput& input : graph.inputs()) {
      external_.insert(input.value.number);
    }
    for (const ValueId output : graph.outputs()) {
      kept_.insert(output.number);
    }
  }
  [[nodiscard]] const TensorShape& shape(ValueId value) const {
    // The lookup is dereferenced without a test, so the value must be one the graph stores.
    return *graph_.shapes().find(value);
  }
  [[nodiscard]] std::uint64_t bytes_of(ValueId value) const {
    return bytes(shape(value), graph_.shapes().known_type(value));
  }
  [[nodiscard]] bool external(ValueId value) const { return external_.contains(value.number); }
  [[nodiscard]] bool kept(ValueId value) const { return kept_.contains(value.number); }
  // Gives `for_each_use` access to the graph's value sequences; the body counterpart returns null
  // instead.
  [[nodiscard]] const ComputeGraph* graph() const noexcept { return &graph_; }

 private:
  // Held by reference, so the graph must outlive this object. The two sets are built once in the
  // constructor and do not follow later changes to the graph.
  const ComputeGraph& graph_;
  std::unordered_set<std::uint32_t> external_;
  std::unordered_set<std::uint32_t> kept_;
};

// The values of a repeat body: its arguments belong to the enclosing graph
// or body, its yields live to the end of the iteration.
class BodyValues {
 public:
  explicit BodyValues(const Region& body) : body_(body) {
    for (const ValueId argument : body.arguments) {
      // Arguments stand for values already counted as live by the enclosing level. Treating them
      // as external keeps the body from freeing them.
      external_.insert(argument.number);
    }
    for (const ValueId yield : body.yields) {
      kept_.insert(yield.number);
    }
  }
  [[nodiscard]] const TensorShape& shape(ValueId value) const {
    return body_.value_shapes.at(value);
  }
  [[nodiscard]] std::uint64_t bytes_of(ValueId value) const {
    return bytes(shape(value), body_.value_types.at(value));
  }
  [[nodiscard]] bool external(ValueId value) const { return external_.contains(value.number); }
  [[nodiscard]] bool kept(ValueId value) const { return kept_.contains(value.number); }
  [[nodiscard]] static const ComputeGraph* graph() noexcept { return nullptr; }

 private:
  const Region& body_;
  std::unordered_set<std::uint32_t> external_;
  std::unordered_set<std::uint32_t> kept_;
};

// What one run of a list of operations costs.
struct RunCost {
  std::uint64_t result_bytes = 0;
  // Includes the live bytes the run started with, so a body that starts at 0 reports only what it
  // adds.
  std::uint64_t peak = 0;
  KindCosts kinds{};
};

template <class Values>
RunCost run_cost(std::span<const Operation> operations, const Values& values, std::uint64_t live);

// The cost of one run of `operation`, as its kind declares it; a repeat's
// is that of its body, which run_cost walks.
template <class Values>
op::Cost operation_cost(const Operation& operation, const Values& values) {
  // Pointers to the stored shapes, in input order. They are borrowed from `values` and are needed
  // only while the query is answered.
  std::vector<const TensorShape*> inputs;
  inputs.reserve(operation.inputs.size());
  std::uint64_t input_bytes = 0;
  for (const ValueId input : operation.inputs) {
    inputs.push_back(&values.shape(input));
    // A value named twice among the inputs is added twice, since the operation reads it twice.
    input_bytes = plus(input_bytes, values.bytes_of(input));
  }
  std::uint64_t result_bytes = 0;
  for (const ValueId result : operation.results) {
    result_bytes = plus(result_bytes, values.bytes_of(result));
  }
  // Only the first result's shape is passed on, while `result_bytes` covers all results. The
  // operation must therefore have at least one result.
  const op::CostQuery query{.inputs = inputs,
                            .result = values.shape(operation.results.front()),
                            .input_bytes = input_bytes,
                            .result_bytes = result_bytes};
  // The payload's type selects the cost function of its kind at compile time, so a new kind has to
  // supply its own `cost` to build here.
  return operation.kind.visit([&](const auto& payload) {
    return op::KindOf<std::remove_cvref_t<decltype(payload)>>::cost(payload, query);
  });
}

void add_into(KindCosts& into, const KindCosts& from, std::uint64_t count) {
  for (std::size_t kind = 0; kind < into.size(); ++kind) {
    // With a count of 12, a body that runs 3 operations of a kind adds 36 to that kind. Counts
    // from nested repeats are already multiplied inside `from`, so nesting multiplies through.
    into[kind].operations = plus(into[kind].operations, times(count, from[kind].operations));
    into[kind].flops = plus(into[kind].flops, times(count, from[kind].flops));
    into[kind].bytes = plus(into[kind].bytes, times(count, from[kind].bytes));
  }
}

// Calls `use` with every value `operation` reads: its inputs and, for a
// repeat of the graph, every value of the sequences it iterates.
template <class Use>
void for_each_use(const Operation& operation, const ComputeGraph* graph, Use&& use) {
  for (const ValueId input : operation.inputs) {
    use(input);
  }
  const auto* repeat = operation.kind.get_if<Repeat>();
  // For a repeat inside a body the graph is null, so only its direct inputs are visited.
  if (repeat == nullptr || graph == nullptr) {
    return;
  }
  for (const ValueSequenceId id : repeat->iterated_inputs) {
    // An id the graph does not know is skipped.
    if (const ValueSequence* sequence = graph->value_sequence(id)) {
      for (const ValueId value : sequence->values) {
        use(value);
      }
    }
  }
}

// Runs `operations` in order with `live` bytes live before the first one.
template <class Values>
RunCost run_cost(std::span<const Operation> operations, const Values& values, std::uint64_t live) {
  // The index of the last operation that reads each value. Indices only grow in this loop, so a
  // later read overwrites an earlier one. The map has to be complete before the main loop starts,
  // because that loop decides from it when a value's bytes are released.
  std::unordered_map<std::uint32_t, std::size_t> last_use;
  for (std::size_t index = 0; index < operations.size(); ++index) {
    for_each_use(operations[index], values.graph(),
                 [&](ValueId value) { last_use[value.number] = index; });
  }
  // Whether `value` dies once operation `index` has run; each value dies
  // once, however often the operation names it.
  const auto dies_after = [&](ValueId value, std::size_t index) {
    // External values were counted by the caller and kept ones are needed after the list ends, so
    // neither is taken off `live` here.
    if (values.external(value) || values.kept(value)) {
      return false;
    }
    const auto found = last_use.find(value.number);
    if (found == last_use.end()) {
      return true;
    }
    if (found->second != index) {
      return false;
    }
    last_use.erase(found);
    return true;
  };

  // The peak starts at `live`, so an empty operation list still reports the bytes that were there
  // before it.
  RunCost cost{.result_bytes = 0, .peak = live, .kinds = {}};
  for (std::size_t index = 0; index < operations.size(); ++index) {
    const Operation& operation = operations[index];
    std::uint64_t made = 0;
    for (const ValueId result : operation.results) {
      made = plus(made, values.bytes_of(result));
    }
    // Results join `live` before any input is released, because both exist while the operation
    // runs. An operation reading 100 bytes and writing 40 needs 140 at that moment, even if its
    // input dies right after.
    live = plus(live, made);
    cost.result_bytes = plus(cost.result_bytes, made);
    // The reference stays valid while `add_into` updates the same array below, as the array does
    // not move. A repeat counts as one operation of its own kind, on top of the operations in its
    // body.
    KindCost& kind = cost.kinds[static_cast<std::size_t>(operation.kind.tag())];
    kind.operations = plus(kind.operations, 1);

    std::uint64_t during = 0;
    if (const auto* repeat = operation.kind.get_if<Repeat>()) {
      // The body starts from 0 live bytes because everything outside it is already in `live`. It
      // is walked once, whatever the count.
      const RunCost body = run_cost(repeat->body.operations, BodyValues(repeat->body), 0);
      add_into(cost.kinds, body.kinds, repeat->count);
      // This comes on top of the repeat's own results in `made`. With 40 bytes of results, a count
      // of 4 and 100 bytes made per iteration, the repeat adds 40 + 400 = 440.
      cost.result_bytes = plus(cost.result_bytes, times(repeat->count, body.result_bytes));
      // The peak is not multiplied, since iterations run one after another. With a count of zero
      // the body does not run and needs no room.
      during = repeat->count == 0 ? 0 : body.peak;
    } else {
      const op::Cost run = operation_cost(operation, values);
      kind.flops = plus(kind.flops, run.flops);
      kind.bytes = plus(kind.bytes, run.bytes);
    }
    // Measured before anything is released below; moving it after the releases would miss the
    // moment when inputs and results coexist. `during` is added for the comparison only and does
    // not stay in `live`.
    cost.peak = std::max(cost.peak, plus(live, during));

    for (const ValueId result : operation.results) {
      if (dies_after(result, index)) {
        live = minus(live, values.bytes_of(result));
      }
    }
    for_each_use(operation, values.graph(), [&](ValueId value) {
      if (dies_after(value, index)) {
        live = minus(live, values.bytes_of(value));
      }
    });
  }
  return cost;
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the number of digits still to come is a multiple of three. For the
    // 7 digits of 1234567 that is at i = 1 (6 left) and i = 4 (3 left). Index 0 is excluded so
    // that "123" gets no leading comma.
    if (i != 0 && (digits.size() - i) % 3 == 0) {
      text += ',';
    }
    text += digits[i];
  }
  return text;
}

// `value` in the largest of `units` (each `step` times the one before) that
// leaves at least 1, with two decimals: "12.55 GiB", "108.25 TFLOP"; a value
// below `step` is written whole in the first unit: "48 B".
std::string scaled(std::uint64_t value, double step, std::span<const std::string_view> units) {
  if (static_cast<double>(value) < step) {
    return std::to_string(value).append(" ").append(units.front());
  }
  double amount = static_cast<double>(value);
  std::size_t unit = 0;
  // The second condition stops at the last unit, so very large values keep growing there: the
  // saturated count 2^64 - 1 prints as "16384.00 PiB".
  while (amount >= step && unit + 1 < units.size()) {
    amount /= step;
    ++unit;
  }
  std::array<char, 64> buffer{};
  // 1536 bytes become 1.5 after one step and print as "1.50 KiB". `to_chars` writes no terminator,
  // so the string is built from the end pointer it returns.
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount,
                                     std::chars_format::fixed, 2);
  return std::string(buffer.data(), written.ptr).append(" ").append(units[unit]);
}

constexpr std::array<std::string_view, 6> byte_units{"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
constexpr std::array<std::string_view, 7> flop_units{"FLOP",  "kFLOP", "MFLOP", "GFLOP",
                                                     "TFLOP", "PFLOP", "EFLOP"};

std::string in_bytes(std::uint64_t value) { return scaled(value, 1024.0, byte_units); }
std::string in_flops(std::uint64_t value) { return scaled(value, 1000.0, flop_units); }

// One line of the table: a label, up to two right-aligned columns and a
// note.
void line(std::ostream& out, std::string_view label, std::string_view first,
          std::string_view second, std::string_view note) {
  std::string text(label);
  text.resize(std::max<std::size_t>(text.size(), 16), ' ');
  const auto column = [&text](std::string_view cell, std::size_t width) {
    // A cell as wide as its column or wider still gets one space before it, so the text stays
    // readable although the right edge shifts.
    text.append(cell.size() < width ? width - cell.size() : 1, ' ');
    text.append(cell);
  };
  column(first, 11);
  // A line with a note but no second cell still pads that column, which keeps the notes aligned.
  if (!second.empty() || !note.empty()) {
    column(second, 28);
  }
  if (!note.empty()) {
    text.append("   ").append(note);
  }
  out << text << '\n';
}

void bytes_line(std::ostream& out, std::string_view label, std::uint64_t value) {
  line(out, label, "", grouped(value), in_bytes(value));
}

}  // namespace

GraphSummary summary(const ComputeGraph& graph) {
  GraphSummary result;
  std::unordered_set<std::uint32_t> outputs_seen;
  for (const GraphInput& input : graph.inputs()) {
    const std::uint64_t size = bytes(input.shape, input.type);
    if (input.kind == GraphInputKind::Parameter) {
      result.parameter_count = plus(result.parameter_count, elements(input.shape));
      result.parameter_bytes = plus(result.parameter_bytes, size);
    } else {
      result.host_input_bytes = plus(result.host_input_bytes, size);
    }
  }
  for (const ValueId output : graph.outputs()) {
    result.output_bytes = plus(result.output_bytes, bytes(*graph.shapes().find(output),
                                                          graph.shapes().known_type(output)));
  }
  // Inputs and parameters are live from the start. `GraphValues` marks them external, so
  // `run_cost` leaves these bytes in `live` to the end.
  const RunCost run = run_cost(graph.operations(), GraphValues(graph),
                               plus(result.parameter_bytes, result.host_input_bytes));
  result.result_bytes = run.result_bytes;
  result.peak_bytes = run.peak;
  result.kinds = run.kinds;
  // The totals come from the per-kind figures, which already include repeat bodies multiplied by
  // their counts, so nothing here multiplies again.
  for (const KindCost& kind : result.kinds) {
    result.flops = plus(result.flops, kind.flops);
    result.bytes_moved = plus(result.bytes_moved, kind.bytes);
  }
  return result;
}

std::ostream& operator<<(std::ostream& out, const GraphSummary& summary) {
  line(out, "parameters", "", grouped(summary.parameter_count), "");
  bytes_line(out, "parameter bytes", summary.parameter_bytes);
  bytes_line(out, "host input bytes", summary.host_input_bytes);
  bytes_line(out, "output bytes", summary.output_bytes);
  bytes_line(out, "result bytes", summary.result_bytes);
  bytes_line(out, "peak live bytes", summary.peak_bytes);
  line(out, "kind", "operations", "FLOPs", "");
  std::uint64_t operations = 0;
  for (std::size_t kind = 0; kind < summary.kinds.size(); ++kind) {
    const KindCost& cost = summary.kinds[kind];
    // The summary holds no total number of operations, so it is added up while printing.
    operations = plus(operations, cost.operations);
    if (cost.operations == 0) {
      continue;
    }
    // The array position is cast back to a tag, which relies on the same numbering `run_cost` used
    // to fill the array. A kind without FLOPs shows 0 and no note.
    line(out, op::name(static_cast<Tag>(kind)), grouped(cost.operations), grouped(cost.flops),
         cost.flops == 0 ? "" : in_flops(cost.flops));
  }
  line(out, "total", grouped(operations), grouped(summary.flops), in_flops(summary.flops));
  return out;
}

std::string to_string(const GraphSummary& summary) { return detail::stream_text(summary); }

}  // namespace graph

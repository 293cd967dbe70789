#include "actions.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "allocation/failing_allocator.hpp"
#include "model/conformance.hpp"
#include "model/read_back.hpp"
#include "model/text_round_trip.hpp"
#include "model/verify_fault.hpp"

namespace graph::fuzz {

namespace {

std::size_t count_lines(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// --- Renderings -----------------------------------------------------------

// The rank of `value` in `body`, or in the graph when there is no body; 0
// for a value neither holds.
std::uint64_t rank_in(const ComputeGraph& graph, const Region* body, ValueId value) {
  if (body == nullptr) {
    const TensorShape* shape = graph.value_shape(value);
    return shape != nullptr ? shape->rank() : 0;
  }
  const auto found = body->value_shapes.find(value);
  return found != body->value_shapes.end() ? found->second.rank() : 0;
}

// The extents that a rendering writes for the operations of `body` (or of
// the graph): each input's and result's shape, once per edge or line, and a
// nested body's arguments, yields and operations.
std::uint64_t rendered_extents(const ComputeGraph& graph, const Region* body,
                               std::span<const Operation> operations) {
  std::uint64_t extents = 0;
  for (const Operation& operation : operations) {
    ++extents;  // every line costs something, whatever its shapes
    for (const ValueId value : operation.inputs) {
      extents += rank_in(graph, body, value);
    }
    for (const ValueId value : operation.results) {
      extents += rank_in(graph, body, value);
    }
    if (const auto* repeat = operation.kind.get_if<Repeat>()) {
      const Region& inner = repeat->body;
      for (const std::vector<ValueId>* listed : {&inner.arguments, &inner.yields}) {
        for (const ValueId value : *listed) {
          extents += rank_in(graph, &inner, value);
        }
      }
      extents += rendered_extents(graph, &inner, inner.operations);
    }
  }
  return extents;
}

// Whether the session may render its graph: the listing or DOT text would
// write the extents counted here, which must fit what is left of the
// input's rendering budget (taken from it then). The fuzzer skips the
// rendering otherwise, so that one input stays fast: many inputs of rank
// 10,000, each drawn as an edge labelled with its shape, or the same large
// graph rendered at every step.
bool may_render(Session& session) {
  const ComputeGraph& graph = session.graph;
  const auto rank_of = [&](ValueId value) { return rank_in(graph, nullptr, value); };
  std::uint64_t extents = rendered_extents(graph, nullptr, graph.operations());
  for (const GraphInput& input : graph.inputs()) {
    extents += input.shape.rank();
  }
  for (const ValueSequence& sequence : graph.sequences()) {
    for (const ValueId value : sequence.values) {
      extents += rank_of(value);
    }
  }
  for (const ValueId value : graph.outputs()) {
    extents += rank_of(value);
  }
  extents += graph.inputs().size();
  if (extents > session.render_budget) {
    return false;
  }
  session.render_budget -= extents;
  return true;
}

// Listing lines of these operations: one each, and under a repeat one per
// argument and per yield around its body's own lines.
std::size_t listing_lines(std::span<const Operation> operations) {
  std::size_t lines = operations.size();
  for (const Operation& operation : operations) {
    if (const auto* repeat = operation.kind.get_if<Repeat>()) {
      const Region& body = repeat->body;
      lines += body.arguments.size() + body.yields.size() + listing_lines(body.operations);
    }
  }
  return lines;
}

// The DOT options that one byte picks: bits 0-1 how parameters fold
// (never, into their only reader, into every reader, never), bits 2-3 the
// body depth (every body, 0, 1, 2), bit 4 leaves shapes out, bit 5
// shortens label lines to 100 bytes, bits 6-7 how host inputs fold (as
// bits 0-1 do for parameters). Byte 0 picks the defaults.
DotOptions dot_options(std::uint8_t bits) {
  constexpr std::array folds{DotOptions::Fold::Never, DotOptions::Fold::OnlyReader,
                             DotOptions::Fold::EveryReader, DotOptions::Fold::Never};
  constexpr std::array depths{DotOptions::every_body, std::size_t{0}, std::size_t{1},
                              std::size_t{2}};
  DotOptions options;
  options.fold_parameters = folds[bits & 3U];
  options.body_depth = depths[(bits >> 2U) & 3U];
  options.shapes = (bits & 16U) == 0;
  options.longest_label_line = (bits & 32U) == 0 ? 1000 : 100;
  options.fold_host_inputs = folds[(bits >> 6U) & 3U];
  return options;
}

// The inputs that `options` folds into their readers, each with the
// number of edges it would have had: the inputs that no output is, read
// by one operation or sequence (or by any number, when every reader folds
// them), each kind of input by its own option.
std::map<ValueId, std::size_t> folded_inputs(const ComputeGraph& graph, const DotOptions& options) {
  std::map<ValueId, std::set<std::pair<bool, std::uint64_t>>> readers;
  std::map<ValueId, std::size_t> edges;
  std::map<ValueId, DotOptions::Fold> folds;
  for (const GraphInput& input : graph.inputs()) {
    const DotOptions::Fold fold = input.kind == GraphInputKind::Parameter
                                      ? options.fold_parameters
                                      : options.fold_host_inputs;
    if (fold != DotOptions::Fold::Never) {
      readers[input.value];
      folds[input.value] = fold;
    }
  }
  const auto read = [&](std::span<const ValueId> values, std::pair<bool, std::uint64_t> by) {
    for (const ValueId value : values) {
      if (const auto found = readers.find(value); found != readers.end()) {
        found->second.insert(by);
        ++edges[value];
      }
    }
  };
  for (const Operation& operation : graph.operations()) {
    read(operation.inputs, {false, operation.id.number});
  }
  for (const ValueSequence& sequence : graph.sequences()) {
    read(sequence.values, {true, sequence.id.number});
  }
  for (const ValueId value : graph.outputs()) {
    readers.erase(value);
  }
  std::map<ValueId, std::size_t> folded;
  for (const auto& [value, by] : readers) {
    if (by.size() == 1 || (!by.empty() && folds[value] == DotOptions::Fold::EveryReader)) {
      folded[value] = edges[value];
    }
  }
  return folded;
}

// DOT lines of these operations: a node and an edge per input each; a
// repeat's inputs and iterated sequences feed its body's argument nodes
// instead, in a cluster of five lines of its own around the body's lines,
// with an edge per yield. Deeper than `depth` bodies, a repeat is one node
// with an edge per input and iterated sequence.
std::size_t dot_lines(std::span<const Operation> operations, std::size_t depth) {
  constexpr std::size_t cluster_frame = 5;
  std::size_t lines = 0;
  for (const Operation& operation : operations) {
    lines += 1 + operation.inputs.size();
    if (const auto* repeat = operation.kind.get_if<Repeat>()) {
      lines += repeat->iterated_inputs.size();
      if (depth > 0) {
        const Region& body = repeat->body;
        lines += cluster_frame + body.arguments.size() + body.yields.size() +
                 dot_lines(body.operations, depth - 1);
      }
    }
  }
  return lines;
}

// The listing: to_string and operator<< agree, the header counts are right,
// and there is exactly one line per input, operation, body argument and
// yield, sequence and output, whatever the names hold.
Fault check_listing(const Session& session, const std::string& text) {
  const ComputeGraph& graph = session.graph;
  std::ostringstream streamed;
  streamed << graph;
  if (streamed.str() != text) {
    return "to_string and operator<< differ";
  }
  const std::string header = "ComputeGraph { inputs: " + std::to_string(graph.inputs().size()) +
                             ", operations: " + std::to_string(graph.operations().size()) + " }\n";
  if (!text.starts_with(header)) {
    return "the listing's header does not give the counts";
  }
  const std::size_t expected = 1 + graph.inputs().size() + graph.sequences().size() +
                               graph.outputs().size() + listing_lines(graph.operations());
  if (count_lines(text) != expected) {
    return "the listing has " + std::to_string(count_lines(text)) + " lines, expected " +
           std::to_string(expected);
  }
  // Every value it shows, with the type and shape the model holds for it.
  return model::listing_fault(session.model, text);
}

Fault listing(Session& session, CallDecoder& /*decoder*/) {
  if (!may_render(session)) {
    return std::nullopt;
  }
  return check_listing(session, to_string(session.graph));
}

// The DOT text: its frame, one line per node, edge and line of a cluster
// (a folded parameter has neither node nor edges), and in every line the
// quotes that are not escaped come in pairs, so no name ends a label.
Fault check_dot(const ComputeGraph& graph, std::string_view text, const DotOptions& options) {
  if (!text.starts_with("digraph shapegraph {\n") || !text.ends_with("}\n")) {
    return "the DOT text is not one whole digraph";
  }
  std::size_t entries = 0;
  for (const ValueSequence& sequence : graph.sequences()) {
    entries += sequence.values.size();
  }
  // The frame's four lines; a node per input, sequence and output, an edge
  // per sequence entry and output.
  std::size_t expected = 4 + graph.inputs().size() + graph.sequences().size() + entries +
                         2 * graph.outputs().size() +
                         dot_lines(graph.operations(), options.body_depth);
  for (const auto& [value, edges] : folded_inputs(graph, options)) {
    expected -= 1 + edges;
  }
  if (count_lines(text) != expected) {
    return "the DOT text has " + std::to_string(count_lines(text)) + " lines, expected " +
           std::to_string(expected);
  }
  // Graphviz reads no quoted string longer than this.
  constexpr std::size_t longest_quoted = 16384;
  bool escaped = false;
  std::size_t quotes = 0;
  std::size_t quoted_length = 0;
  for (const char c : text) {
    if (c == '\n' && quotes % 2 != 0) {
      return std::string("a DOT line leaves a quote open");
    }
    if (quotes % 2 != 0 && ++quoted_length > longest_quoted) {
      return std::string("a quoted DOT string is too long for Graphviz");
    }
    if (!escaped && c == '"') {
      ++quotes;
      quoted_length = 1;
    }
    escaped = !escaped && c == '\\';
  }
  return std::nullopt;
}

// The directory that SHAPEGRAPH_FUZZ_DOT_SAMPLES names, or null.
const char* dot_sample_directory() {
  static const char* const directory = std::getenv("SHAPEGRAPH_FUZZ_DOT_SAMPLES");
  return directory;
}

// With SHAPEGRAPH_FUZZ_DOT_SAMPLES naming a directory, a sample of the DOT
// texts that pass check_dot is written there, each named by its hash, for
// the fuzz stage to render with Graphviz (.ci/stages/50-fuzz.sh): one text
// in two, of those up to 128 KiB, at most 300 in all, so that rendering
// them takes seconds.
void keep_dot_sample(const std::string& text) {
  const char* const directory = dot_sample_directory();
  static std::size_t kept = 0;
  constexpr std::size_t most_bytes = 128 * 1024;
  constexpr std::size_t most_samples = 300;
  if (directory == nullptr || text.size() > most_bytes || kept == most_samples) {
    return;
  }
  const std::size_t hash = std::hash<std::string>{}(text);
  if (hash % 2 != 0) {
    return;
  }
  std::ostringstream name;
  name << directory << '/' << std::hex << hash << ".dot";
  std::ofstream(name.str(), std::ios::binary) << text;
  ++kept;
}

Fault dot(Session& session, CallDecoder& decoder) {
  const DotOptions options = dot_options(decoder.byte());
  if (!may_render(session)) {
    return std::nullopt;
  }
  const std::string text = to_dot(session.graph, options);
  Fault fault = check_dot(session.graph, text, options);
  if (!fault) {
    keep_dot_sample(text);
  }
  return fault;
}

}  // namespace

Fault sample_dot(Session& session) {
  if (dot_sample_directory() == nullptr) {
    return std::nullopt;
  }
  // Options picked by the graph's size, so that the samples show every
  // form of the picture, the defaults among them.
  const std::array options{static_cast<std::uint8_t>(session.graph.inputs().size() +
                                                     3 * session.graph.operations().size() +
                                                     5 * session.graph.sequences().size())};
  CallDecoder decoder(options);
  return dot(session, decoder);
}

Fault text_round_trip(Session& session, bool started_at_zero) {
  if (!started_at_zero || !may_render(session)) {
    return std::nullopt;
  }
  return model::text_round_trip_fault(session.graph);
}

namespace {

// --- Copies, moves, assignment, comparison --------------------------------

// Goes on with a copy of the graph: later steps run on the copy.
Fault copy(Session& session, CallDecoder& /*decoder*/) {
  ComputeGraph copy = session.graph;
  if (copy != session.graph) {
    return std::string("a copy differs from its original");
  }
  session.graph = std::move(copy);
  session.held.reset();
  return std::nullopt;
}

// Copy assignment over a graph that holds something else, then back.
Fault copy_assignment(Session& session, CallDecoder& decoder) {
  ComputeGraph target;
  for (std::uint8_t i = decoder.byte() % 4U; i > 0; --i) {
    (void)target.host_input("t", {1, 2, 3, 4, 5, 6, 7, i});
  }
  target = session.graph;
  if (target != session.graph) {
    return std::string("copy assignment gave a different graph");
  }
  ComputeGraph& same = target;
  target = same;
  if (target != session.graph) {
    return std::string("copy assignment to itself changed the graph");
  }
  session.graph = target;
  session.held.reset();
  return std::nullopt;
}

// Moves the graph away and back; self-moves on the way. A held shape moves
// with the graph.
Fault move(Session& session, CallDecoder& /*decoder*/) {
  ComputeGraph moved(std::move(session.graph));
  if (session.graph != ComputeGraph{} || !session.graph.values().empty() ||
      session.graph.value_shape(ValueId{session.model.first_value()}) != nullptr) {
    return std::string("a moved-from graph is not empty");
  }
  ComputeGraph& same = moved;
  moved = std::move(same);
  if (Fault fault = model::compare_state(moved, session.model)) {
    return "after a move and a self-move: " + *fault;
  }
  session.graph = std::move(moved);
  if (moved != ComputeGraph{}) {
    return std::string("a graph moved from by assignment is not empty");
  }
  return std::nullopt;
}

// A graph equals its copy until one of them changes: an accepted call that
// hands out a value or a sequence, or marks a value as an output anew.
Fault equality(Session& session, CallDecoder& decoder) {
  ComputeGraph changed = session.graph;
  const model::BuilderCall call = decoder.any_call(session.model);
  const model::Outcome outcome = model::perform(changed, call);
  const bool accepted = outcome.kind == model::Outcome::Kind::Accepted;
  const bool new_output =
      call.kind == model::CallKind::Output &&
      std::ranges::find(session.graph.outputs(), call.operands[0]) == session.graph.outputs().end();
  const bool grew = accepted && (outcome.value.has_value() ||
                                 call.kind == model::CallKind::Sequence || new_output);
  if ((changed == session.graph) == grew) {
    return "after " + model::describe(call) + " (" + model::describe(outcome) +
           "), the graph and its copy compare " + (grew ? "equal" : "different");
  }
  return std::nullopt;
}

// --- reserve ----------------------------------------------------------------

std::size_t reserve_count(CallDecoder& decoder) {
  const std::uint8_t code = decoder.byte();
  switch (code % 4U) {
    case 0: return code / 4U;
    case 1: return decoder.u32();
    case 2: return std::size_t{decoder.u32()} << (code / 4U % 40U);
    default: return std::numeric_limits<std::size_t>::max() - code / 4U;
  }
}

Fault reserve(Session& session, CallDecoder& decoder) {
  const std::size_t values = reserve_count(decoder);
  const std::size_t operations = reserve_count(decoder);
  // Totals within 32 bits are honoured, if memory allows; larger ones are
  // refused. Requests the fuzzer's memory cannot hold are not made.
  constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
  const bool fits = values <= most - session.graph.shapes().size() &&
                    operations <= most - session.graph.operations().size();
  if (fits && (values > 1'000'000 || operations > 1'000'000)) {
    return std::nullopt;
  }
  const ComputeGraph before = session.graph;
  try {
    session.graph.reserve(values, operations);
    if (!fits) {
      return std::string("reserve accepted totals beyond 32 bits");
    }
  } catch (const std::length_error&) {
    if (fits) {
      return std::string("reserve refused totals within 32 bits");
    }
  }
  if (session.graph != before) {
    return std::string("reserve changed the graph");
  }
  return std::nullopt;
}

// --- Initializer-list front doors ---------------------------------------------

// Calls `call` with the first `rank` (at most 8) of `extents` as an
// initializer list.
template <class Call>
Result<ValueId> with_list(const std::vector<std::uint32_t>& e, Call call) {
  switch (e.size()) {
    case 0: return call({});
    case 1: return call({e[0]});
    case 2: return call({e[0], e[1]});
    case 3: return call({e[0], e[1], e[2]});
    case 4: return call({e[0], e[1], e[2], e[3]});
    case 5: return call({e[0], e[1], e[2], e[3], e[4]});
    case 6: return call({e[0], e[1], e[2], e[3], e[4], e[5]});
    case 7: return call({e[0], e[1], e[2], e[3], e[4], e[5], e[6]});
    default: return call({e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]});
  }
}

// host_input, parameter or view through their initializer-list overloads:
// the same outcome and the same graph as through the span overloads.
Fault list_front_door(Session& session, CallDecoder& decoder) {
  constexpr std::array kinds{model::CallKind::HostInput, model::CallKind::Parameter,
                             model::CallKind::View};
  model::BuilderCall call = decoder.call(kinds[decoder.byte() % kinds.size()], session.model);
  call.extents.resize(std::min<std::size_t>(call.extents.size(), 8));
  ComputeGraph by_list = session.graph;
  ComputeGraph by_span = session.graph;
  Result<ValueId> listed;
  Result<ValueId> spanned;
  try {
    using List = std::initializer_list<std::uint32_t>;
    switch (call.kind) {
      case model::CallKind::HostInput:
        listed = with_list(call.extents,
                           [&](List l) { return by_list.host_input(call.name, l, call.type); });
        spanned = by_span.host_input(call.name, call.extents, call.type);
        break;
      case model::CallKind::Parameter:
        listed = with_list(call.extents,
                           [&](List l) { return by_list.parameter(call.name, l, call.type); });
        spanned = by_span.parameter(call.name, call.extents, call.type);
        break;
      default:
        listed = with_list(call.extents, [&](List l) { return by_list.view(call.operands[0], l); });
        spanned = by_span.view(call.operands[0], call.extents);
        break;
    }
  } catch (const InvariantFailure&) {
    // A counter ran out; builder_call below checks that against the model.
  }
  if (listed != spanned || by_list != by_span) {
    return "the list and span overloads differ on " + model::describe(call);
  }
  return builder_call(session, call);
}

// --- A shape held across later steps ------------------------------------------

Fault hold_shape(Session& session, CallDecoder& decoder) {
  const ValueId value = decoder.operand(session.model);
  const TensorShape* shape = session.graph.value_shape(value);
  if (shape == nullptr) {
    session.held.reset();
  } else {
    session.held = Session::Held{value, shape, *shape};
  }
  return std::nullopt;
}

// --- A failed allocation ------------------------------------------------------

// The call runs with the Nth allocation failing (N from the bytes). A call
// that throws std::bad_alloc must leave everything as it was; one that
// returns must have done its whole work.
Fault failed_allocation(Session& session, CallDecoder& decoder) {
  const std::uint64_t number = 1U + decoder.byte() % 64U;
  const std::uint8_t what = decoder.byte() % 6U;
  const ComputeGraph before = session.graph;
  const auto failing = [&](auto run) {
    graph::testing::fail_allocation(number);
    try {
      run();
    } catch (...) {
      graph::testing::stop_failing();
      throw;
    }
    graph::testing::stop_failing();
  };
  try {
    switch (what) {
      case 0: {
        // A builder call: perform reports a bad_alloc as an unexpected
        // exception, and the graph then must be as it was; a call that went
        // through must match the model's.
        const model::BuilderCall call = decoder.any_call(session.model);
        model::Outcome outcome;
        failing([&] { outcome = model::perform(session.graph, call); });
        if (session.graph == before) {
          return builder_call(session, call);
        }
        const model::Outcome expected = session.model.apply(call);
        if (Fault fault = model::compare_state(session.graph, session.model)) {
          return "a failed allocation in " + model::describe(call) + " (" +
                 model::describe(outcome) + ", expected " + model::describe(expected) +
                 ") left a changed graph: " + *fault;
        }
        return std::nullopt;
      }
      case 1: {
        if (!may_render(session)) {
          return std::nullopt;
        }
        std::string text;
        failing([&] { text = to_string(session.graph); });
        return check_listing(session, text);
      }
      case 2: {
        if (!may_render(session)) {
          return std::nullopt;
        }
        std::string text;
        failing([&] { text = to_dot(session.graph); });
        return check_dot(session.graph, text, DotOptions{});
      }
      case 3: {
        failing([&] {
          const ComputeGraph copy(session.graph);
          if (copy != before) {
            throw std::logic_error("a copy made while memory ran out differs");
          }
        });
        return std::nullopt;
      }
      case 4: {
        ComputeGraph target;
        (void)target.host_input("target", {1, 2, 3, 4, 5, 6, 7, 8});
        const ComputeGraph target_before = target;
        try {
          failing([&] { target = session.graph; });
        } catch (const std::bad_alloc&) {
          if (target != target_before) {
            return std::string("a copy assignment that ran out of memory changed its target");
          }
          return std::nullopt;
        }
        return target == before ? Fault() : Fault("copy assignment gave a different graph");
      }
      default: {
        const std::size_t values = decoder.byte();
        const std::size_t operations = decoder.byte();
        failing([&] { session.graph.reserve(values, operations); });
        return std::nullopt;
      }
    }
  } catch (const std::bad_alloc&) {
    if (session.graph != before) {
      return std::string("a call that ran out of memory changed the graph");
    }
    return std::nullopt;
  } catch (const std::logic_error& fault) {
    return std::string(fault.what());
  }
}

// --- The append pipeline's public steps ----------------------------------------

// result_shapes, then append_operation, on copies of the graph's parts: the
// same values, shapes and record as the front door gives the graph.
Fault pipeline_steps(Session& session, CallDecoder& decoder) {
  // Any operation call: each appends one operation (of one result, or of
  // several for top_k and split).
  const auto kind = static_cast<model::CallKind>(model::first_operation_call +
                                                 decoder.byte() % model::operation_calls().size());
  const model::BuilderCall call = decoder.call(kind, session.model);
  // The kind that the front door of `call` builds.
  const std::optional<op::OpKind> recorded = model::operation_row(kind).recorded(call);
  const std::span<const ValueId> inputs = model::operands_of(call);
  const ComputeGraph& graph = session.graph;
  if (!recorded) {
    // No record holds these options (a fraction for an integer constant):
    // the front door must refuse them, changing nothing.
    ComputeGraph refused = graph;
    const model::Outcome outcome = model::perform(refused, call);
    if (outcome.kind != model::Outcome::Kind::Refused || refused != graph) {
      return "the front door took " + model::describe(call) + ", which no record holds";
    }
    return std::nullopt;
  }
  OperationList operations(graph.operations());
  ValueSet values = graph.values();
  ShapeMap shapes = graph.shapes();
  std::uint32_t next_operation = graph.next_operation();
  std::uint32_t next_value = graph.next_value();
  ComputeGraph by_front_door = graph;
  try {
    (void)model::perform(by_front_door, call);
    Result<ShapeList> result_shapes = graph::result_shapes(*recorded, inputs, shapes);
    if (!result_shapes) {
      if (by_front_door != graph) {
        return "result_shapes refused " + model::describe(call) + ", which the front door took";
      }
      return std::nullopt;
    }
    Result<ResultList> results =
        append_operation(operations, values, shapes, next_operation, next_value, *recorded,
                         InputList(inputs), std::move(*result_shapes));
    // The shapes may pass where the types do not: append_operation then
    // refuses as the front door did, and changes nothing either.
    if (!results && results.error().holds<GraphError::InvalidType>()) {
      if (by_front_door != graph || operations.size() != graph.operations().size() ||
          next_value != graph.next_value() || !(shapes == graph.shapes())) {
        return "append_operation refused the types of " + model::describe(call) +
               " but the front door or the parts changed";
      }
      return std::nullopt;
    }
    // One result per result of the kind, numbered consecutively up to the
    // last value handed out.
    const std::size_t count = recorded->result_count();
    if (!results || count == 0 || results->size() != count ||
        (*results)[count - 1] != ValueId{next_value - 1} ||
        first_result(*results) != ValueId{next_value - static_cast<std::uint32_t>(count)}) {
      return "append_operation did not hand out the kind's results for " + model::describe(call);
    }
    if (by_front_door.operations().empty() || operations.empty() ||
        by_front_door.operations().back() != operations.back() ||
        !(by_front_door.values() == values) || !(by_front_door.shapes() == shapes) ||
        by_front_door.next_value() != next_value ||
        by_front_door.next_operation() != next_operation) {
      return "the pipeline's steps and the front door differ on " + model::describe(call);
    }
    if (validated_shape(shapes, first_result(*results)) !=
        *by_front_door.value_shape(first_result(*results))) {
      return std::string("validated_shape differs from value_shape");
    }
  } catch (const InvariantFailure&) {
    // A counter ran out: the front door threw too (the model checks that),
    // and the parts, like the graph, are unchanged.
  }
  return std::nullopt;
}

constexpr std::array action_table{
    Action{"listing", listing},
    Action{"dot", dot},
    Action{"copy", copy},
    Action{"copy assignment", copy_assignment},
    Action{"move", move},
    Action{"equality", equality},
    Action{"reserve", reserve},
    Action{"initializer-list front door", list_front_door},
    Action{"hold a shape", hold_shape},
    Action{"failed allocation", failed_allocation},
    Action{"pipeline steps", pipeline_steps},
};

}  // namespace

std::span<const Action> actions() { return action_table; }

Fault builder_call(Session& session, const model::BuilderCall& call) {
  model::CallCheck check = model::check_call(session.graph, session.model, call);
  if (check.fault) {
    return model::describe(call) + ": " + *check.fault;
  }
  return std::nullopt;
}

Fault check_session(const Session& session) {
  if (Fault fault = model::compare_state(session.graph, session.model)) {
    return fault;
  }
  if (Fault fault = model::read_back_fault(session.graph)) {
    return fault;
  }
  if (Fault fault = model::verify_fault(session.graph)) {
    return fault;
  }
  if (session.held) {
    const TensorShape* now = session.graph.value_shape(session.held->value);
    if (now != session.held->shape || *now != session.held->copy) {
      return "the shape of " + to_string(session.held->value) +
             " moved or changed after it was read";
    }
  }
  return std::nullopt;
}

}  // namespace graph::fuzz

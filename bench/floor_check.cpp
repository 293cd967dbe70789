// shapegraph-floor-check: keeps the floor honest. A yardstick that skipped
// a check, or got a shape wrong, would make the library look slower than it
// is, so the floor and the library are built side by side here and must
// agree on every append: both accept it, with the same value number and the
// same result shape and element type, or both refuse it for the same
// reason.
//
//   shapegraph-floor-check [RANDOM_STEPS]     default 20000
//
// It runs, in order: a table of cases, one per decision and edge (each also
// stating the verdict it expects, so that a case cannot drift away from
// what it is meant to exercise); the benchmark chain, appended step by step
// and then through floor_chain and library_chain; and RANDOM_STEPS random
// appends into one pair of graphs, once reserved and once grown, after
// which every value's shape is compared again. Prints a summary and each
// disagreement; exits 1 if there was one.
//
// Inputs are f32 unless a case or the random run gives them another type,
// so that every type decision (operands that differ, a class a kind does
// not take, an input type outside the enumeration) is made on both sides.
//
// The floor keeps shapes inline up to rank 6 and refuses more axes
// (TooManyAxes) where the library has no limit, so no case here goes past
// rank 6.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "floor_graph.hpp"
#include "graph/graph.hpp"
#include "workloads.hpp"

namespace {

using bench::Refusal;
using Dims = std::vector<std::uint32_t>;
using graph::ElementType;

enum class Op : std::uint8_t { Gemm, View, Attention };

struct Request {
  Op op = Op::Gemm;
  std::array<std::uint32_t, 3> inputs{};
  // The transposes of a GEMM; `first` is causal for an attention.
  bool first = false;
  bool second = false;
  std::optional<float> scale;  // an explicit attention scale
  Dims target;                 // a view's shape
};

std::string_view name_of(Refusal refusal) {
  switch (refusal) {
    case Refusal::None: return "accepted";
    case Refusal::UnknownValue: return "unknown value";
    case Refusal::Rank: return "rank";
    case Refusal::Extents: return "extents";
    case Refusal::Scale: return "scale";
    case Refusal::Broadcast: return "broadcast";
    case Refusal::ViewCount: return "view count";
    case Refusal::ViewZero: return "view zero";
    case Refusal::Type: return "type";
    case Refusal::TooManyAxes: return "too many axes";
    case Refusal::Overflow: return "overflow";
  }
  return "?";
}

constexpr std::size_t refusal_kinds = static_cast<std::size_t>(Refusal::Overflow) + 1;

// The floor's name for a refusal of the library; nothing when the library
// refused for a reason the floor does not know, which is a disagreement.
std::optional<Refusal> floor_name(const graph::GraphError& error) {
  if (error.holds<graph::GraphError::UnknownValue>()) {
    return Refusal::UnknownValue;
  }
  if (error.holds<graph::GraphError::InvalidType>()) {
    return Refusal::Type;
  }
  const auto* invalid = error.get_if<graph::GraphError::InvalidShape>();
  if (invalid == nullptr) {
    return std::nullopt;
  }
  struct Phrase {
    std::string_view text;
    Refusal refusal;
  };
  constexpr Phrase phrases[] = {
      {"rank at least two", Refusal::Rank},
      {"dimensions do not match", Refusal::Extents},
      {"scale must be finite and positive", Refusal::Scale},
      {"cannot be broadcast", Refusal::Broadcast},
      {"view element count exceeds 64 bits", Refusal::ViewCount},
      {"view must preserve element count", Refusal::ViewCount},
      {"view dimensions must be nonzero", Refusal::ViewZero},
  };
  for (const Phrase& phrase : phrases) {
    if (invalid->message.find(phrase.text) != std::string::npos) {
      return phrase.refusal;
    }
  }
  return std::nullopt;
}

std::string text_of(const Dims& dims) {
  std::string text = "[";
  for (std::size_t axis = 0; axis < dims.size(); ++axis) {
    text += (axis == 0 ? "" : ", ") + std::to_string(dims[axis]);
  }
  return text + "]";
}

Dims dims_of(const bench::FloorGraph::Shape& shape) {
  return {shape.extents, shape.extents + shape.rank};
}

std::string text_of(const Request& request) {
  switch (request.op) {
    case Op::Gemm:
      return "gemm(" + std::to_string(request.inputs[0]) + ", " +
             std::to_string(request.inputs[1]) + (request.first ? ", transpose left" : "") +
             (request.second ? ", transpose right" : "") + ")";
    case Op::View:
      return "view(" + std::to_string(request.inputs[0]) + ", " + text_of(request.target) + ")";
    case Op::Attention: {
      std::string text = "flash_attention(" + std::to_string(request.inputs[0]) + ", " +
                         std::to_string(request.inputs[1]) + ", " +
                         std::to_string(request.inputs[2]);
      if (request.first) {
        text += ", causal";
      }
      if (request.scale) {
        text += ", scale " + std::to_string(*request.scale);
      }
      return text + ")";
    }
  }
  return "?";
}

// The disagreements found so far; the first few are printed.
class Report {
 public:
  void disagree(const std::string& what) {
    if (++count_ <= 20) {
      std::printf("DISAGREE %s\n", what.c_str());
    }
  }
  [[nodiscard]] std::size_t count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

// A library graph and a floor graph built in lockstep, with a tally of the
// verdicts; every disagreement goes to the report.
class Pair {
 public:
  // With Reserve::Yes both graphs are reserved for `values` values and as
  // many operations; otherwise both grow as they go.
  Pair(Report& report, bench::Reserve reserve, std::size_t values) : report_(report) {
    if (reserve == bench::Reserve::Yes) {
      library_.reserve(values, values);
      floor_.reserve(values, values);
    }
  }

  // Adds an input of shape `dims` and element type `type` to both; a type
  // outside the enumeration must be refused by both.
  void input(const Dims& dims, ElementType type, std::string_view context) {
    const auto mine = library_.host_input("x", dims, type);
    const bench::Outcome theirs = floor_.input(dims, type);
    const bool agree =
        mine ? theirs.refusal == Refusal::None && mine->number == theirs.value
             : floor_name(mine.error()) == Refusal::Type && theirs.refusal == Refusal::Type;
    if (!agree) {
      disagree(std::string(context) + ": input " + text_of(dims) + " of type " +
               std::string(graph::name(type)) + " is not the same value");
    }
  }

  // Appends `request` to both and compares; returns the common verdict,
  // or nothing when they disagree.
  std::optional<Refusal> append(const Request& request, std::string_view context) {
    const auto mine = library_append(request);
    const bench::Outcome theirs = floor_append(request);
    const std::optional<Refusal> verdict =
        mine ? std::optional<Refusal>(Refusal::None) : floor_name(mine.error());
    std::string difference;
    if (verdict != theirs.refusal) {
      difference = "the library says " +
                   (mine ? std::string("accepted") : graph::to_string(mine.error())) +
                   ", the floor " + std::string(name_of(theirs.refusal));
    } else if (mine && mine->number != theirs.value) {
      difference = "the library gives value " + std::to_string(mine->number) + ", the floor " +
                   std::to_string(theirs.value);
    } else if (mine && library_dims(*mine) != dims_of(floor_.shape(theirs.value))) {
      difference = "the library gives " + text_of(library_dims(*mine)) + ", the floor " +
                   text_of(dims_of(floor_.shape(theirs.value)));
    } else if (mine && library_.value_type(*mine) != floor_.shape(theirs.value).type) {
      difference = "the library gives type " +
                   std::string(graph::name(library_.value_type(*mine).value_or(ElementType{}))) +
                   ", the floor " + std::string(graph::name(floor_.shape(theirs.value).type));
    }
    if (!difference.empty()) {
      disagree(std::string(context) + ": " + text_of(request) + ": " + difference);
      return std::nullopt;
    }
    ++tally_[static_cast<std::size_t>(theirs.refusal)];
    return verdict;
  }

  // Compares the graphs whole: counts, then every value's shape, which
  // also checks what the floor's arrays kept through growing.
  void compare_all(std::string_view context) {
    if (library_.next_value() != floor_.value_count() ||
        library_.operations().size() != floor_.operation_count()) {
      disagree(std::string(context) +
               ": the graphs hold different numbers of values or operations");
      return;
    }
    for (std::uint32_t value = 0; value < floor_.value_count(); ++value) {
      if (library_dims(graph::ValueId{value}) != dims_of(floor_.shape(value)) ||
          library_.value_type(graph::ValueId{value}) != floor_.shape(value).type) {
        disagree(std::string(context) + ": value " + std::to_string(value) + " differs");
      }
    }
  }

  [[nodiscard]] std::uint32_t values() const { return floor_.value_count(); }
  [[nodiscard]] Dims dims(std::uint32_t value) const { return dims_of(floor_.shape(value)); }
  [[nodiscard]] ElementType type(std::uint32_t value) const { return floor_.shape(value).type; }
  [[nodiscard]] const std::array<std::size_t, refusal_kinds>& tally() const { return tally_; }

  void disagree(const std::string& what) { report_.disagree(what); }

 private:
  graph::Result<graph::ValueId> library_append(const Request& request) {
    const graph::ValueId a{request.inputs[0]};
    const graph::ValueId b{request.inputs[1]};
    const graph::ValueId c{request.inputs[2]};
    switch (request.op) {
      case Op::Gemm:
        return library_.gemm_with_options(
            a, b, {.transpose_left = request.first, .transpose_right = request.second});
      case Op::View: return library_.view(a, request.target);
      case Op::Attention: {
        graph::AttentionOptions options{.causal = request.first};
        if (request.scale) {
          options.scale = graph::AttentionScale::value(*request.scale);
        }
        return library_.flash_attention_with_options(a, b, c, options);
      }
    }
    throw std::logic_error("unknown request");
  }

  bench::Outcome floor_append(const Request& request) {
    const auto [a, b, c] = request.inputs;
    switch (request.op) {
      case Op::Gemm: return floor_.gemm(a, b, request.first, request.second);
      case Op::View: return floor_.view(a, request.target);
      case Op::Attention:
        return floor_.flash_attention(a, b, c, request.first, request.scale.has_value(),
                                      std::bit_cast<std::uint32_t>(request.scale.value_or(0.0F)));
    }
    throw std::logic_error("unknown request");
  }

  Dims library_dims(graph::ValueId value) const {
    const graph::TensorShape* shape = library_.value_shape(value);
    if (shape == nullptr) {
      return {};
    }
    return {shape->dimensions.begin(), shape->dimensions.end()};
  }

  graph::ComputeGraph library_;
  bench::FloorGraph floor_;
  std::array<std::size_t, refusal_kinds> tally_{};
  Report& report_;
};

// One case of the table: inputs 0, 1, ... of these shapes and of these
// types (f32 for each input past the list's end), then the request.
struct Case {
  const char* name;
  std::vector<Dims> inputs;
  Request request;
  Refusal expected;
  std::vector<ElementType> types = {};
};

constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr ElementType f32 = ElementType::F32;
constexpr ElementType f16 = ElementType::F16;
constexpr ElementType bf16 = ElementType::BF16;
constexpr ElementType i32 = ElementType::I32;
constexpr ElementType u8 = ElementType::U8;
constexpr ElementType boolean = ElementType::Bool;
// A number that names no element type.
constexpr auto unknown_type = static_cast<ElementType>(200);

Request gemm(std::uint32_t left, std::uint32_t right, bool transpose_left = false,
             bool transpose_right = false) {
  return {Op::Gemm, {left, right, 0}, transpose_left, transpose_right, std::nullopt, {}};
}

Request view(std::uint32_t input, Dims target) {
  return {Op::View, {input, 0, 0}, false, false, std::nullopt, std::move(target)};
}

Request attention(std::uint32_t q, std::uint32_t k, std::uint32_t v, bool causal = false,
                  std::optional<float> scale = std::nullopt) {
  return {Op::Attention, {q, k, v}, causal, false, scale, {}};
}

std::vector<Case> table() {
  const Dims qkv = {2, 8, 64};
  return {
      {"gemm: the chain's", {{4, 8, 64, 64}, {1, 8, 64, 64}}, gemm(0, 1), Refusal::None},
      {"gemm: batch axes of different ranks", {{2, 1, 3, 4}, {5, 4, 6}}, gemm(0, 1), Refusal::None},
      {"gemm: rank 6", {{2, 1, 1, 1, 3, 4}, {1, 2, 1, 4, 5}}, gemm(0, 1), Refusal::None},
      {"gemm: 0 against 1 gives 0", {{0, 3, 4}, {1, 4, 5}}, gemm(0, 1), Refusal::None},
      {"gemm: 1 against 0 gives 0", {{1, 3, 4}, {0, 4, 5}}, gemm(0, 1), Refusal::None},
      {"gemm: inner extent 0", {{4, 0}, {0, 5}}, gemm(0, 1), Refusal::None},
      {"gemm: left transposed", {{4, 3}, {4, 5}}, gemm(0, 1, true, false), Refusal::None},
      {"gemm: right transposed", {{3, 4}, {5, 4}}, gemm(0, 1, false, true), Refusal::None},
      {"gemm: both transposed", {{4, 3}, {5, 4}}, gemm(0, 1, true, true), Refusal::None},
      {"gemm: transposing breaks the match",
       {{3, 4}, {4, 5}},
       gemm(0, 1, true, false),
       Refusal::Extents},
      {"gemm: same operand twice", {{2, 3, 3}}, gemm(0, 0), Refusal::None},
      {"gemm: unknown left", {{3, 4}, {4, 5}}, gemm(2, 1), Refusal::UnknownValue},
      {"gemm: unknown right", {{3, 4}, {4, 5}}, gemm(0, most), Refusal::UnknownValue},
      {"gemm: rank 1", {{4}, {4, 5}}, gemm(0, 1), Refusal::Rank},
      {"gemm: rank 0 on the right", {{3, 4}, {}}, gemm(0, 1), Refusal::Rank},
      {"gemm: inner extents differ", {{3, 4}, {5, 6}}, gemm(0, 1), Refusal::Extents},
      {"gemm: batch 2 against 3", {{2, 3, 4}, {3, 4, 5}}, gemm(0, 1), Refusal::Broadcast},
      {"gemm: batch 0 against 2", {{0, 3, 4}, {2, 4, 5}}, gemm(0, 1), Refusal::Broadcast},
      {"gemm: extents checked before batches",
       {{2, 3, 4}, {3, 5, 5}},
       gemm(0, 1),
       Refusal::Extents},

      {"attention: the chain's", {{32, 64, 64}}, attention(0, 0, 0), Refusal::None},
      {"attention: three batch shapes",
       {{4, 1, 8, 64}, {3, 16, 64}, {1, 16, 32}},
       attention(0, 1, 2),
       Refusal::None},
      {"attention: causal", {qkv}, attention(0, 0, 0, true), Refusal::None},
      {"attention: 0 against 1 in key and value",
       {{1, 8, 64}, {0, 16, 64}, {1, 16, 32}},
       attention(0, 1, 2),
       Refusal::None},
      {"attention: 0 against 1 in query",
       {{0, 8, 64}, {1, 16, 64}, {1, 16, 32}},
       attention(0, 1, 2),
       Refusal::None},
      {"attention: scale 0.125", {qkv}, attention(0, 0, 0, false, 0.125F), Refusal::None},
      {"attention: smallest positive scale",
       {qkv},
       attention(0, 0, 0, false, std::numeric_limits<float>::denorm_min()),
       Refusal::None},
      {"attention: largest scale",
       {qkv},
       attention(0, 0, 0, false, std::numeric_limits<float>::max()),
       Refusal::None},
      {"attention: scale 0", {qkv}, attention(0, 0, 0, false, 0.0F), Refusal::Scale},
      {"attention: scale -0", {qkv}, attention(0, 0, 0, false, -0.0F), Refusal::Scale},
      {"attention: negative scale", {qkv}, attention(0, 0, 0, false, -1.0F), Refusal::Scale},
      {"attention: infinite scale", {qkv}, attention(0, 0, 0, false, infinity), Refusal::Scale},
      {"attention: NaN scale",
       {qkv},
       attention(0, 0, 0, false, std::numeric_limits<float>::quiet_NaN()),
       Refusal::Scale},
      {"attention: unknown query", {qkv}, attention(1, 0, 0), Refusal::UnknownValue},
      {"attention: unknown value", {qkv}, attention(0, 0, 9), Refusal::UnknownValue},
      {"attention: value of rank 1", {{8, 64}, {16, 64}, {16}}, attention(0, 1, 2), Refusal::Rank},
      {"attention: widths differ",
       {{8, 64}, {16, 32}, {16, 32}},
       attention(0, 1, 2),
       Refusal::Extents},
      {"attention: key and value rows differ",
       {{8, 64}, {16, 64}, {15, 32}},
       attention(0, 1, 2),
       Refusal::Extents},
      {"attention: key and value batches clash",
       {{8, 64}, {2, 16, 64}, {3, 16, 32}},
       attention(0, 1, 2),
       Refusal::Broadcast},
      {"attention: query batch clashes",
       {{2, 8, 64}, {3, 16, 64}, {3, 16, 32}},
       attention(0, 1, 2),
       Refusal::Broadcast},
      {"attention: scale checked before batches",
       {{2, 8, 64}, {3, 16, 64}, {3, 16, 32}},
       attention(0, 1, 2, false, -1.0F),
       Refusal::Scale},

      {"view: the chain's", {{4, 8, 64, 64}}, view(0, {32, 64, 64}), Refusal::None},
      {"view: to rank 0", {{1, 1}}, view(0, {}), Refusal::None},
      {"view: from rank 0", {{}}, view(0, {1, 1, 1}), Refusal::None},
      {"view: counts just within 64 bits", {{most, most}}, view(0, {most, most}), Refusal::None},
      {"view: to rank 6", {{64}}, view(0, {2, 2, 2, 2, 2, 2}), Refusal::None},
      {"view: counts differ", {{6}}, view(0, {4}), Refusal::ViewCount},
      {"view: from a 0 extent", {{0}}, view(0, {5}), Refusal::ViewCount},
      {"view: rank 0 against 6 elements", {{2, 3}}, view(0, {}), Refusal::ViewCount},
      {"view: a 0 extent on both sides", {{0, 4}}, view(0, {4, 0}), Refusal::ViewZero},
      {"view: input count leaves 64 bits", {{most, most, most}}, view(0, {1}), Refusal::ViewCount},
      {"view: target count leaves 64 bits",
       {{1}},
       view(0, {65536, 65536, 65536, 65536, 2}),
       Refusal::ViewCount},
      {"view: a running product leaves 64 bits before a 0",
       {{most, most, most, 0}},
       view(0, {0}),
       Refusal::ViewCount},
      {"view: unknown input", {{6}}, view(1, {6}), Refusal::UnknownValue},

      {"types: gemm of f16", {{3, 4}, {4, 5}}, gemm(0, 1), Refusal::None, {f16, f16}},
      {"types: gemm of i32", {{3, 4}, {4, 5}}, gemm(0, 1), Refusal::None, {i32, i32}},
      {"types: gemm of u8", {{3, 4}, {4, 5}}, gemm(0, 1), Refusal::None, {u8, u8}},
      {"types: gemm of f32 and bf16", {{3, 4}, {4, 5}}, gemm(0, 1), Refusal::Type, {f32, bf16}},
      {"types: gemm of f32 and i32", {{3, 4}, {4, 5}}, gemm(0, 1), Refusal::Type, {f32, i32}},
      {"types: gemm of bool", {{3, 4}, {4, 5}}, gemm(0, 1), Refusal::Type, {boolean, boolean}},
      {"types: gemm rank before types", {{4}, {4, 5}}, gemm(0, 1), Refusal::Rank, {f32, bf16}},
      {"types: gemm extents before types",
       {{3, 4}, {5, 6}},
       gemm(0, 1),
       Refusal::Extents,
       {boolean, boolean}},
      {"types: gemm batches before types",
       {{2, 3, 4}, {3, 4, 5}},
       gemm(0, 1),
       Refusal::Broadcast,
       {f16, i32}},
      {"types: attention of bf16", {{2, 8, 64}}, attention(0, 0, 0), Refusal::None, {bf16}},
      {"types: attention of i32", {{2, 8, 64}}, attention(0, 0, 0), Refusal::Type, {i32}},
      {"types: attention of bool", {{2, 8, 64}}, attention(0, 0, 0), Refusal::Type, {boolean}},
      {"types: attention with an f16 value",
       {{8, 64}, {16, 64}, {16, 32}},
       attention(0, 1, 2),
       Refusal::Type,
       {f32, f32, f16}},
      {"types: attention with an f16 key",
       {{8, 64}, {16, 64}, {16, 32}},
       attention(0, 1, 2),
       Refusal::Type,
       {f32, f16, f32}},
      {"types: attention scale before types",
       {{2, 8, 64}},
       attention(0, 0, 0, false, -1.0F),
       Refusal::Scale,
       {i32}},
      {"types: attention batches before types",
       {{2, 8, 64}, {3, 16, 64}, {3, 16, 32}},
       attention(0, 1, 2),
       Refusal::Broadcast,
       {f32, f16, u8}},
      {"types: view of bool keeps bool", {{2, 3}}, view(0, {6}), Refusal::None, {boolean}},
      {"types: view of u8 keeps u8", {{2, 3}}, view(0, {3, 2}), Refusal::None, {u8}},
      {"types: view count refused whatever the type",
       {{6}},
       view(0, {4}),
       Refusal::ViewCount,
       {bf16}},
  };
}

void run_table(Report& report) {
  for (const Case& c : table()) {
    Pair pair(report, bench::Reserve::No, 0);
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      pair.input(c.inputs[i], i < c.types.size() ? c.types[i] : f32, c.name);
    }
    const std::optional<Refusal> verdict = pair.append(c.request, c.name);
    if (verdict && *verdict != c.expected) {
      report.disagree(std::string(c.name) + ": both say " + std::string(name_of(*verdict)) +
                      ", the case expects " + std::string(name_of(c.expected)));
    }
    pair.compare_all(c.name);
  }
}

void run_chain(Report& report) {
  constexpr std::size_t steps = 1003;  // not a multiple of 4
  Pair pair(report, bench::Reserve::No, 0);
  pair.input({1, 8, 64, 64}, f32, "chain");
  pair.input({4, 8, 64, 64}, f32, "chain");
  std::uint32_t x = 1;
  for (std::size_t step = 0; step < steps; ++step) {
    Request request;
    switch (step % 4) {
      case 0: request = gemm(x, 0); break;
      case 1: request = view(x, {32, 64, 64}); break;
      case 2: request = attention(x, x, x); break;
      default: request = view(x, {4, 8, 64, 64}); break;
    }
    if (pair.append(request, "chain") != Refusal::None) {
      report.disagree("chain: step " + std::to_string(step) + " was not accepted by both");
      return;
    }
    x = pair.values() - 1;
  }
  pair.compare_all("chain");
  for (const bench::Reserve reserve : {bench::Reserve::Yes, bench::Reserve::No}) {
    for (const std::size_t operations : {std::size_t{0}, std::size_t{3}, steps}) {
      if (bench::floor_chain(operations, reserve) != bench::library_chain(operations, reserve)) {
        report.disagree("floor_chain and library_chain of " + std::to_string(operations) +
                        " operations differ");
      }
    }
  }
}

// Random appends into one pair of graphs. Extents come from a small set so
// that matches, broadcasts and their failures are all frequent; new inputs
// and views often reuse an existing shape so that chains of accepted
// appends grow.
class RandomRun {
 public:
  // Reserved, the graphs have room for every step's value.
  RandomRun(Report& report, bench::Reserve reserve, std::size_t steps, std::uint32_t seed)
      : report_(report), pair_(report, reserve, steps + 4), random_(seed), steps_(steps) {}

  // Stops at the first disagreement: what follows it would repeat it.
  void run() {
    const char* context = "random";
    for (int i = 0; i < 4; ++i) {
      pair_.input(random_dims(), random_type(), context);
    }
    const std::size_t before = report_.count();
    for (std::size_t step = 0; step < steps_ && report_.count() == before; ++step) {
      const std::uint32_t pick = below(20);
      if (pick == 0) {
        // Another value's shape, mostly with its type too.
        const std::uint32_t model = below(pair_.values());
        pair_.input(pair_.dims(model), below(3) != 0 ? pair_.type(model) : random_type(), context);
        continue;
      }
      if (pick < 3) {
        pair_.input(random_dims(), random_type(), context);
        continue;
      }
      Request request;
      if (pick < 9) {
        request = gemm(value(), value(), below(4) == 0, below(4) == 0);
      } else if (pick < 14) {
        const std::uint32_t source = value();
        const bool known = source < pair_.values();
        request =
            view(source, known && below(3) != 0 ? rearranged(pair_.dims(source)) : random_dims());
      } else {
        request = attention(value(), value(), value(), below(2) == 0, random_scale());
      }
      pair_.append(request, context);
    }
    pair_.compare_all(context);
  }

  [[nodiscard]] const Pair& pair() const { return pair_; }

 private:
  std::uint32_t below(std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
  }

  // A held value, recent ones more often; now and then one the graph does
  // not hold.
  std::uint32_t value() {
    const std::uint32_t count = pair_.values();
    if (below(50) == 0) {
      return count + below(3);
    }
    return below(2) == 0 ? count - 1 - below(std::min(count, 8U)) : below(count);
  }

  Dims random_dims() {
    constexpr std::uint32_t extents[] = {0, 1, 1, 1, 2, 2, 2, 3, 4, most};
    // Mostly ranks 2 to 6, which every kind takes; now and then 0 or 1.
    Dims dims(below(8) == 0 ? below(2) : 2 + below(bench::FloorGraph::max_rank - 1));
    for (std::uint32_t& extent : dims) {
      extent = extents[below(below(40) == 0 ? 10 : 9)];
    }
    return dims;
  }

  // The same elements under another shape, mostly: axes shuffled, a 1
  // added or dropped, two neighbours merged.
  Dims rearranged(Dims dims) {
    std::shuffle(dims.begin(), dims.end(), random_);
    const std::uint32_t how = below(3);
    if (how == 0 && dims.size() < bench::FloorGraph::max_rank) {
      dims.insert(dims.begin() + below(static_cast<std::uint32_t>(dims.size()) + 1), 1);
    } else if (how == 1 && !dims.empty()) {
      dims.erase(dims.begin() + below(static_cast<std::uint32_t>(dims.size())));
    } else if (dims.size() >= 2) {
      dims[0] *= dims[1];
      dims.erase(dims.begin() + 1);
    }
    return dims;
  }

  // Mostly f32, so that chains of accepted appends grow; now and then a
  // type that some kind refuses, and rarely one outside the enumeration.
  ElementType random_type() {
    constexpr ElementType types[] = {f32, f32, f32, f32, f32, f16, bf16, i32, u8, boolean};
    if (below(200) == 0) {
      return unknown_type;
    }
    return types[below(10)];
  }

  std::optional<float> random_scale() {
    constexpr float scales[] = {0.125F, 0.0F,     -0.0F,
                                -2.0F,  infinity, std::numeric_limits<float>::quiet_NaN()};
    if (below(2) == 0) {
      return std::nullopt;
    }
    return scales[below(6)];
  }

  Report& report_;
  Pair pair_;
  std::mt19937 random_;
  std::size_t steps_;
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t steps = 20000;
  if (argc > 1) {
    const std::string_view text = argv[1];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), steps);
    if (argc > 2 || parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) {
      std::fputs("usage: shapegraph-floor-check [RANDOM_STEPS]\n", stderr);
      return 2;
    }
  }
  Report report;
  run_table(report);
  std::printf("table: %zu cases\n", table().size());
  run_chain(report);
  std::printf("chain: stepwise and through floor_chain and library_chain\n");
  for (const bench::Reserve reserve : {bench::Reserve::Yes, bench::Reserve::No}) {
    RandomRun run(report, reserve, steps, 2026);
    run.run();
    std::printf("random, %s, %zu steps:", reserve == bench::Reserve::Yes ? "reserved" : "grown",
                steps);
    for (std::size_t kind = 0; kind < refusal_kinds; ++kind) {
      if (const std::size_t n = run.pair().tally()[kind]; n > 0) {
        std::printf(" %s %zu,", name_of(static_cast<Refusal>(kind)).data(), n);
      }
    }
    std::printf("\n");
  }
  if (report.count() > 0) {
    std::printf("floor and library disagree %zu times\n", report.count());
    return 1;
  }
  std::printf("floor and library agree\n");
  return 0;
}

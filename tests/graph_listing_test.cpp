// The listing of a graph (operator<< of ComputeGraph) and the renderings of
// operation kinds that it is made of, checked by their exact text.

#include <doctest/doctest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/graph_at_limit.hpp"
#include "support/value_of.hpp"

using graph::AttentionScale;
using graph::ComputeGraph;
using graph::ValueId;
using graph::op::OpKind;
using graph::testing::value_of;
using namespace std::string_literals;

// Renders OpKind values built by hand, without a graph, so the expected text depends on the
// payload alone.
TEST_CASE("operation kinds render as their name and options") {
  graph::Repeat repeat;
  repeat.count = 4;
  repeat.carried_inputs = 1;
  // Ids 0 and 3 are not adjacent, so a rendering that printed positions in the list, 0 and 1,
  // would not match.
  repeat.iterated_inputs = {graph::ValueSequenceId{0}, graph::ValueSequenceId{3}};
  const graph::Operation body_operation{graph::OperationId{0}, {}, {}, OpKind::gelu()};
  // The same record stands in the body twice under one id. The rendering shows the body only as
  // its number of operations, here 2, so neither the ids nor the empty lists of the records
  // matter.
  repeat.body.operations = {body_operation, body_operation};

  struct Case {
    OpKind kind;
    std::string expected;
  };
  // Defaults are spelled out in the text: an option left unset still shows as false, Numpy or
  // InverseSqrtQueryWidth. A view to rank 0 shows an empty pair of brackets, and an empty Repeat
  // shows zeros and an empty list instead of dropping the fields.
  const std::vector<Case> cases = {
      {OpKind::gemm({}), "Gemm { transpose_left: false, transpose_right: false }"},
      {OpKind::gemm({.transpose_left = true}),
       "Gemm { transpose_left: true, transpose_right: false }"},
      {OpKind::gelu(), "Gelu"},
      {OpKind::add({}), "Add { broadcasting: Numpy }"},
      {OpKind::view({{2, 3}}), "View { shape: TensorShape([2, 3]) }"},
      {OpKind::view({{}}), "View { shape: TensorShape([]) }"},
      {OpKind::flash_attention({}),
       "FlashAttention { causal: false, scale: InverseSqrtQueryWidth }"},
      {OpKind::flash_attention({.causal = true, .scale = AttentionScale::value(0.125F)}),
       "FlashAttention { causal: true, scale: Value(0.125) }"},
      {OpKind::repeat(repeat),
       "Repeat { count: 4, carried_inputs: 1, invariant_inputs: 0, "
       "iterated_inputs: [ValueSequenceId(0), ValueSequenceId(3)], body_operations: 2 }"},
      {OpKind::repeat({}),
       "Repeat { count: 0, carried_inputs: 0, invariant_inputs: 0, iterated_inputs: [], "
       "body_operations: 0 }"},
  };
  for (const Case& c : cases) {
    CHECK(graph::op::to_string(c.kind) == c.expected);
  }
}

TEST_CASE("an explicit attention scale renders as the shortest decimal that reads back") {
  const auto text = [](AttentionScale scale) {
    std::ostringstream out;
    out << scale;
    return out.str();
  };
  struct Case {
    float value;
    std::string expected;
  };
  // Each text must be short and still give back the same float. One third needs eight digits,
  // because 0.3333333 would read back as a neighbouring float, while the smallest denormal needs
  // just one digit. Negative zero keeps its sign. The two NaNs differ in sign bit and payload, so
  // they are written as their bits.
  const std::vector<Case> cases = {
      {0.125F, "Value(0.125)"},
      {0.1F, "Value(0.1)"},
      {1.0F / 3.0F, "Value(0.33333334)"},
      {-0.0F, "Value(-0)"},
      {std::numeric_limits<float>::infinity(), "Value(inf)"},
      {std::numeric_limits<float>::denorm_min(), "Value(1e-45)"},
      {3.4028235e38F, "Value(3.4028235e+38)"},
      // A NaN keeps its payload: decimal text would lose it.
      {std::bit_cast<float>(std::uint32_t{0x7fc00001}), "ValueBits(0x7fc00001)"},
      {std::bit_cast<float>(std::uint32_t{0xffc00000}), "ValueBits(0xffc00000)"},
  };
  for (const Case& c : cases) {
    CHECK(text(AttentionScale::value(c.value)) == c.expected);
  }
  CHECK(text(AttentionScale::inverse_sqrt_query_width()) == "InverseSqrtQueryWidth");

  // The stream's own formatting state neither leaks into nor out of it.
  std::ostringstream out;
  // The stream is already set to uppercase hex when the scale is written, yet the scale's digits
  // must come out lowercase. The 255 after it must print as FF, which shows that the scale put the
  // caller's flags back.
  out << std::hex << std::uppercase << AttentionScale::value(std::bit_cast<float>(0x7fc00001U))
      << ' ' << 255;
  CHECK(out.str() == "ValueBits(0x7fc00001) FF");
}

TEST_CASE("a graph lists its inputs and operations in creation order") {
  ComputeGraph g;
  CHECK(graph::to_string(g) == "ComputeGraph { inputs: 0, operations: 0 }\n");

  // Inputs and operation results draw from one value counter, so x is 0, the view is 1 and w is 2.
  // Operations have a counter of their own, which is why the view is also OperationId(0).
  const ValueId x = value_of(g.host_input("x", {2, 16, 64}));
  const ValueId x4 = value_of(g.view(x, {2, 1, 16, 64}));
  const ValueId w = value_of(g.parameter("w", {4, 8, 64}));
  // Transposing w turns its last two axes into [64, 8], so the product is 16 by 8. The leading
  // axes [2, 1] and [4] broadcast to [2, 4], giving [2, 4, 16, 8].
  const ValueId q = value_of(g.gemm_with_options(x4, w, {.transpose_right = true}));
  const ValueId o = value_of(g.flash_attention_with_options(
      q, q, q, {.causal = true, .scale = AttentionScale::value(0.25F)}));
  const ValueId b = value_of(g.parameter("bias", {8}));
  const ValueId y = value_of(g.gelu(value_of(g.add(o, b))));
  CHECK_FALSE(g.gemm(y, y));  // [16, 8] x [16, 8]: refused, so neither listed nor numbered
  // With the right side transposed the same operands fit: [16, 8] by [8, 16] gives [16, 16]. This
  // call gets operation 5 and value 8, the numbers directly after the gelu, so the refused call
  // used up neither.
  REQUIRE(g.gemm_with_options(y, y, {.transpose_right = true}));

  // Inputs stand between the operations at the place where they were made, not in a block of their
  // own: bias, value 5, comes after the attention that made value 4 and before the add that reads
  // it.
  CHECK(graph::to_string(g) ==
        "ComputeGraph { inputs: 3, operations: 6 }\n"
        "  input ValueId(0) Host \"x\": f32[2, 16, 64]\n"
        "  operation OperationId(0) View { shape: TensorShape([2, 1, 16, 64]) } (ValueId(0)) -> "
        "ValueId(1): f32[2, 1, 16, 64]\n"
        "  input ValueId(2) Parameter \"w\": f32[4, 8, 64]\n"
        "  operation OperationId(1) Gemm { transpose_left: false, transpose_right: true } "
        "(ValueId(1), ValueId(2)) -> ValueId(3): f32[2, 4, 16, 8]\n"
        "  operation OperationId(2) FlashAttention { causal: true, scale: Value(0.25) } "
        "(ValueId(3), ValueId(3), ValueId(3)) -> ValueId(4): f32[2, 4, 16, 8]\n"
        "  input ValueId(5) Parameter \"bias\": f32[8]\n"
        "  operation OperationId(3) Add { broadcasting: Numpy } (ValueId(4), ValueId(5)) -> "
        "ValueId(6): f32[2, 4, 16, 8]\n"
        "  operation OperationId(4) Gelu (ValueId(6)) -> ValueId(7): f32[2, 4, 16, 8]\n"
        "  operation OperationId(5) Gemm { transpose_left: false, transpose_right: true } "
        "(ValueId(7), ValueId(7)) -> ValueId(8): f32[2, 4, 16, 16]\n");

  // operator<< writes the same text as to_string.
  std::ostringstream out;
  out << g;
  CHECK(out.str() == graph::to_string(g));
}

TEST_CASE("a name in the listing cannot end its quotes or its line") {
  struct Case {
    std::string name;
    std::string listed;
  };
  // The name with a NUL needs the s suffix, since a plain literal would end at that byte when
  // converted to a string. The name with parentheses needs the x delimiter, because its text
  // contains the characters that close a plain raw string. Bytes that are not valid UTF-8 are
  // listed as \x{..}, the direction override as its code point, and the printable é stays as it
  // is.
  const std::vector<Case> cases = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash\\", R"("back\\slash\\")"},
      {"two\nlines\r\n", R"("two\nlines\r\n")"},
      {"nul\0inside"s, R"("nul\0inside")"},
      {"{braces} [brackets] (parens)", R"x("{braces} [brackets] (parens)")x"},
      {"tab\there", R"("tab\there")"},
      {"bad \xff utf-8 \xc3", R"("bad \x{ff} utf-8 \x{c3}")"},
      {"rtl \u202e override", R"("rtl \u{202e} override")"},
      {"caf\u00e9", "\"caf\u00e9\""},
      {" ", R"(" ")"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.listed);
    ComputeGraph g;
    REQUIRE(g.parameter(c.name, {3}));
    // The whole listing is compared, so a quote or line break that escaped from the name would
    // show up as extra text.
    CHECK(graph::to_string(g) ==
          "ComputeGraph { inputs: 1, operations: 0 }\n"
          "  input ValueId(0) Parameter " +
              c.listed + ": f32[3]\n");
  }
}

TEST_CASE("the listing shows sequences, each body beneath its repeat, and the outputs") {
  using Yields = graph::Result<std::vector<ValueId>>;
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 8});
  // An empty sequence has no last value to be listed after, so it comes first in the expected
  // text, even before x, which was made earlier.
  CHECK(*g.sequence("nothing", std::span<const ValueId>{}) == graph::ValueSequenceId{0});
  const ValueId w0 = *g.parameter("w0", {8, 8});
  const ValueId w1 = *g.parameter("w1", {8, 8});
  // The members are given in reverse order of creation, so the listing must print [ValueId(2),
  // ValueId(1)] and not sort them. The line break in the name checks that sequence names are
  // escaped as input names are.
  const auto w = *g.sequence("w\n", {w1, w0});  // listed after w1, its last value
  const ValueId b = *g.parameter("b", {8});
  // The body's arguments come in the order carried, invariant, iterated: a[0] is x's [2, 8], a[1]
  // is b's [8], and a[2] is one [8, 8] member of w. The count of 2 matches the two members of w.
  const auto results = g.repeat({2, {x}, {b}, {w}}, [](graph::RegionBuilder& body) -> Yields {
    const auto a = body.arguments();
    const ValueId h = *body.gemm(a[0], a[2]);
    // A nested body numbers its values and operations from 0 again, so ValueId(0) in the listing
    // means a different value at each depth. Only the indentation tells them apart.
    const auto inner = body.repeat({3, {h}, {a[1]}, {}}, [](graph::RegionBuilder& in) {
      return Yields(std::vector{*in.add(in.arguments()[0], in.arguments()[1])});
    });
    // The inner repeat's result is value 4 of the outer body, after three arguments and the gemm,
    // so this gelu yields value 5.
    return std::vector{*body.gelu(inner->front())};
  });
  // Outputs are listed in the order they are marked, not by id: value 4 comes before value 0. The
  // second one also shows that an input may itself be an output.
  REQUIRE(g.output(results->front()));
  REQUIRE(g.output(x));
  // Counts cover one level only. The header says one operation, the outer repeat, and that repeat
  // says three for gemm, repeat and gelu; the add inside the inner body is counted by the inner
  // repeat alone.
  CHECK(graph::to_string(g) ==
        "ComputeGraph { inputs: 4, operations: 1 }\n"
        "  sequence ValueSequenceId(0) \"nothing\": []\n"
        "  input ValueId(0) Host \"x\": f32[2, 8]\n"
        "  input ValueId(1) Parameter \"w0\": f32[8, 8]\n"
        "  input ValueId(2) Parameter \"w1\": f32[8, 8]\n"
        "  sequence ValueSequenceId(1) \"w\\n\": [ValueId(2), ValueId(1)]\n"
        "  input ValueId(3) Parameter \"b\": f32[8]\n"
        "  operation OperationId(0) Repeat { count: 2, carried_inputs: 1, invariant_inputs: 1, "
        "iterated_inputs: [ValueSequenceId(1)], body_operations: 3 } (ValueId(0), ValueId(3)) "
        "-> ValueId(4): f32[2, 8]\n"
        "    argument ValueId(0) carried: f32[2, 8]\n"
        "    argument ValueId(1) invariant: f32[8]\n"
        "    argument ValueId(2) iterated ValueSequenceId(1): f32[8, 8]\n"
        "    operation OperationId(0) Gemm { transpose_left: false, transpose_right: false } "
        "(ValueId(0), ValueId(2)) -> ValueId(3): f32[2, 8]\n"
        "    operation OperationId(1) Repeat { count: 3, carried_inputs: 1, invariant_inputs: "
        "1, iterated_inputs: [], body_operations: 1 } (ValueId(3), ValueId(1)) -> ValueId(4): "
        "f32[2, 8]\n"
        "      argument ValueId(0) carried: f32[2, 8]\n"
        "      argument ValueId(1) invariant: f32[8]\n"
        "      operation OperationId(0) Add { broadcasting: Numpy } (ValueId(0), ValueId(1)) -> "
        "ValueId(2): f32[2, 8]\n"
        "      yield ValueId(2): f32[2, 8]\n"
        "    operation OperationId(2) Gelu (ValueId(4)) -> ValueId(5): f32[2, 8]\n"
        "    yield ValueId(5): f32[2, 8]\n"
        "  output ValueId(4): f32[2, 8]\n"
        "  output ValueId(0): f32[2, 8]\n");
}

TEST_CASE("each iterated argument is listed with its own sequence") {
  using Yields = graph::Result<std::vector<ValueId>>;
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 8}));
  const ValueId w0 = value_of(g.parameter("w0", {8, 8}));
  const ValueId w1 = value_of(g.parameter("w1", {8, 8}));
  const ValueId b0 = value_of(g.parameter("b0", {8}));
  const ValueId b1 = value_of(g.parameter("b1", {8}));
  const auto w = value_of(g.sequence("w", {w0, w1}));
  const auto b = value_of(g.sequence("b", {b0, b1}));
  // Two sequences of different shapes are iterated, so argument 1 must be paired with sequence 0
  // and argument 2 with sequence 1. Naming the first sequence for both would fail here, while a
  // repeat with a single sequence could not show it.
  REQUIRE(g.repeat({2, {x}, {}, {w, b}}, [](graph::RegionBuilder& body) -> Yields {
    const auto a = body.arguments();
    return std::vector{value_of(body.add(value_of(body.gemm(a[0], a[1])), a[2]))};
  }));
  const std::string listing = graph::to_string(g);
  CHECK(listing.find("    argument ValueId(1) iterated ValueSequenceId(0): f32[8, 8]\n"
                     "    argument ValueId(2) iterated ValueSequenceId(1): f32[8]\n") !=
        std::string::npos);
  const std::string dot = graph::to_dot(g);
  // The doubled backslash puts a backslash and an n into the DOT text, which Graphviz reads as a
  // line break within the label; no real line break is expected there.
  CHECK(dot.find("op0_v1 [shape=ellipse, label=\"ValueId(1) iterated ValueSequenceId(0)\\nf32[8, "
                 "8]\"];") != std::string::npos);
  CHECK(dot.find(
            "op0_v2 [shape=ellipse, label=\"ValueId(2) iterated ValueSequenceId(1)\\nf32[8]\"];") !=
        std::string::npos);
}

TEST_CASE("the listing and DOT name an argument's role alike, even in a hand-made record") {
  // A record no builder makes: a third argument that is neither carried,
  // invariant nor iterated.
  graph::Repeat repeat{.count = 1, .carried_inputs = 1, .invariant_inputs = 1};
  // Three arguments against one carried and one invariant input leave index 2 without a role. The
  // shapes [2], [3] and [4] differ, so each listed line can be matched to its argument.
  repeat.body.arguments = {ValueId{0}, ValueId{1}, ValueId{2}};
  repeat.body.yields = {ValueId{0}};
  repeat.body.value_shapes = {{ValueId{0}, {2}}, {ValueId{1}, {3}}, {ValueId{2}, {4}}};
  repeat.body.value_types = {{ValueId{0}, graph::ElementType::F32},
                             {ValueId{1}, graph::ElementType::F32},
                             {ValueId{2}, graph::ElementType::F32}};

  const auto role = [&](std::size_t index) {
    std::ostringstream out;
    out << graph::ArgumentRole{repeat, index};
    return out.str();
  };
  CHECK(role(0) == "carried");
  CHECK(role(1) == "invariant");
  CHECK(role(2) == "unassigned");
  graph::Repeat iterated = repeat;
  iterated.iterated_inputs = {graph::ValueSequenceId{4}, graph::ValueSequenceId{7}};
  std::ostringstream out;
  // Iterated arguments start at index 2, after one carried and one invariant. Index 3 is therefore
  // the second sequence, id 7, and index 4 lies past the end of the list.
  out << graph::ArgumentRole{iterated, 3} << ", " << graph::ArgumentRole{iterated, 4};
  CHECK(out.str() == "iterated ValueSequenceId(7), unassigned");
  // Counts whose sum overflows are read as offsets.
  iterated.invariant_inputs = UINT64_MAX;
  out.str("");
  // The sum 1 + UINT64_MAX wraps to 0, so testing index 1 against the sum would miss the invariant
  // range. Taking the carried count off first gives offset 0, which is below the invariant count.
  out << graph::ArgumentRole{iterated, 1};
  CHECK(out.str() == "invariant");

  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2}));
  const ValueId y = value_of(g.host_input("y", {3}));
  // The record goes directly into the graph's own parts, together with the counters and the result
  // shape, because the point is to list a repeat whose body has more arguments than it has inputs.
  graph::detail::Fragment& parts = graph::ComputeGraphTestAccess::parts(g);
  REQUIRE(graph::append_operation(parts.operations, parts.values, parts.shapes,
                                  parts.next_operation, parts.next_value, OpKind::repeat(repeat),
                                  {x, y}, {graph::TensorShape{2}}));
  CHECK(graph::to_string(g).find("    argument ValueId(2) unassigned: f32[4]\n") !=
        std::string::npos);
  CHECK(
      graph::to_dot(g).find("op0_v2 [shape=ellipse, label=\"ValueId(2) unassigned\\nf32[4]\"];") !=
      std::string::npos);
}

// The importer names every operation after the ONNX node it was made for,
// and the names survive the text form, the listing, DOT and a round trip.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/reading/parse_text.hpp"
#include "graph/text/dot.hpp"
#include "graph/text/graph_listing.hpp"
#include "graph/text/text_form.hpp"
#include "onnx/onnx_model.hpp"

using onnx_test::Model;

namespace {

// The name of each operation of the graph, in order.
std::vector<std::string> operation_names(const graph::ComputeGraph& g) {
  std::vector<std::string> names;
  for (const graph::Operation& operation : g.operations()) {
    names.emplace_back(g.operation_name(operation.id));
  }
  return names;
}

}  // namespace

TEST_CASE("ONNX import: each operation carries the name of its node") {
  // A Gemm with alpha and beta becomes several operations; the Relu has no
  // name; the output that is an initializer enters the graph after every
  // node.
  const Model model = Model()
                          .input("x", {2, 3})
                          .floats("w", {1, 2, 3, 4, 5, 6}, {3, 2})
                          .floats("b", {1, 2}, {2})
                          .floats("seven", {7}, {})
                          .node("Gemm", {"x", "w", "b"}, {"g"}, {{"alpha", 0.5F}, {"beta", 2.0F}})
                          .named("/layer1/Gemm")
                          .node("Relu", {"g"}, {"r"})
                          .named("")
                          .node("Softmax", {"r"}, {"y"}, {{"axis", std::int64_t{1}}})
                          .named("say \"hi\"\n{}")
                          .output("y")
                          .output("seven");
  auto imported = model.import();
  REQUIRE_MESSAGE(imported, imported.error().message);
  const graph::ComputeGraph& g = imported->graph;
  const std::string text = graph::to_text(g);
  CAPTURE(text);
  CHECK(operation_names(g) == std::vector<std::string>{"/layer1/Gemm", "/layer1/Gemm:1",
                                                       "/layer1/Gemm:2", "/layer1/Gemm:3",
                                                       "/layer1/Gemm:4", "/layer1/Gemm:5", "Relu_1",
                                                       "say \"hi\"\n{}", "seven"});
  // Each name stands after its operation's keyword, escaped.
  CHECK(text.find("%2 = gemm \"/layer1/Gemm\" %0, %1 ") != std::string::npos);
  CHECK(text.find("%3 = constant \"/layer1/Gemm:1\" ") != std::string::npos);
  CHECK(text.find(" = unary \"Relu_1\" ") != std::string::npos);
  CHECK(text.find(" = softmax \"say \\\"hi\\\"\\n{}\" ") != std::string::npos);
  CHECK(text.find(" = constant \"seven\" ") != std::string::npos);

  const std::string listing = graph::to_string(g);
  CHECK(listing.find("OperationId(0) \"/layer1/Gemm\" Gemm {") != std::string::npos);
  CHECK(listing.find("OperationId(6) \"Relu_1\" Unary") != std::string::npos);

  const std::string dot = graph::to_dot(g);
  CHECK(dot.find("\\n\\\"/layer1/Gemm\\\"\\nGemm") != std::string::npos);
  CHECK(dot.find("\\n\\\"say \\\\\\\"hi\\\\\\\"\\\\n\\{\\}\\\"\\nSoftmax") != std::string::npos);

  const auto read = graph::parse_text(text);
  REQUIRE_MESSAGE(read, graph::to_string(read.error()));
  CHECK(*read == g);
  CHECK(operation_names(*read) == operation_names(g));
}

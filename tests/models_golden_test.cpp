// The model zoo against PyTorch: every named point of the zoo's models must
// have the element type and shape that models/golden/<model>.shapes gives
// it, the two must name the same points in the same order, and each model's
// parameter count must be the one PyTorch counts over the same modules. The
// golden files come from models/reference/torch_shapes.py (PyTorch on meta
// tensors); this test only reads them. Beside them, models/golden/<model>.text
// holds each model's text form (graph::to_text), written by
// `shapegraph-models --text models/golden`; the text must not change
// unnoticed, and must read back to the model's graph.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "graph_models.hpp"
#include "recorder.hpp"

namespace {

using graph::models::Layers;
using graph::models::Point;

// "f32[2, 1024, 768]", as the golden files write a point's type and shape.
std::string shape_text(const Point& point) {
  return graph::to_string(graph::TypedShape{point.type, point.shape});
}

struct GoldenPoint {
  std::string name;
  std::string shape;  // as written: "f32[2, 1024, 768]"
};

// The points of a golden file: one "name type[d0, d1, ...]" a line, after
// comment lines that start with '#'.
std::vector<GoldenPoint> parse_golden(std::string_view text) {
  std::vector<GoldenPoint> points;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) {
      points.push_back({.name = line, .shape = "(no shape)"});
    } else {
      points.push_back({.name = line.substr(0, space), .shape = line.substr(space + 1)});
    }
  }
  return points;
}

// Every difference between a model's points and its golden file, one
// sentence each naming the point; empty when they agree.
std::vector<std::string> differences(const std::vector<Point>& built, std::string_view golden) {
  const std::vector<GoldenPoint> expected = parse_golden(golden);
  std::vector<std::string> found;
  const auto find_built = [&built](const std::string& name) -> const Point* {
    for (const Point& point : built) {
      if (point.name == name) {
        return &point;
      }
    }
    return nullptr;
  };
  const auto in_golden = [&expected](const std::string& name) {
    for (const GoldenPoint& point : expected) {
      if (point.name == name) {
        return true;
      }
    }
    return false;
  };
  for (const GoldenPoint& want : expected) {
    const Point* have = find_built(want.name);
    if (have == nullptr) {
      found.push_back(want.name + ": in the golden file, missing from the model");
    } else if (shape_text(*have) != want.shape) {
      found.push_back(want.name + ": the model gives " + shape_text(*have) + ", the golden file " +
                      want.shape);
    }
  }
  for (std::size_t i = 0; i < built.size(); ++i) {
    if (!in_golden(built[i].name)) {
      found.push_back(built[i].name + ": in the model, missing from the golden file");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (built[j].name == built[i].name) {
        found.push_back(built[i].name + ": named twice by the model");
      }
    }
  }
  // With the same points on both sides, the order is the build order.
  if (found.empty()) {
    for (std::size_t i = 0; i < built.size(); ++i) {
      if (built[i].name != expected[i].name) {
        found.push_back(built[i].name + ": built as point " + std::to_string(i) +
                        ", where the golden file has " + expected[i].name);
        break;
      }
    }
  }
  return found;
}

// The count on the golden file's "# parameters: N" line; absent without
// one.
std::optional<std::uint64_t> golden_parameter_count(std::string_view golden) {
  constexpr std::string_view label = "# parameters: ";
  std::istringstream lines{std::string(golden)};
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(label)) {
      return std::stoull(line.substr(label.size()));
    }
  }
  return std::nullopt;
}

std::string read_golden(std::string_view model, std::string_view suffix = ".shapes") {
  const std::string path =
      std::string(SHAPEGRAPH_GOLDEN_DIR) + "/" + std::string(model) + std::string(suffix);
  std::ifstream file(path, std::ios::binary);
  REQUIRE_MESSAGE(file.good(), "cannot read " << path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

TEST_CASE("every named point of every model has the type and shape PyTorch gives it") {
  for (const graph::models::ZooEntry& entry : graph::models::zoo()) {
    const std::string golden = read_golden(entry.name);
    for (const Layers layers : {Layers::Repeat, Layers::Unrolled}) {
      const std::string layout = layers == Layers::Repeat ? "one repeat" : "unrolled";
      CAPTURE(entry.name);
      CAPTURE(layout);
      const auto model = entry.build(layers);
      REQUIRE_MESSAGE(model.has_value(), "refused at " << graph::models::to_string(model.error()));
      CHECK(model->name == entry.name);
      for (const std::string& difference : differences(model->points, golden)) {
        FAIL_CHECK(difference);
      }
      // Each parameter once, however many layers read it through a
      // sequence; GPT-2's head is its token table, counted once.
      const std::optional<std::uint64_t> parameters = golden_parameter_count(golden);
      REQUIRE(parameters.has_value());
      CHECK(graph::summary(model->graph).parameter_count == *parameters);
    }
  }
}

TEST_CASE("every model's text form is its golden text and reads back to its graph") {
  for (const graph::models::ZooEntry& entry : graph::models::zoo()) {
    CAPTURE(entry.name);
    const std::string golden = read_golden(entry.name, ".text");
    for (const Layers layers : {Layers::Repeat, Layers::Unrolled}) {
      CAPTURE(layers == Layers::Repeat ? "one repeat" : "unrolled");
      const auto model = entry.build(layers);
      REQUIRE(model.has_value());
      const std::string text = graph::to_text(model->graph);
      // The golden text is the repeat layout; the unrolled one only has to
      // read back.
      if (layers == Layers::Repeat) {
        CHECK_MESSAGE(text == golden, "regenerate with: shapegraph-models --text models/golden");
      }
      const auto read = graph::parse_text(text);
      REQUIRE_MESSAGE(read.has_value(), graph::to_string(read.error()));
      CHECK(*read == model->graph);
      const auto verified = graph::verify(model->graph);
      CHECK_MESSAGE(verified.has_value(), graph::to_string(verified.error()));
    }
  }
}

TEST_CASE("the golden comparison names every point that differs, is missing or is extra") {
  const std::vector<Point> built{
      {.name = "x", .shape = {2, 3}, .type = graph::ElementType::I64},
      {.name = "layer.y", .shape = {2, 4}},
  };
  struct Case {
    std::string_view golden;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"# config\nx i64[2, 3]\nlayer.y f32[2, 4]\n", {}},
      {"x i64[2, 3]\nlayer.y f32[2, 5]\n",
       {"layer.y: the model gives f32[2, 4], the golden file f32[2, 5]"}},
      {"x i64[2, 3]\nlayer.y bf16[2, 4]\n",
       {"layer.y: the model gives f32[2, 4], the golden file bf16[2, 4]"}},
      {"x i64[2, 3]\nlayer.y f32[2, 4]\nz f32[1]\n",
       {"z: in the golden file, missing from the model"}},
      {"x i64[2, 3]\n", {"layer.y: in the model, missing from the golden file"}},
      {"layer.y f32[2, 4]\nx i64[2, 3]\n",
       {"x: built as point 0, where the golden file has layer.y"}},
      {"x i64[2,3]\nlayer.y f32[2, 4]\n",
       {"x: the model gives i64[2, 3], the golden file i64[2,3]"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.golden);
    CHECK(differences(built, c.golden) == c.expected);
  }
  const std::vector<Point> twice{built[0], built[0]};
  CHECK(differences(twice, "x i64[2, 3]\n") ==
        std::vector<std::string>{"x: named twice by the model"});
}

TEST_CASE("each model marks its outputs and lays its layers out as asked") {
  // One repeat per stack of layers, in build order: its count and how many
  // sequences it iterates.
  struct Stack {
    std::uint32_t layers;
    std::size_t sequences;
  };
  struct Case {
    std::string_view model;
    std::vector<std::string_view> outputs;
    std::vector<Stack> stacks;  // empty: no repeat in either layout
  };
  const Case cases[] = {
      {"gpt2", {"logits"}, {{12, 12}}},
      {"llama2_7b", {"logits"}, {{32, 9}}},
      {"bert_base", {"layers_out", "pooled"}, {{12, 16}}},
      {"vit_b16", {"class_logits"}, {{12, 16}}},
      {"mistral_7b", {"logits"}, {{32, 9}}},
      {"t5_small", {"logits", "encoder.final_norm"}, {{6, 8}, {6, 13}}},
      // Three weights per expert and its column of the routing weights.
      {"mixtral_moe", {"experts_out"}, {{8, 4}}},
      // Appended block by block in either layout: no repeat.
      {"resnet50", {"class_logits"}, {}},
      {"whisper_tiny_encoder", {"final_norm"}, {{4, 15}}},
  };
  // Every model of the zoo has a case.
  CHECK(std::size(cases) == graph::models::zoo().size());
  for (const Case& c : cases) {
    CAPTURE(c.model);
    const auto entry =
        std::ranges::find(graph::models::zoo(), c.model, &graph::models::ZooEntry::name);
    REQUIRE(entry != graph::models::zoo().end());
    for (const Layers layers : {Layers::Repeat, Layers::Unrolled}) {
      const auto model = entry->build(layers);
      REQUIRE(model.has_value());
      const graph::ComputeGraph& g = model->graph;
      // An output is the value of its point: the same shape, and no other
      // value of the graph.
      REQUIRE(g.outputs().size() == c.outputs.size());
      for (std::size_t i = 0; i < c.outputs.size(); ++i) {
        const Point* point = model->point(c.outputs[i]);
        REQUIRE(point != nullptr);
        CHECK(*g.value_shape(g.outputs()[i]) == point->shape);
      }
      if (layers == Layers::Repeat) {
        // Each repeat iterates its own sequences, one entry per layer, made
        // just before it; a model with no stacks has neither.
        std::size_t sequences = 0;
        for (const Stack& stack : c.stacks) {
          sequences += stack.sequences;
        }
        REQUIRE(g.sequences().size() == sequences);
        std::size_t repeats = 0;
        std::size_t first_sequence = 0;
        for (const graph::Operation& operation : g.operations()) {
          if (const auto* repeat = operation.kind.get_if<graph::Repeat>()) {
            REQUIRE(repeats < c.stacks.size());
            const Stack& stack = c.stacks[repeats++];
            CHECK(repeat->count == stack.layers);
            REQUIRE(repeat->iterated_inputs.size() == stack.sequences);
            for (std::size_t i = 0; i < stack.sequences; ++i) {
              const graph::ValueSequenceId id = repeat->iterated_inputs[i];
              CHECK(id.number == first_sequence + i);
              CHECK(g.sequences()[first_sequence + i].values.size() == stack.layers);
            }
            first_sequence += stack.sequences;
          }
        }
        CHECK(repeats == c.stacks.size());
      } else {
        CHECK(g.sequences().empty());
      }
    }
  }
}

TEST_CASE("unrolled, every value of every model is read or is an output") {
  // A layer that read another layer's weight (or per-layer value) in place
  // of its own would leave that one unread, with every shape still right.
  for (const graph::models::ZooEntry& entry : graph::models::zoo()) {
    CAPTURE(entry.name);
    const auto model = entry.build(Layers::Unrolled);
    REQUIRE(model.has_value());
    const graph::ComputeGraph& g = model->graph;
    std::set<std::uint32_t> read;
    for (const graph::Operation& operation : g.operations()) {
      for (const graph::ValueId input : operation.inputs) {
        read.insert(input.number);
      }
    }
    for (const graph::ValueId output : g.outputs()) {
      read.insert(output.number);
    }
    for (const graph::GraphInput& input : g.inputs()) {
      CHECK_MESSAGE(read.contains(input.value.number), input.name << " is never read");
    }
    for (const graph::Operation& operation : g.operations()) {
      for (const graph::ValueId result : operation.results) {
        CHECK_MESSAGE(read.contains(result.number),
                      "a result of " << graph::op::name(operation.kind.tag()) << " is never read");
      }
    }
  }
}

TEST_CASE("a model's first refused call is kept with its point's name") {
  graph::ComputeGraph g;
  graph::models::detail::PointLog log;
  graph::models::detail::Recorder<graph::ComputeGraph> at(g, log, "layer.");
  const graph::ValueId x = at.host_input("x", {2, 3});
  const graph::ValueId bad = at("bad", g.view(x, {7}));
  const graph::ValueId later = at("later", g.gelu(bad));
  const graph::ValueId unknown = at.name("unknown", graph::ValueId{99});
  REQUIRE(log.failure.has_value());
  CHECK(graph::models::to_string(*log.failure) ==
        "layer.bad: InvalidShape(\"view must preserve element count\")");
  CHECK(later == graph::models::detail::poisoned);
  CHECK(unknown == graph::models::detail::poisoned);
  REQUIRE(log.points.size() == 1);
  CHECK(log.points[0] == Point{.name = "layer.x", .shape = {2, 3}});
  CHECK(g.operations().empty());
}

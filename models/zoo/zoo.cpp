// The model zoo's shared code: the model record, failures, the per-layer
// parameters and the list of models.

#include <algorithm>
#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blocks.hpp"
#include "graph_models.hpp"
#include "recorder.hpp"

namespace graph::models {

// A linear search that returns the first point carrying the label, or null when there is none. The
// pointer aims into the model's own `points`, so it must not be used after that vector is changed
// or destroyed.
const Point* Model::point(std::string_view label) const noexcept {
  const auto found = std::ranges::find(points, label, &Point::name);
  return found == points.end() ? nullptr : &*found;
}

std::string to_string(const BuildFailure& failure) {
  // The qualified call picks the enclosing namespace's overload for the error, not the one being
  // defined here.
  return failure.point + ": " + graph::to_string(failure.error);
}

std::ostream& operator<<(std::ostream& out, const BuildFailure& failure) {
  return out << to_string(failure);
}

std::span<const ZooEntry> zoo() noexcept {
  // Static storage keeps the returned span valid after the call. The array's size is written out,
  // so a new model needs both an entry and a higher count.
  static constexpr std::array<ZooEntry, 9> entries{{
      {.name = "gpt2", .build = build_gpt2},
      {.name = "llama2_7b", .build = build_llama2_7b},
      {.name = "bert_base", .build = build_bert_base},
      {.name = "vit_b16", .build = build_vit_b16},
      {.name = "mistral_7b", .build = build_mistral_7b},
      {.name = "t5_small", .build = build_t5_small},
      {.name = "mixtral_moe", .build = build_mixtral_moe},
      {.name = "resnet50", .build = build_resnet50},
      {.name = "whisper_tiny_encoder", .build = build_whisper_tiny_encoder},
  }};
  return entries;
}

namespace detail {

std::vector<std::vector<ValueId>> add_layer_parameters(Recorder<ComputeGraph>& at,
                                                       const LayerStack& stack) {
  // Indexed by weight first, then by layer: `parameters[w][layer]`. The loops below run the other
  // way, so the builder receives all of layer 0's parameters before layer 1's.
  std::vector<std::vector<ValueId>> parameters(stack.weights.size());
  for (std::vector<ValueId>& per_layer : parameters) {
    per_layer.reserve(stack.count);
  }
  for (std::uint32_t layer = 0; layer < stack.count; ++layer) {
    // Stack parameters "blocks", layer 2 and weight "fc1.bias" give "blocks.2.fc1.bias".
    const std::string prefix = std::string(stack.parameters) + "." + std::to_string(layer) + ".";
    for (std::size_t w = 0; w < stack.weights.size(); ++w) {
      const LayerWeight& weight = stack.weights[w];
      const std::string name = prefix + std::string(weight.name);
      parameters[w].push_back(
          at.unnamed(name, at.builder().parameter(name, weight.shape.dimensions, weight.type)));
    }
  }
  return parameters;
}

ModelResult<Model> finish(std::string name, ComputeGraph&& graph, PointLog&& log) {
  // A recorded failure wins: the graph and the points gathered so far are not returned.
  if (log.failure) {
    return std::unexpected(std::move(*log.failure));
  }
  return Model{.name = std::move(name), .graph = std::move(graph), .points = std::move(log.points)};
}

}  // namespace detail
}  // namespace graph::models

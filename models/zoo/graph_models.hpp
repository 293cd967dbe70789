#pragma once

// graph::models: nine real models (one of them a single layer), built through the graph's public
// front doors at their released sizes, batch 2, each at its usual sequence length or image size.
//
//   GPT-2 small (124M)   build_gpt2()         1024 tokens, 12 layers
//   Llama-2-7B           build_llama2_7b()    4096 tokens, 32 layers
//   BERT-base            build_bert_base()    512 tokens, 12 layers
//   ViT-B/16             build_vit_b16()      197 tokens (196 patches, 1 class token), 12 layers
//   Mistral-7B           build_mistral_7b()   8192 tokens, window 4096, 32 layers
//   T5-small             build_t5_small()     encoder 512 tokens, decoder 128, 6 + 6 layers
//   Mixtral-8x7B MoE     build_mixtral_moe()  one mixture-of-experts layer, 512 tokens,
//                                             8 experts (as the repeat), top 2
//   ResNet-50            build_resnet50()     a 224 x 224 image, 16 bottleneck blocks
//   Whisper-tiny's       build_whisper_tiny_encoder()
//     encoder                                 1500 frames (3000 log-mel frames halved), 4 layers
//
// Each transformer's layers (T5's two stacks, Mixtral's experts) are one repeat
// each over per-layer weight sequences (or, on request, the same layer
// unrolled); ResNet-50's blocks, which differ in shape from stage to stage,
// are appended one by one in either layout. Each model ends in marked
// outputs. models/POINTS.md gives every call in build order.
//
// A model comes with its named points: the label, shape and type of every value
// that the recipe names (host inputs, parameters used outside the layers,
// and operation results), in build order. Points inside a layer carry the
// prefix "layer." ("encoder.layer." and "decoder.layer." in T5, "expert."
// in Mixtral's layer) and are those of one layer, whose shapes every layer
// shares. models/golden/*.shapes lists the same points as PyTorch shapes
// them.
//
// Example:
//
//   auto gpt2 = graph::models::build_gpt2();
//   if (!gpt2) { std::cerr << graph::models::to_string(gpt2.error()); }
//   gpt2->point("logits")->shape;   // TensorShape([2, 1024, 50257])
//   std::cout << gpt2->graph;       // the listing

#include <expected>
#include <graph/graph.hpp>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace graph::models {

// One named value of a model and the shape and element type it had when it
// was built.
struct Point {
  std::string name;
  TensorShape shape;
  ElementType type = ElementType::F32;

  friend bool operator==(const Point&, const Point&) = default;
};

struct Model {
  // The model's short name, also the stem of its golden file: "gpt2".
  std::string name;
  ComputeGraph graph;
  // Every named point, in build order.
  std::vector<Point> points;

  // The point called `label`, or null when the model has none.
  [[nodiscard]] const Point* point(std::string_view label) const noexcept;
};

// The first builder call that a model's construction had refused: the point
// it was to make (or the sequence or output it was to add) and the graph's
// error.
struct BuildFailure {
  std::string point;
  GraphError error;

  friend bool operator==(const BuildFailure&, const BuildFailure&) = default;
};

// Renders as: layer.q_split: InvalidShape("view must preserve element count")
std::string to_string(const BuildFailure& failure);
std::ostream& operator<<(std::ostream& out, const BuildFailure& failure);

template <class T>
using ModelResult = std::expected<T, BuildFailure>;

// How a model's layers are laid out in its graph.
//   Repeat:   one repeat whose body is the layer, iterating per-layer weight
//             sequences (one sequence per weight, one entry per layer).
//   Unrolled: the same layer appended once per layer, on the same
//             parameters; no sequences and no repeat.
// The named points are the same either way.
enum class Layers { Repeat, Unrolled };

[[nodiscard]] ModelResult<Model> build_gpt2(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_llama2_7b(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_bert_base(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_vit_b16(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_mistral_7b(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_t5_small(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_mixtral_moe(Layers layers = Layers::Repeat);
// Both layouts give the same graph: the blocks are appended one by one.
[[nodiscard]] ModelResult<Model> build_resnet50(Layers layers = Layers::Repeat);
[[nodiscard]] ModelResult<Model> build_whisper_tiny_encoder(Layers layers = Layers::Repeat);

// The nine models by name, in the order above.
struct ZooEntry {
  std::string_view name;
  ModelResult<Model> (*build)(Layers);
};
[[nodiscard]] std::span<const ZooEntry> zoo() noexcept;

}  // namespace graph::models

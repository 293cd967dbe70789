// One mixture-of-experts layer of Mixtral-8x7B: hidden 4096, a router over
// 8 SwiGLU experts of 14336, each token sent to its top 2 experts with the
// routing weights renormalised; batch 2 at 512 tokens, bf16 weights as
// released. The router's softmax is taken in f32, as the reference
// implementation takes it. The graph has no data-dependent shapes, so every
// expert runs on every token and its output is weighed by the token's
// routing weight for it, which scatter_add leaves 0 unless the expert is one
// of the token's two: the same sum as running each expert on its tokens
// only. The experts are one repeat over their weights and their columns of
// the routing weights (or, on request, unrolled).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "blocks.hpp"
#include "graph_models.hpp"
#include "recorder.hpp"

namespace graph::models {
namespace {

using detail::LayerArgs;
using detail::Recorder;

constexpr std::uint32_t batch = 2;
constexpr std::uint32_t tokens = 512;
constexpr std::uint32_t width = 4096;
constexpr std::uint32_t experts = 8;
constexpr std::uint32_t top_k = 2;
constexpr std::uint32_t mlp_width = 14336;
constexpr ElementType bf16 = ElementType::BF16;

// An expert's weights, in the order of its parameters and sequences, then
// its routing weight.
enum ExpertInput : std::size_t { GateWeight, DownWeight, UpWeight, RouteWeight };

// The values every expert reads unchanged.
enum Invariant : std::size_t { HiddenStates };

// SwiGLU on the hidden states, weighed by the expert's routing weight
// [batch, tokens, 1] and added to the sum so far.
template <class Builder>
ValueId expert(Recorder<Builder>& at, const LayerArgs& a) {
  Builder& b = at.builder();
  const auto& w = a.weights;
  const ValueId x = a.invariant[HiddenStates];
  const ValueId gate = at("mlp_gate", b.gemm_with_options(x, w[GateWeight], detail::out_by_in));
  const ValueId gate_act = at("mlp_gate_act", b.unary(UnaryOp::Silu, gate));
  const ValueId up = at("mlp_up", b.gemm_with_options(x, w[UpWeight], detail::out_by_in));
  const ValueId hidden = at("mlp_hidden", b.mul(gate_act, up));
  const ValueId down =
      at("mlp_down", b.gemm_with_options(hidden, w[DownWeight], detail::out_by_in));
  const ValueId weighted = at("weighted", b.mul(down, w[RouteWeight]));
  return at("out", b.add(a.in, weighted));
}

// The routing weight of every token for every expert, [batch, tokens,
// experts]: 0 but for the token's top experts, whose weights sum to 1.
ValueId routing_weights(Recorder<ComputeGraph>& at, ValueId x, ValueId gate) {
  ComputeGraph& g = at.builder();
  const ValueId logits = at("router_logits", g.gemm_with_options(x, gate, detail::out_by_in));
  const ValueId logits_f32 = at("router_logits_f32", g.cast(logits, ElementType::F32));
  const ValueId probs = at("routing_probs", g.softmax(logits_f32, 2));
  // top_k makes two values, each its own point; a refusal is kept under
  // the first.
  const Result<TopKResults> top = g.top_k(probs, {.axis = 2, .k = top_k});
  const auto result = [&top](ValueId TopKResults::* which) -> Result<ValueId> {
    if (!top) {
      return std::unexpected(top.error());
    }
    return (*top).*which;
  };
  const ValueId top_weights = at("top_weights", result(&TopKResults::values));
  const ValueId top_experts = at("top_experts", result(&TopKResults::indices));
  const ValueId top_sum =
      at("top_sum", g.reduce(top_weights, {.op = ReduceOp::Sum, .axes = {2}, .keep_dims = true}));
  const ValueId top_norm = at("top_norm", g.div(top_weights, top_sum));
  const ValueId top_cast = at("top_norm_bf16", g.cast(top_norm, bf16));
  const ValueId zeros = at("routing_zero", g.full({batch, tokens, experts}, 0, bf16));
  return at("routing_weights", g.scatter_add(zeros, top_experts, top_cast, 2));
}

}  // namespace

ModelResult<Model> build_mixtral_moe(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId x = at.host_input("hidden_states", {batch, tokens, width}, bf16);
  const ValueId gate = at.parameter("block_sparse_moe.gate.weight", {experts, width}, bf16);
  const ValueId routing = routing_weights(at, x, gate);
  std::vector<ValueId> route_weights;
  for (std::uint32_t e = 0; e < experts; ++e) {
    route_weights.push_back(
        at("route_weight." + std::to_string(e),
           g.slice(routing, {.axis = 2, .start = e, .stop = e + 1, .step = 1})));
  }
  const ValueId zeros = at("moe_zero", g.full({batch, tokens, width}, 0, bf16));

  const std::array<detail::LayerInvariant, 1> invariant{{
      {.name = "hidden_states", .value = x},
  }};
  const std::array<detail::LayerWeight, 3> weights{{
      {.name = "w1.weight", .shape = {mlp_width, width}, .type = bf16},
      {.name = "w2.weight", .shape = {width, mlp_width}, .type = bf16},
      {.name = "w3.weight", .shape = {mlp_width, width}, .type = bf16},
  }};
  const std::array<detail::LayerValues, 1> per_expert{{
      {.name = "route_weight", .values = route_weights},
  }};
  const ValueId out = detail::layer_stack(
      at,
      {.count = experts,
       .carried = zeros,
       .invariant = invariant,
       .weights = weights,
       .per_layer = per_expert,
       .parameters = "block_sparse_moe.experts",
       .points = "expert.",
       .result = "experts_out"},
      layers, [](auto& in_layer, const LayerArgs& args) { return expert(in_layer, args); });
  at.output("experts_out", out);
  return detail::finish("mixtral_moe", std::move(g), std::move(log));
}

}  // namespace graph::models

#pragma once

// Llama's pre-RMS-norm decoder, written once for the models that share it
// (Llama-2-7B, Mistral-7B): 32 layers, width 4096, 32 query heads of 128,
// SwiGLU, vocabulary 32000, bf16 weights and activations, batch 2. Each RMS
// norm is computed in f32 between casts and the logits are cast to f32, as
// the reference implementations do. A model gives what differs.

#include <cstdint>
#include <graph/graph.hpp>
#include <string_view>

#include "graph_models.hpp"

namespace graph::models::detail {

// How query heads share the key and value heads.
enum class KeyValueGroups {
  // The query viewed [batch, kv_heads, group, tokens, head_width] and the
  // key and value [batch, kv_heads, 1, tokens, head_width], so that the
  // attention broadcasts the group axis (points q_group, k_group, v_group,
  // attn, attn_heads).
  ByBroadcast,
  // One flash attention with .grouped_heads on the heads as they are
  // (point attn).
  ByAttentionOption,
};

struct LlamaDecoder {
  std::string_view name;  // the zoo's name, for the failure report
  std::uint32_t tokens = 0;
  std::uint32_t kv_heads = 0;
  std::uint32_t mlp_width = 0;
  KeyValueGroups groups = KeyValueGroups::ByBroadcast;
  // Each query attends only the `window` key positions up to its own.
  AttentionWindow window{};
};

[[nodiscard]] ModelResult<Model> build_llama_decoder(const LlamaDecoder& decoder, Layers layers);

}  // namespace graph::models::detail

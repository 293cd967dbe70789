// Mistral-7B (v0.1): Llama's pre-RMS-norm decoder (llama_decoder.hpp), its
// RMS norms in f32 as Llama's, with 8 key/value heads (grouped-query
// attention), a sliding window of 4096 key positions, SwiGLU MLP 14336;
// batch 2 at 8192 tokens. The attention is one flash attention with grouped
// heads and the window, on the key and value heads as they are.

#include "graph_models.hpp"
#include "llama_decoder.hpp"

namespace graph::models {

ModelResult<Model> build_mistral_7b(Layers layers) {
  return detail::build_llama_decoder({.name = "mistral_7b",
                                      .tokens = 8192,
                                      .kv_heads = 8,
                                      .mlp_width = 14336,
                                      .groups = detail::KeyValueGroups::ByAttentionOption,
                                      .window = 4096},
                                     layers);
}

}  // namespace graph::models

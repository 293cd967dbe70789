// Llama-2-7B: Llama's pre-RMS-norm decoder (llama_decoder.hpp) with 32
// key/value heads, one per query head, shared through batch broadcasting as
// a model with fewer would share them; SwiGLU MLP 11008; batch 2 at 4096
// tokens.

#include "graph_models.hpp"
#include "llama_decoder.hpp"

namespace graph::models {

ModelResult<Model> build_llama2_7b(Layers layers) {
  return detail::build_llama_decoder({.name = "llama2_7b",
                                      .tokens = 4096,
                                      .kv_heads = 32,
                                      .mlp_width = 11008,
                                      .groups = detail::KeyValueGroups::ByBroadcast},
                                     layers);
}

}  // namespace graph::models

#include "graph/tests/randomized_attention.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/attention_scale.hpp"
#include "graph/compute_graph.hpp"
#include "graph/options.hpp"
#include "graph/tests/broadcast_batch.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/dimension.hpp"
#include "graph/tests/random_source.hpp"

namespace graph::tests {

namespace {

// The ASCII letters of "attn", the first in the most significant byte.
constexpr std::uint64_t attention_seed = 0x6174746E;

// Keeps a drawn scale away from 0, which the attention rule refuses.
constexpr float smallest_scale = 0.01F;

}  // namespace

constinit const Check randomized_attention_preserves_query_and_value_axes_entry{
    "graph::tests::randomized_attention_preserves_query_and_value_axes",
    &randomized_attention_preserves_query_and_value_axes};
void randomized_attention_preserves_query_and_value_axes() {
  auto random = RandomSource::from_seed(attention_seed);
  for (std::uint64_t case_index = 0; case_index < cases_per_check; ++case_index) {
    BatchTriple batch = broadcast_batch(random);
    const std::uint32_t query_rows = dimension(random);
    const std::uint32_t key_rows = dimension(random);
    const std::uint32_t key_columns = dimension(random);
    const std::uint32_t value_columns = dimension(random);

    std::vector<std::uint32_t> query_shape = std::move(batch.left);
    query_shape.insert(query_shape.end(), {query_rows, key_columns});
    std::vector<std::uint32_t> key_shape = batch.right;
    key_shape.insert(key_shape.end(), {key_rows, key_columns});
    std::vector<std::uint32_t> value_shape = std::move(batch.right);
    value_shape.insert(value_shape.end(), {key_rows, value_columns});
    std::vector<std::uint32_t> expected = std::move(batch.output);
    expected.insert(expected.end(), {query_rows, value_columns});

    ComputeGraph graph;
    const ValueId query = require(graph.host_input("q", query_shape));
    const ValueId key = require(graph.host_input("k", key_shape));
    const ValueId value = require(graph.host_input("v", value_shape));

    AttentionOptions options;
    options.causal = random.coin();
    if (random.coin()) {
      options.scale = AttentionScale::inverse_sqrt_query_width();
    } else {
      options.scale = AttentionScale::value(random.unit_float() + smallest_scale);
    }
    const ValueId output = require(graph.flash_attention_with_options(query, key, value, options));
    assert_equal(graph.value_shape(output), TensorShape(expected),
                 "random case " + std::to_string(case_index));
  }
}

}  // namespace graph::tests

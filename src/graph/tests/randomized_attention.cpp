/*
 * Draws attention shapes that fit together by construction and checks the shape that the graph
 * infers from them. draw_attention_case consumes the random source and fills an AttentionCase;
 * run_attention_case only reads that case and builds a graph for it. run_cases alternates the two,
 * so the number of draws one case makes shifts the cases after it.
 */
#include "graph/tests/randomized_attention.hpp"

#include <source_location>
#include <string>
#include <utility>

#include "graph/building/compute_graph.hpp"
#include "graph/tests/broadcast_batch.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/dimension.hpp"
#include "graph/tests/run_cases.hpp"
#include "graph/vocabulary/attention_scale.hpp"

namespace graph::tests {

namespace {

// Keeps a drawn scale away from 0, which the attention rule refuses.
constexpr float smallest_scale = 0.01F;

}  // namespace

AttentionCase draw_attention_case(RandomSource& random) {
  BatchTriple batch = broadcast_batch(random);
  const std::uint32_t query_rows = dimension(random);
  const std::uint32_t key_rows = dimension(random);
  const std::uint32_t key_columns = dimension(random);
  const std::uint32_t value_columns = dimension(random);

  AttentionCase drawn;
  drawn.query = std::move(batch.left);
  // With query_rows 2, key_rows 3, key_columns 4 and value_columns 5, the shapes end in [2, 4] for
  // the query, [3, 4] for the key and [3, 5] for the value, and the result in [2, 5].
  drawn.query.insert(drawn.query.end(), {query_rows, key_columns});
  // Copied, because the value needs the same batch axes; they are moved out only once the key has
  // its own.
  drawn.key = batch.right;
  drawn.key.insert(drawn.key.end(), {key_rows, key_columns});
  drawn.value = std::move(batch.right);
  drawn.value.insert(drawn.value.end(), {key_rows, value_columns});
  drawn.expected = std::move(batch.output);
  drawn.expected.insert(drawn.expected.end(), {query_rows, value_columns});

  drawn.options.causal = random.coin();
  if (random.coin()) {
    drawn.options.scale = AttentionScale::inverse_sqrt_query_width();
  } else {
    // The sum runs from 0.01 to just under 1.01.
    drawn.options.scale = AttentionScale::value(random.unit_float() + smallest_scale);
  }
  return drawn;
}

void run_attention_case(const AttentionCase& drawn, std::uint64_t case_index) {
  ComputeGraph graph;
  const ValueId query = require(graph.host_input("q", drawn.query));
  const ValueId key = require(graph.host_input("k", drawn.key));
  const ValueId value = require(graph.host_input("v", drawn.value));
  const ValueId output =
      require(graph.flash_attention_with_options(query, key, value, drawn.options));
  assert_equal(graph.value_shape(output), TensorShape(drawn.expected),
               "random case " + std::to_string(case_index));
}

// constinit has the entry ready before any dynamic initialization, so its address and contents can
// be used from other translation units whatever their order.
constinit const Check randomized_attention_preserves_query_and_value_axes_entry{
    "graph::tests::randomized_attention_preserves_query_and_value_axes",
    &randomized_attention_preserves_query_and_value_axes, std::source_location::current()};
void randomized_attention_preserves_query_and_value_axes() {
  run_cases(attention_seed, draw_attention_case, run_attention_case);
}

}  // namespace graph::tests

#include "graph/tests/randomized_views.hpp"

#include <cstdint>

#include "graph/compute_graph.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/random_source.hpp"

namespace graph::tests {

namespace {

// The ASCII letters of "split_hd" and "view", the first in the most
// significant byte.
constexpr std::uint64_t split_hd_seed = 0x73706C69745F6864;
constexpr std::uint64_t view_seed = 0x76696577;

}  // namespace

constinit const Check randomized_views_preserve_element_count_entry{
    "graph::tests::randomized_views_preserve_element_count",
    &randomized_views_preserve_element_count};
void randomized_views_preserve_element_count() {
  auto random = RandomSource::from_seed(split_hd_seed);
  for (std::uint64_t case_index = 0; case_index < cases_per_check; ++case_index) {
    const std::uint32_t batch = random.uniform_u32(1, 8);
    const std::uint32_t rows = random.uniform_u32(1, 256);
    const std::uint32_t heads = random.uniform_u32(1, 32);
    const std::uint32_t head_width = random.uniform_u32(1, 128);

    ComputeGraph graph;
    const ValueId input =
        require(graph.host_input("projection", {batch, rows, heads * head_width}));
    const ValueId output = require(graph.view(input, {batch * heads, rows, head_width}));
    const TensorShape& output_shape = require_present(graph.value_shape(output));
    assert_equal(output_shape, TensorShape{batch * heads, rows, head_width});
    const TensorShape& input_shape = require_present(graph.value_shape(input));
    assert_equal(output_shape.elements(), input_shape.elements());
  }
}

constinit const Check randomized_views_reject_element_count_changes_entry{
    "graph::tests::randomized_views_reject_element_count_changes",
    &randomized_views_reject_element_count_changes};
void randomized_views_reject_element_count_changes() {
  auto random = RandomSource::from_seed(view_seed);
  for (std::uint64_t case_index = 0; case_index < cases_per_check; ++case_index) {
    const std::uint32_t elements = random.uniform_u32(2, 4096);

    ComputeGraph graph;
    const ValueId input = require(graph.host_input("input", {elements}));
    const std::uint32_t target = elements + random.uniform_u32(1, 16);
    const Result<ValueId> result = graph.view(input, {target});
    assert_that(!result.has_value(), "result.is_err()");
  }
}

}  // namespace graph::tests

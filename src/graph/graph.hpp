#pragma once

// shapegraph: build graphs of tensor values whose every operation is
// checked, and whose result shapes are inferred, the moment it is appended.
//
// This umbrella header gives the whole public interface:
//
//   #include <graph/graph.hpp>
//
//   graph::ComputeGraph g;
//   auto q = g.host_input("q", {2, 8, 64});
//   auto k = g.host_input("k", {2, 16, 64});
//   auto v = g.host_input("v", {2, 16, 32});
//   auto o = g.flash_attention_with_options(*q, *k, *v, {});
//   std::cout << *g.value_shape(*o);   // TensorShape([2, 8, 32])
//   std::cout << g;                    // the listing: one line per input and operation
//   std::ofstream("g.dot") << graph::to_dot(g);   // for Graphviz: dot -Tsvg g.dot

#include "graph/attention_scale.hpp"
#include "graph/broadcast.hpp"
#include "graph/compute_graph.hpp"
#include "graph/dot.hpp"
#include "graph/format.hpp"
#include "graph/graph_error.hpp"
#include "graph/graph_input.hpp"
#include "graph/graph_listing.hpp"
#include "graph/ids.hpp"
#include "graph/invariant_failure.hpp"
#include "graph/op/add_shape.hpp"
#include "graph/op/arity.hpp"
#include "graph/op/attention_shape.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/op/unary_shape.hpp"
#include "graph/op/view_shape.hpp"
#include "graph/operation.hpp"
#include "graph/options.hpp"
#include "graph/pipeline.hpp"
#include "graph/record_text.hpp"
#include "graph/region_builder.hpp"
#include "graph/repeat.hpp"
#include "graph/repeat_request.hpp"
#include "graph/shape_map.hpp"
#include "graph/tensor_shape.hpp"
#include "graph/uses.hpp"
#include "graph/value_sequence.hpp"
#include "graph/value_set.hpp"

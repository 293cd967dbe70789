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
//   std::string text = graph::to_text(g);         // a text that parse_text reads back
//   assert(*graph::parse_text(text) == g);
//
// The library's folders, one layer each, lowest first; a folder includes
// only itself and the folders listed before it (scripts/check-layers fails
// CI otherwise):
//
//   support/     leaf utilities that know nothing of graphs: the small
//                vector, the heap box, text escaping and float rendering
//   vocabulary/  what a graph is made of: identifiers, shapes, options,
//                input records, repeat requests, errors
//   op/          the operation kinds, broadcasting and one shape rule per
//                kind
//   records/     the records that hold kinds: operations, and repeats with
//                their bodies
//   storage/     the containers behind a graph: value set, shape map,
//                identifier counters, the use index
//   building/    ComputeGraph, RegionBuilder, their shared front doors and
//                the append pipeline
//   text/        the listing, std::format, DOT, the renderings of records
//                and the text form (to_text)
//   reading/     the reader of the text form (parse_text)
//   analysis/    what running a graph costs: parameters, bytes, peak live
//                bytes and FLOPs (summary)
//   tests/       the check executable's randomized property checks

#include "graph/analysis/summary.hpp"
#include "graph/analysis/verify.hpp"
#include "graph/building/compute_graph.hpp"
#include "graph/building/pipeline.hpp"
#include "graph/building/region_builder.hpp"
#include "graph/op/add_shape.hpp"
#include "graph/op/arity.hpp"
#include "graph/op/attention_shape.hpp"
#include "graph/op/broadcast.hpp"
#include "graph/op/gemm_shape.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/op/unary_shape.hpp"
#include "graph/op/view_shape.hpp"
#include "graph/reading/parse_text.hpp"
#include "graph/records/operation.hpp"
#include "graph/records/repeat.hpp"
#include "graph/storage/shape_map.hpp"
#include "graph/storage/uses.hpp"
#include "graph/storage/value_set.hpp"
#include "graph/text/dot.hpp"
#include "graph/text/format.hpp"
#include "graph/text/graph_listing.hpp"
#include "graph/text/record_text.hpp"
#include "graph/text/text_form.hpp"
#include "graph/vocabulary/attention_scale.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/graph_input.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/invariant_failure.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/repeat_request.hpp"
#include "graph/vocabulary/tensor_shape.hpp"
#include "graph/vocabulary/typed_shape.hpp"
#include "graph/vocabulary/value_sequence.hpp"

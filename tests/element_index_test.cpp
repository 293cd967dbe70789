// The kinds that index element by element along an axis: gather_elements
// (and scatter_add below it). Each table row is one call on a graph of typed
// host inputs and what it must give: the result's type and shape, or the
// refusal, in check order (shape refusals first, keeping their variant when
// the types are wrong too). An accepted row also checks the recorded kind's
// rendering and that the kind's own rules agree; a refused row, that the
// graph is unchanged.

#include <doctest/doctest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"
#include "support/typed_kind_cases.hpp"
#include "support/value_of.hpp"

namespace {

using graph::ComputeGraph;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using graph::testing::refused;
using graph::testing::refused_type;
using graph::testing::value_of;
using E = graph::ElementType;
using V = std::span<const ValueId>;

constexpr auto run = &graph::testing::run_typed_kind_cases;

}  // namespace

TEST_CASE("gather_elements has the indices' shape and the input's type") {
  const auto along = [](std::uint32_t axis) {
    return [axis](ComputeGraph& g, V v) { return g.gather_elements(v[0], v[1], axis); };
  };
  run({
      {{{{4, 10}, E::BF16}, {{4, 3}, E::I64}},
       along(1),
       "bf16[4, 3]",
       "GatherElements { axis: 1 }"},
      // Along the axis the indices may be longer than the input; off it
      // they may be shorter, or of the same extent, zero included.
      {{{{2, 3}, E::Bool}, {{5, 1}, E::U8}}, along(0), "bool[5, 1]", "GatherElements { axis: 0 }"},
      {{{{2, 3, 4}, E::I32}, {{0, 3, 4}, E::I32}},
       along(2),
       "i32[0, 3, 4]",
       "GatherElements { axis: 2 }"},
      {{{{3}, E::F32}, {{0}, E::I16}}, along(0), "f32[0]", "GatherElements { axis: 0 }"},
      // The shapes first, in order, then the types.
      {{{{2, 3}, E::F32}, {{2}, E::F32}},
       along(0),
       refused("GatherElements inputs must have the same rank")},
      {{{{}, E::F32}, {{}, E::I64}}, along(0), refused("GatherElements axis is out of range")},
      {{{{2, 3}, E::F32}, {{2, 3}, E::F32}},
       along(2),
       refused("GatherElements axis is out of range")},
      {{{{2, 3, 4}, E::F32}, {{3, 3, 5}, E::F32}},
       along(1),
       refused("GatherElements indices extent 3 exceeds input extent 2 at axis 0")},
      {{{{2, 3, 4}, E::F32}, {{2, 9, 5}, E::F32}},
       along(1),
       refused("GatherElements indices extent 5 exceeds input extent 4 at axis 2")},
      {{{{2, 3}, E::F32}, {{2, 3}, E::F16}},
       along(1),
       refused_type("GatherElements indices must be integer, not f16")},
      {{{{2, 3}, E::F32}, {{2, 3}, E::Bool}},
       along(1),
       refused_type("GatherElements indices must be integer, not bool")},
  });
}

TEST_CASE("scatter_add keeps the input's shape and type") {
  const auto along = [](std::uint32_t axis) {
    return [axis](ComputeGraph& g, V v) { return g.scatter_add(v[0], v[1], v[2], axis); };
  };
  run({
      {{{{4, 10}, E::F16}, {{4, 3}, E::I64}, {{4, 3}, E::F16}},
       along(1),
       "f16[4, 10]",
       "ScatterAdd { axis: 1 }"},
      // Along the axis the indices may be longer than the input (several
      // updates land on one element); off it shorter; empty updates too.
      {{{{2, 3}, E::I32}, {{7, 1}, E::U32}, {{7, 1}, E::I32}},
       along(0),
       "i32[2, 3]",
       "ScatterAdd { axis: 0 }"},
      {{{{2, 3}, E::U8}, {{2, 0}, E::I8}, {{2, 0}, E::U8}},
       along(1),
       "u8[2, 3]",
       "ScatterAdd { axis: 1 }"},
      // The shapes first, in order, then the types.
      {{{{2, 3}, E::Bool}, {{2}, E::F32}, {{2, 3}, E::F32}},
       along(0),
       refused("ScatterAdd inputs must have the same rank")},
      {{{{}, E::Bool}, {{}, E::F32}, {{}, E::F32}},
       along(0),
       refused("ScatterAdd axis is out of range")},
      {{{{2, 3}, E::Bool}, {{3, 3}, E::F32}, {{9}, E::F32}},
       along(1),
       refused("ScatterAdd indices extent 3 exceeds input extent 2 at axis 0")},
      {{{{2, 3}, E::Bool}, {{2, 3}, E::F32}, {{2, 2}, E::F32}},
       along(1),
       refused("ScatterAdd updates must have the indices' shape")},
      {{{{2, 3}, E::Bool}, {{2, 3}, E::F32}, {{2, 3, 1}, E::F32}},
       along(1),
       refused("ScatterAdd updates must have the indices' shape")},
      {{{{2, 3}, E::F32}, {{2, 3}, E::F32}, {{2, 3}, E::F16}},
       along(1),
       refused_type("ScatterAdd indices must be integer, not f32")},
      {{{{2, 3}, E::F32}, {{2, 3}, E::I64}, {{2, 3}, E::F16}},
       along(1),
       refused_type("ScatterAdd input and updates must have one element type, not f32 and f16")},
      {{{{2, 3}, E::Bool}, {{2, 3}, E::I64}, {{2, 3}, E::Bool}},
       along(1),
       refused_type("ScatterAdd input must be numeric, not bool")},
  });
}

TEST_CASE("index_add keeps the input's shape and type") {
  const auto along = [](std::uint32_t axis) {
    return [axis](ComputeGraph& g, V v) { return g.index_add(v[0], v[1], v[2], axis); };
  };
  run({
      {{{{10, 4}, E::BF16}, {{3}, E::I64}, {{3, 4}, E::BF16}},
       along(0),
       "bf16[10, 4]",
       "IndexAdd { axis: 0 }"},
      // The index may be longer than the axis (slices named twice add up),
      // or empty.
      {{{{2, 3}, E::I8}, {{5}, E::U16}, {{2, 5}, E::I8}},
       along(1),
       "i8[2, 3]",
       "IndexAdd { axis: 1 }"},
      {{{{2, 3}, E::F32}, {{0}, E::I32}, {{0, 3}, E::F32}},
       along(0),
       "f32[2, 3]",
       "IndexAdd { axis: 0 }"},
      // The shapes first, in order, then the types.
      {{{{}, E::Bool}, {{1}, E::F32}, {{}, E::F32}},
       along(0),
       refused("IndexAdd axis is out of range")},
      {{{{2, 3}, E::Bool}, {{}, E::F32}, {{2, 3}, E::F32}},
       along(0),
       refused("IndexAdd index must have rank 1")},
      {{{{2, 3}, E::Bool}, {{2, 1}, E::F32}, {{2, 3}, E::F32}},
       along(0),
       refused("IndexAdd index must have rank 1")},
      {{{{2, 3}, E::Bool}, {{4}, E::F32}, {{4, 2}, E::F32}},
       along(0),
       refused("IndexAdd source must be the input with the index's length along the axis")},
      {{{{2, 3}, E::Bool}, {{4}, E::F32}, {{2, 3}, E::F32}},
       along(0),
       refused("IndexAdd source must be the input with the index's length along the axis")},
      {{{{2, 3}, E::Bool}, {{4}, E::F32}, {{4, 3, 1}, E::F32}},
       along(0),
       refused("IndexAdd source must be the input with the index's length along the axis")},
      {{{{2, 3}, E::F32}, {{4}, E::F32}, {{4, 3}, E::F32}},
       along(0),
       refused_type("IndexAdd index must be integer, not f32")},
      {{{{2, 3}, E::F32}, {{4}, E::I64}, {{4, 3}, E::F64}},
       along(0),
       refused_type("IndexAdd input and source must have one element type, not f32 and f64")},
      {{{{2, 3}, E::Bool}, {{4}, E::I64}, {{4, 3}, E::Bool}},
       along(0),
       refused_type("IndexAdd input must be numeric, not bool")},
  });
}

TEST_CASE("gather_elements, scatter_add and index_add read back from the text form") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {4, 10}));
  const ValueId idx = value_of(g.host_input("idx", {4, 2}, E::I32));
  REQUIRE(g.gather_elements(x, idx, 1));
  const ValueId updates = value_of(g.host_input("upd", {4, 2}));
  REQUIRE(g.scatter_add(x, idx, updates, 1));
  const std::string text = graph::to_text(g);
  CHECK(text.find("%2 = gather_elements %0, %1 {axis: 1} : f32[4, 2]\n") != std::string::npos);
  CHECK(text.find("%4 = scatter_add %0, %1, %3 {axis: 1} : f32[4, 10]\n") != std::string::npos);
  const ValueId rows = value_of(g.host_input("rows", {5}, E::U8));
  const ValueId source = value_of(g.host_input("src", {5, 10}));
  REQUIRE(g.index_add(x, rows, source, 0));
  const std::string more = graph::to_text(g);
  CHECK(more.find("%7 = index_add %0, %5, %6 {axis: 0} : f32[4, 10]\n") != std::string::npos);
  const auto more_read = graph::parse_text(more);
  REQUIRE(more_read.has_value());
  CHECK(*more_read == g);
  // In a body: each step picks from the carried value by invariant indices.
  const ValueId full_idx = value_of(g.host_input("all", {4, 10}, E::I64));
  const auto looped = g.repeat({.count = 3, .carried = {x}, .invariant = {full_idx}},
                               [](graph::RegionBuilder& body) -> Result<std::vector<ValueId>> {
                                 const auto picked = body.gather_elements(body.arguments()[0],
                                                                          body.arguments()[1], 1);
                                 if (!picked) {
                                   return std::unexpected(picked.error());
                                 }
                                 return std::vector{*picked};
                               });
  REQUIRE(looped.has_value());
  const auto looped_back = graph::parse_text(graph::to_text(g));
  REQUIRE(looped_back.has_value());
  CHECK(*looped_back == g);
}

// graph::verify: every graph the builders make passes; a record stored
// with what its kind's rules do not give is reported, naming its operation.

#include <doctest/doctest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/graph_at_limit.hpp"

namespace {

using graph::ComputeGraph;
using graph::ElementType;
using graph::GraphError;
using graph::OperationId;
using graph::TensorShape;
using graph::ValueId;
using graph::op::OpKind;

// Records `kind` over `inputs` with `result_shapes`, as no front door
// would: through the pipeline's own step, which takes the shapes as given.
void plant(ComputeGraph& g, OpKind kind, graph::InputList inputs, graph::ShapeList result_shapes) {
  // A reference into the graph's own storage, not a copy: the append below changes `g` itself.
  graph::detail::Fragment& parts = graph::ComputeGraphTestAccess::parts(g);
  // Only shapes are passed, no types, so this helper can plant a wrong shape but not a wrong type;
  // that is what `plant_typed_gelu` is for. REQUIRE ends the test if the append fails, as the case
  // would otherwise verify a graph without its faulty record.
  REQUIRE(graph::append_operation(parts.operations, parts.values, parts.shapes,
                                  parts.next_operation, parts.next_value, std::move(kind),
                                  std::move(inputs), std::move(result_shapes)));
}

// Records a gelu of `input` whose result is stored with `type`.
void plant_typed_gelu(ComputeGraph& g, ValueId input, const TensorShape& shape, ElementType type) {
  graph::detail::Fragment& parts = graph::ComputeGraphTestAccess::parts(g);
  // Takes the next free number and advances the counter in one step. Without the increment, a
  // later append would give the same id to a second value.
  const ValueId result{parts.next_value++};
  parts.values.insert(result);
  // The value, its shape and type, and the operation naming it are stored separately, so all have
  // to be filled in by hand. Then the requested type is the single thing verify can object to.
  parts.shapes.insert(result, shape, type);
  parts.operations.push_back(graph::Operation{OperationId{parts.next_operation++},
                                              graph::InputList{input}, graph::ResultList{result},
                                              OpKind::gelu()});
}

// A repeat of `count` over x [2], whose body's one gelu is stored as
// `gelu_shape`.
graph::Repeat repeat_with_gelu(const TensorShape& gelu_shape) {
  // Built field by field, because the region builder would refuse or correct the wrong shape that
  // the last case needs.
  graph::Repeat repeat;
  repeat.count = 2;
  repeat.carried_inputs = 1;
  graph::Region& body = repeat.body;
  // A body numbers its values and operations from 0, independently of the graph around it: the
  // argument is %0, and the gelu is operation 0 with result %1. The expected messages rely on
  // this.
  body.arguments = {ValueId{0}};
  body.operations.push_back(graph::Operation{OperationId{0}, graph::InputList{ValueId{0}},
                                             graph::ResultList{ValueId{1}}, OpKind::gelu()});
  body.yields = {ValueId{1}};
  // The argument is fixed at [2], and gelu keeps its input's shape, so only a `gelu_shape` of [2]
  // is consistent.
  body.value_shapes = {{ValueId{0}, TensorShape{2}}, {ValueId{1}, gelu_shape}};
  body.value_types = {{ValueId{0}, ElementType::F32}, {ValueId{1}, ElementType::F32}};
  return repeat;
}

}  // namespace

// Each faulty case has one planted record, and the whole error is compared, variant and text, so a
// report naming the wrong operation fails too.
TEST_CASE("verify: what the builders make passes, a record its rules do not give fails") {
  struct Case {
    const char* name;
    // Receives a graph that already holds x as %0 and y as %1, both f32[2, 3]. The first value a
    // case adds is therefore %2, while its first operation is number 0, as inputs are not
    // operations.
    std::function<void(ComputeGraph&, ValueId x, ValueId y)> build;
    // Nothing when verify passes, else the refusal it reports.
    std::optional<GraphError> expected;
  };
  const Case cases[] = {
      {"built through the front doors, with a repeat",
       [](ComputeGraph& g, ValueId x, ValueId y) {
         const ValueId sum = *g.add(x, y);
         const auto out = g.repeat({.count = 3, .carried = {sum}}, [](graph::RegionBuilder& body) {
           return graph::Result<std::vector<ValueId>>(std::vector{*body.gelu(body.arguments()[0])});
         });
         REQUIRE(out);
         REQUIRE(g.output(out->front()));
       },
       std::nullopt},
      {"a stored shape its rule does not give",
       [](ComputeGraph& g, ValueId x, ValueId y) {
         // [3, 2] has as many elements as the right [2, 3], so a check of the element count alone
         // would miss it.
         plant(g, OpKind::add({}), {x, y}, {TensorShape{3, 2}});
       },
       GraphError::InvalidShape{
           "operation 0 (Add): result %2 is stored as f32[3, 2], its rules give f32[2, 3]"}},
      {"a wrong record after right ones",
       [](ComputeGraph& g, ValueId x, ValueId y) {
         // Two valid operations come first, with results %2 and %3, so verify has to go past them
         // and report operation 2 with result %4.
         const ValueId sum = *g.add(x, y);
         REQUIRE(g.gelu(sum));
         plant(g, OpKind::view({TensorShape{6}}), {sum}, {TensorShape{3, 2}});
       },
       GraphError::InvalidShape{
           "operation 2 (View): result %4 is stored as f32[3, 2], its rules give f32[6]"}},
      {"a record its rules refuse",
       [](ComputeGraph& g, ValueId x, ValueId y) {
         // The inner extents are 3 and 2, so the rule yields no shape to compare with. The refusal
         // itself is reported, quoted inside the message.
         plant(g, OpKind::gemm({}), {x, y}, {TensorShape{2, 3}});
       },
       GraphError::InvalidShape{"operation 0 (Gemm): its rules refuse its stored inputs: "
                                "InvalidShape(\"GEMM inner dimensions do not match\")"}},
      {"a stored type its rule does not give",
       [](ComputeGraph& g, ValueId x, ValueId /*y*/) {
         // The shape is right and only the type is wrong, which selects the InvalidType variant.
         plant_typed_gelu(g, x, TensorShape{2, 3}, ElementType::BF16);
       },
       GraphError::InvalidType{
           "operation 0 (Gelu): result %2 is stored as bf16[2, 3], its rules give f32[2, 3]"}},
      {"a repeat whose result is not its carried input's",
       [](ComputeGraph& g, ValueId /*x*/, ValueId /*y*/) {
         const ValueId z = *g.host_input("z", {2});
         // The body is consistent, so the fault can only be the repeat's own result, [4] against
         // the carried [2].
         plant(g, OpKind::repeat(repeat_with_gelu(TensorShape{2})), {z}, {TensorShape{4}});
       },
       GraphError::InvalidShape{"operation 0 (Repeat): result %3 is stored as f32[4], its "
                                "carried inputs give f32[2]"}},
      {"a wrong record in a repeat's body",
       [](ComputeGraph& g, ValueId /*x*/, ValueId /*y*/) {
         const ValueId z = *g.host_input("z", {2});
         // The reverse: the outer result matches the carried input, and the fault is found only by
         // checking inside the body.
         plant(g, OpKind::repeat(repeat_with_gelu(TensorShape{3})), {z}, {TensorShape{2}});
       },
       GraphError::InvalidShape{"operation 0 (Gelu) of the body of operation 0 (Repeat): result "
                                "%1 is stored as f32[3], its rules give f32[2]"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // A fresh graph for each case, which keeps the ids in the expected messages independent of the
    // cases before.
    ComputeGraph g;
    const ValueId x = *g.host_input("x", {2, 3});
    const ValueId y = *g.host_input("y", {2, 3});
    c.build(g, x, y);
    const auto verified = graph::verify(g);
    if (!c.expected) {
      CHECK_MESSAGE(verified.has_value(), graph::to_string(verified.error()));
    } else {
      // Must come before `error()`, which may be read only when there is no value.
      REQUIRE_FALSE(verified.has_value());
      CHECK(verified.error() == *c.expected);
    }
  }
}

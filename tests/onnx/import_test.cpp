// The ONNX importer's mapping rules, on small models built here with the
// generated message classes.

#include "onnx/import.hpp"

#include <doctest/doctest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/op/op_kind.hpp"
#include "graph/text/graph_listing.hpp"
#include "onnx.pb.h"

namespace {

using graph::onnx::ImportError;

// A dimension: a number, or a symbolic name.
using Dim = std::variant<std::int64_t, std::string>;

// Builds a one-graph model of the default operator set.
class Model {
 public:
  explicit Model(std::int64_t opset = 17) {
    model_.set_ir_version(8);
    auto* entry = model_.add_opset_import();
    entry->set_domain("");
    entry->set_version(opset);
  }

  Model& input(const std::string& name, std::initializer_list<Dim> dims,
               int type = onnx::TensorProto::FLOAT) {
    auto* value = model_.mutable_graph()->add_input();
    value->set_name(name);
    auto* tensor = value->mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(type);
    auto* shape = tensor->mutable_shape();
    for (const Dim& dim : dims) {
      auto* entry = shape->add_dim();
      if (const auto* number = std::get_if<std::int64_t>(&dim)) {
        entry->set_dim_value(*number);
      } else {
        entry->set_dim_param(std::get<std::string>(dim));
      }
    }
    return *this;
  }

  // An int64 initializer of shape [values.size()], or of `dims` when given.
  Model& ints(const std::string& name, std::vector<std::int64_t> values,
              std::vector<std::int64_t> dims = {-1}) {
    auto* tensor = model_.mutable_graph()->add_initializer();
    tensor->set_name(name);
    tensor->set_data_type(onnx::TensorProto::INT64);
    if (dims == std::vector<std::int64_t>{-1}) {
      dims = {static_cast<std::int64_t>(values.size())};
    }
    for (const auto dim : dims) {
      tensor->add_dims(dim);
    }
    for (const auto value : values) {
      tensor->add_int64_data(value);
    }
    return *this;
  }

  // A float initializer of shape `dims`.
  Model& floats(const std::string& name, std::vector<float> values,
                std::vector<std::int64_t> dims) {
    auto* tensor = model_.mutable_graph()->add_initializer();
    tensor->set_name(name);
    tensor->set_data_type(onnx::TensorProto::FLOAT);
    for (const auto dim : dims) {
      tensor->add_dims(dim);
    }
    for (const auto value : values) {
      tensor->add_float_data(value);
    }
    return *this;
  }

  Model& node(
      const std::string& op, std::initializer_list<std::string> inputs,
      std::initializer_list<std::string> outputs,
      std::initializer_list<
          std::pair<std::string, std::variant<std::int64_t, float, std::vector<std::int64_t>>>>
          attributes = {}) {
    auto* node = model_.mutable_graph()->add_node();
    node->set_op_type(op);
    node->set_name(op + std::to_string(model_.graph().node_size()));
    for (const auto& name : inputs) {
      node->add_input(name);
    }
    for (const auto& name : outputs) {
      node->add_output(name);
    }
    for (const auto& [name, value] : attributes) {
      auto* attribute = node->add_attribute();
      attribute->set_name(name);
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        attribute->set_type(onnx::AttributeProto::INT);
        attribute->set_i(*integer);
      } else if (const auto* real = std::get_if<float>(&value)) {
        attribute->set_type(onnx::AttributeProto::FLOAT);
        attribute->set_f(*real);
      } else {
        attribute->set_type(onnx::AttributeProto::INTS);
        for (const auto entry : std::get<std::vector<std::int64_t>>(value)) {
          attribute->add_ints(entry);
        }
      }
    }
    return *this;
  }

  Model& output(const std::string& name) {
    model_.mutable_graph()->add_output()->set_name(name);
    return *this;
  }

  [[nodiscard]] std::string bytes() const { return model_.SerializeAsString(); }

  [[nodiscard]] std::expected<graph::onnx::Imported, ImportError> import(
      const graph::onnx::ImportOptions& options = {}) const {
    const std::string text = bytes();
    return graph::onnx::import_model(std::as_bytes(std::span(text.data(), text.size())), options);
  }

 private:
  onnx::ModelProto model_;
};

// The first output's type and shape, or the refusal's message.
std::string first_output(const Model& model) {
  auto imported = model.import();
  if (!imported) {
    return (imported.error().kind == ImportError::Kind::Refused ? "refused: " : "unreadable: ") +
           imported.error().message;
  }
  return imported->describe(imported->outputs.at(0).value);
}

std::size_t operation_count(const Model& model) {
  auto imported = model.import();
  REQUIRE(imported);
  return imported->graph.operations().size();
}

}  // namespace

TEST_CASE("ONNX import: each operator's translation gives ONNX's result shape") {
  struct Case {
    std::string_view name;
    Model model;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {"LeakyRelu keeps its alpha and its input's shape",
       Model().input("x", {2, 3}).node("LeakyRelu", {"x"}, {"y"}, {{"alpha", 0.2F}}).output("y"),
       "f32[2, 3]"},
      {"HardSigmoid with PyTorch's alpha of 1/6",
       Model()
           .input("x", {4})
           .node("HardSigmoid", {"x"}, {"y"}, {{"alpha", 1.0F / 6.0F}})
           .output("y"),
       "f32[4]"},
      {"ReduceL2 over one axis, kept",
       Model()
           .input("x", {2, 3})
           .ints("axes", {-1})
           .node("ReduceL2", {"x", "axes"}, {"y"})
           .output("y"),
       "f32[2, 1]"},
      {"ArgMax along a negative axis, dropped, is an i64 index",
       Model()
           .input("x", {2, 3, 4})
           .node("ArgMax", {"x"}, {"y"}, {{"axis", -2}, {"keepdims", 0}})
           .output("y"),
       "i64[2, 4]"},
      {"CumSum along a known negative axis, exclusive and reversed",
       Model()
           .input("x", {2, 3})
           .ints("a", {-1})
           .node("CumSum", {"x", "a"}, {"y"}, {{"exclusive", 1}, {"reverse", 1}})
           .output("y"),
       "f32[2, 3]"},
      {"Clip with a lower bound only",
       Model().input("x", {2, 3}).input("lo", {}).node("Clip", {"x", "lo"}, {"y"}).output("y"),
       "f32[2, 3]"},
      {"Tile by known repeats",
       Model().input("x", {2, 3}).ints("r", {2, 1}).node("Tile", {"x", "r"}, {"y"}).output("y"),
       "f32[4, 3]"},
      {"MatMul of a vector and a batch of matrices drops the vector's axis",
       Model().input("a", {4}).input("b", {2, 4, 5}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       "f32[2, 5]"},
      {"MatMul of a matrix and a vector",
       Model().input("a", {3, 4}).input("b", {4}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       "f32[3]"},
      {"MatMul of two vectors is a scalar",
       Model().input("a", {4}).input("b", {4}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       "f32[]"},
      {"Gemm with both operands transposed and C broadcast",
       Model()
           .input("a", {4, 3})
           .input("b", {5, 4})
           .input("c", {5})
           .node("Gemm", {"a", "b", "c"}, {"y"}, {{"transA", 1}, {"transB", 1}, {"alpha", 2.0F}})
           .output("y"),
       "f32[3, 5]"},
      {"Reshape copies a 0 and infers a -1",
       Model()
           .input("x", {2, 3, 4})
           .ints("s", {0, -1})
           .node("Reshape", {"x", "s"}, {"y"})
           .output("y"),
       "f32[2, 12]"},
      {"Slice clamps its bounds and takes negative axes and starts",
       Model()
           .input("x", {10, 8})
           .ints("starts", {-3, -100})
           .ints("ends", {1000, 6})
           .ints("axes", {0, -1})
           .ints("steps", {1, 2})
           .node("Slice", {"x", "starts", "ends", "axes", "steps"}, {"y"})
           .output("y"),
       "f32[3, 3]"},
      {"Slice with a start past the end is empty",
       Model()
           .input("x", {10})
           .ints("starts", {7})
           .ints("ends", {2})
           .node("Slice", {"x", "starts", "ends"}, {"y"})
           .output("y"),
       "f32[0]"},
      {"Expand broadcasts both ways",
       Model()
           .input("x", {3, 1})
           .ints("s", {2, 1, 6})
           .node("Expand", {"x", "s"}, {"y"})
           .output("y"),
       "f32[2, 3, 6]"},
      {"Unsqueeze counts negative axes in the result's rank",
       Model()
           .input("x", {3, 4})
           .ints("axes", {-1, 0})
           .node("Unsqueeze", {"x", "axes"}, {"y"})
           .output("y"),
       "f32[1, 3, 4, 1]"},
      {"Squeeze without axes drops every extent of 1",
       Model().input("x", {1, 3, 1, 4}).node("Squeeze", {"x"}, {"y"}).output("y"), "f32[3, 4]"},
      {"Flatten at a negative axis",
       Model().input("x", {2, 3, 4}).node("Flatten", {"x"}, {"y"}, {{"axis", -1}}).output("y"),
       "f32[6, 4]"},
      {"Transpose without perm reverses the axes",
       Model().input("x", {2, 3, 4}).node("Transpose", {"x"}, {"y"}).output("y"), "f32[4, 3, 2]"},
      {"Concat at a negative axis",
       Model()
           .input("a", {2, 3})
           .input("b", {2, 5})
           .node("Concat", {"a", "b"}, {"y"}, {{"axis", -1}})
           .output("y"),
       "f32[2, 8]"},
      {"ReduceSum over a negative axis input, keeping dims",
       Model()
           .input("x", {2, 3, 4})
           .ints("axes", {-2})
           .node("ReduceSum", {"x", "axes"}, {"y"})
           .output("y"),
       "f32[2, 1, 4]"},
      {"Max of three operands broadcasts them all",
       Model()
           .input("a", {3, 1})
           .input("b", {4})
           .input("c", {1})
           .node("Max", {"a", "b", "c"}, {"y"})
           .output("y"),
       "f32[3, 4]"},
      {"Split into equal parts",
       Model().input("x", {6, 2}).node("Split", {"x"}, {"y", "z"}).output("z"), "f32[3, 2]"},
      {"Shape of an input is a known i64 vector",
       Model().input("x", {2, 3, 4}).node("Shape", {"x"}, {"y"}).output("y"), "i64[3]"},
      {"Gather of a graph value along a negative axis",
       Model()
           .input("x", {5, 7})
           .input("i", {2, 3}, onnx::TensorProto::INT64)
           .node("Gather", {"x", "i"}, {"y"}, {{"axis", -1}})
           .output("y"),
       "f32[5, 2, 3]"},
      {"LayerNormalization without a bias, its scale broadcast",
       Model()
           .input("x", {2, 3, 4})
           .input("s", {1, 4})
           .node("LayerNormalization", {"x", "s"}, {"y"}, {{"axis", -2}})
           .output("y"),
       "f32[2, 3, 4]"},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    CHECK(first_output(entry.model) == entry.expected);
  }
}

TEST_CASE("ONNX import: known shape arithmetic is done while reading, not in the graph") {
  // The usual exported pattern: Reshape(x, Concat(Gather(Shape(x), 0), [-1])).
  const Model model =
      Model()
          .input("x", {6, 4, 5})
          .ints("zero", {0}, {})
          .ints("minus_one", {-1})
          .node("Shape", {"x"}, {"shape"})
          .node("Gather", {"shape", "zero"}, {"batch"})
          .node("Unsqueeze", {"batch"}, {"batch1"}, {{"axes", std::vector<std::int64_t>{0}}})
          .node("Concat", {"batch1", "minus_one"}, {"target"}, {{"axis", 0}})
          .node("Reshape", {"x", "target"}, {"y"})
          .output("y");
  CHECK(first_output(model) == "f32[6, 20]");
  CHECK(operation_count(model) == 1);  // the view alone

  // Given integer input values fold the same way.
  const Model reshaped = Model()
                             .input("x", {2, 6})
                             .input("s", {2}, onnx::TensorProto::INT64)
                             .node("Reshape", {"x", "s"}, {"y"})
                             .output("y");
  graph::onnx::ImportOptions options;
  options.input_values["s"] = {graph::ElementType::I64, graph::TensorShape{2}, {3, 4}};
  auto imported = reshaped.import(options);
  REQUIRE(imported);
  CHECK(imported->describe(imported->outputs.at(0).value) == "f32[3, 4]");
  CHECK(first_output(reshaped).find("not known while the model is read") != std::string::npos);
}

TEST_CASE("ONNX import: translations into several operations") {
  // Before opset 13, Softmax normalises all axes from `axis` on: view,
  // softmax, view back.
  const Model old_softmax =
      Model(11).input("x", {2, 3, 4}).node("Softmax", {"x"}, {"y"}).output("y");
  CHECK(first_output(old_softmax) == "f32[2, 3, 4]");
  CHECK(operation_count(old_softmax) == 3);
  // From opset 13 it is one softmax along the last axis.
  const Model softmax = Model(13).input("x", {2, 3, 4}).node("Softmax", {"x"}, {"y"}).output("y");
  CHECK(operation_count(softmax) == 1);
  // A variadic Sum is a chain; Mean adds one division.
  const Model sum = Model()
                        .input("a", {3})
                        .input("b", {3})
                        .input("c", {3})
                        .node("Sum", {"a", "b", "c"}, {"y"})
                        .output("y");
  CHECK(operation_count(sum) == 2);
  const Model mean = Model()
                         .input("a", {3})
                         .input("b", {3})
                         .input("c", {3})
                         .node("Mean", {"a", "b", "c"}, {"y"})
                         .output("y");
  CHECK(operation_count(mean) == 4);  // and the divisor, a constant
}

TEST_CASE("ONNX import: comparisons, logic, selection and casts of graph values") {
  struct Case {
    std::string_view name;
    Model model;
    std::string_view expected;
    std::string_view listed;  // the kind the listing must show
  };
  const std::vector<Case> cases = {
      {"Less broadcasts and gives bool",
       Model().input("a", {3, 4}).input("b", {4}).node("Less", {"a", "b"}, {"y"}).output("y"),
       "bool[3, 4]", "Compare { op: Less }"},
      {"Equal takes bools",
       Model()
           .input("a", {2}, onnx::TensorProto::BOOL)
           .input("b", {2}, onnx::TensorProto::BOOL)
           .node("Equal", {"a", "b"}, {"y"})
           .output("y"),
       "bool[2]", "Compare { op: Equal }"},
      {"Xor of bools",
       Model()
           .input("a", {2, 1}, onnx::TensorProto::BOOL)
           .input("b", {3}, onnx::TensorProto::BOOL)
           .node("Xor", {"a", "b"}, {"y"})
           .output("y"),
       "bool[2, 3]", "Logical { op: Xor }"},
      {"Not of a bool",
       Model().input("a", {5}, onnx::TensorProto::BOOL).node("Not", {"a"}, {"y"}).output("y"),
       "bool[5]", "Unary { op: Not }"},
      {"Where broadcasts its three operands",
       Model()
           .input("c", {3, 1}, onnx::TensorProto::BOOL)
           .input("a", {4})
           .input("b", {1})
           .node("Where", {"c", "a", "b"}, {"y"})
           .output("y"),
       "f32[3, 4]", "Where"},
      {"Cast of a graph value",
       Model()
           .input("x", {2, 3})
           .node("Cast", {"x"}, {"y"}, {{"to", std::int64_t{onnx::TensorProto::INT32}}})
           .output("y"),
       "i32[2, 3]", "Cast"},
      {"CastLike takes the other operand's type",
       Model()
           .input("x", {2}, onnx::TensorProto::INT64)
           .input("like", {1}, onnx::TensorProto::DOUBLE)
           .node("CastLike", {"x", "like"}, {"y"})
           .output("y"),
       "f64[2]", "Cast"},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    auto imported = entry.model.import();
    REQUIRE_MESSAGE(imported, imported.error().message);
    CHECK(imported->describe(imported->outputs.at(0).value) == entry.expected);
    CHECK(graph::to_string(imported->graph).find(entry.listed) != std::string::npos);
  }
}

TEST_CASE("ONNX import: numbers known while reading become constants, tensors parameters") {
  struct Case {
    std::string_view name;
    Model model;
    std::string_view listed;   // the kind the listing must show
    std::size_t graph_inputs;  // the model's inputs, and a parameter per real tensor
  };
  const std::vector<Case> cases = {
      {"a scalar float initializer",
       Model()
           .input("x", {2, 3})
           .floats("half", {0.5F}, {})
           .node("Mul", {"x", "half"}, {"y"})
           .output("y"),
       "Constant", 1},
      {"Gemm's alpha and beta",
       Model()
           .input("a", {2, 3})
           .input("b", {3, 4})
           .input("c", {4})
           .node("Gemm", {"a", "b", "c"}, {"y"}, {{"alpha", 0.5F}, {"beta", 2.0F}})
           .output("y"),
       "Constant", 3},
      {"ConstantOfShape's fill",
       Model()
           .input("x", {2, 3})
           .ints("shape", {2, 3})
           .node("ConstantOfShape", {"shape"}, {"zeros"})
           .node("Add", {"x", "zeros"}, {"y"})
           .output("y"),
       "Full", 1},
      {"an integer tensor of one number",
       Model()
           .input("x", {2, 3}, onnx::TensorProto::INT64)
           .ints("sevens", {7, 7, 7})
           .node("Add", {"x", "sevens"}, {"y"})
           .output("y"),
       "Full", 1},
      {"a Range counting from 0",
       Model()
           .input("x", {5}, onnx::TensorProto::INT64)
           .ints("start", {0}, {})
           .ints("limit", {5}, {})
           .ints("delta", {1}, {})
           .node("Range", {"start", "limit", "delta"}, {"r"})
           .node("Add", {"x", "r"}, {"y"})
           .output("y"),
       "Iota", 1},
      {"a LayerNormalization without a bias gets a zero fill",
       Model()
           .input("x", {2, 4})
           .input("s", {4})
           .node("LayerNormalization", {"x", "s"}, {"y"})
           .output("y"),
       "Full", 2},
      {"a float tensor initializer stays a parameter",
       Model()
           .input("x", {2})
           .floats("w", {1.0F, 2.0F}, {2})
           .node("Add", {"x", "w"}, {"y"})
           .output("y"),
       "Parameter \"w\"", 2},
      {"an integer tensor of several numbers stays a parameter",
       Model().input("x", {5, 3}).ints("i", {4, 0}).node("Gather", {"x", "i"}, {"y"}).output("y"),
       "Parameter \"i\"", 2},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    auto imported = entry.model.import();
    REQUIRE_MESSAGE(imported, imported.error().message);
    const std::string listing = graph::to_string(imported->graph);
    CAPTURE(listing);
    CHECK(listing.find(entry.listed) != std::string::npos);
    CHECK(imported->graph.inputs().size() == entry.graph_inputs);
  }
}

TEST_CASE("ONNX import: refusals name the node, its operator and its operands") {
  struct Case {
    std::string_view name;
    Model model;
    std::vector<std::string_view> says;
  };
  const std::vector<Case> cases = {
      {"an operator without an equivalent",
       Model().input("x", {3, 4}).node("LogSoftmax", {"x"}, {"y"}).output("y"),
       {"node 'LogSoftmax1' (LogSoftmax)", "x: f32[3, 4]", "no equivalent"}},
      {"operands of different types",
       Model()
           .input("a", {3})
           .input("b", {3}, onnx::TensorProto::INT64)
           .node("Add", {"a", "b"}, {"y"})
           .output("y"),
       {"(Add)", "a: f32[3], b: i64[3]", "operand types differ"}},
      {"a negative slice step",
       Model()
           .input("x", {10})
           .ints("starts", {9})
           .ints("ends", {0})
           .ints("axes", {0})
           .ints("steps", {-1})
           .node("Slice", {"x", "starts", "ends", "axes", "steps"}, {"y"})
           .output("y"),
       {"(Slice)", "negative steps"}},
      {"a shape the graph refuses",
       Model().input("a", {3, 4}).input("b", {5, 6}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       {"(MatMul)", "GEMM inner dimensions do not match"}},
      {"a float unary of integers",
       Model().input("x", {3}, onnx::TensorProto::INT32).node("Exp", {"x"}, {"y"}).output("y"),
       {"(Exp)", "takes floats, not i32"}},
      {"a data-dependent shape",
       Model().input("x", {3, 4}).node("NonZero", {"x"}, {"y"}).output("y"),
       {"(NonZero)", "x: f32[3, 4]", "data-dependent shape"}},
      {"a type the graph lacks",
       Model().input("x", {3}, onnx::TensorProto::STRING).output("x"),
       {"input 'x'", "string"}},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    auto imported = entry.model.import();
    REQUIRE_FALSE(imported);
    CHECK(imported.error().kind == ImportError::Kind::Refused);
    for (const auto says : entry.says) {
      CAPTURE(says);
      CHECK(imported.error().message.find(says) != std::string::npos);
    }
  }
}

TEST_CASE("ONNX import: symbolic input dimensions need a value") {
  const Model model = Model()
                          .input("tokens", {Dim{"batch"}, Dim{"sequence"}, 16})
                          .node("Relu", {"tokens"}, {"y"})
                          .output("y");
  auto refused = model.import();
  REQUIRE_FALSE(refused);
  CHECK(refused.error().kind == ImportError::Kind::Refused);
  CHECK(refused.error().message.find("input 'tokens' dimension 0 is symbolic ('batch')") !=
        std::string::npos);

  graph::onnx::ImportOptions options;
  options.dims["batch"] = 2;
  options.dims["tokens:1"] = 7;
  auto imported = model.import(options);
  REQUIRE(imported);
  CHECK(imported->describe(imported->outputs.at(0).value) == "f32[2, 7, 16]");
}

TEST_CASE("ONNX import: what is not a valid model is unreadable") {
  const std::string noise = "\x08\x96\x01 certainly not a model \xff\xff\xff";
  auto garbage = graph::onnx::import_model(std::as_bytes(std::span(noise.data(), noise.size())));
  REQUIRE_FALSE(garbage);
  CHECK(garbage.error().kind == ImportError::Kind::Unreadable);

  const std::vector<Model> models = {
      // A node reads a value nothing defines.
      Model().input("x", {3}).node("Relu", {"nowhere"}, {"y"}).output("y"),
      // An initializer holds fewer elements than its shape.
      Model().input("x", {3}).ints("s", {1, 2}, {3}).node("Reshape", {"x", "s"}, {"y"}).output("y"),
      // An output nothing defines.
      Model().input("x", {3}).output("y"),
      // A value defined twice.
      Model().input("x", {3}).node("Relu", {"x"}, {"x"}).output("x"),
  };
  for (const auto& model : models) {
    auto imported = model.import();
    REQUIRE_FALSE(imported);
    CHECK_MESSAGE(imported.error().kind == ImportError::Kind::Unreadable, imported.error().message);
  }
}

TEST_CASE("ONNX import: outputs map names to marked graph values with their types") {
  const Model model = Model()
                          .input("x", {2, 3})
                          .node("Shape", {"x"}, {"shape"})
                          .node("Relu", {"x"}, {"y"})
                          .output("y")
                          .output("shape")
                          .output("x");
  auto imported = model.import();
  REQUIRE(imported);
  REQUIRE(imported->outputs.size() == 3);
  CHECK(imported->outputs[0].name == "y");
  CHECK(imported->outputs[1].name == "shape");
  CHECK(imported->outputs[2].name == "x");
  // The input is value 0; a known value that is an output enters as a
  // parameter.
  CHECK(imported->outputs[2].value == graph::ValueId{0});
  CHECK(imported->type_of(imported->outputs[1].value) == graph::ElementType::I64);
  CHECK(imported->describe(imported->outputs[1].value) == "i64[2]");
  const auto marked = imported->graph.outputs();
  CHECK(std::vector(marked.begin(), marked.end()) == std::vector{imported->outputs[0].value,
                                                                 imported->outputs[1].value,
                                                                 imported->outputs[2].value});
}

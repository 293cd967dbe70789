// The model is read by walking its wire format: unknown fields, groups,
// fields in any order and repeated fields read as protobuf's parser reads
// them, malformed bytes are unreadable.

#include <doctest/doctest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "onnx.pb.h"
#include "onnx/import.hpp"

namespace {

std::string varint(std::uint64_t value) {
  std::string out;
  do {
    const auto low = static_cast<char>(value & 0x7FU);
    value >>= 7;
    out.push_back(value != 0 ? static_cast<char>(low | '\x80') : low);
  } while (value != 0);
  return out;
}

// The concatenation of `parts`.
std::string joined(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) {
    out.append(part);
  }
  return out;
}

// Field `number` holding `contents` (length-delimited).
std::string field(int number, const std::string& contents) {
  return joined(
      {varint(static_cast<std::uint64_t>(number) << 3 | 2), varint(contents.size()), contents});
}

// Fields no ONNX message has, of every wire type, a group among them.
std::string unknown_fields() {
  return joined({varint(1000 << 3 | 0), varint(300),                    // varint
                 varint(1001 << 3 | 1), std::string(8, '\x11'),         // fixed64
                 varint(1002 << 3 | 5), std::string(4, '\x22'),         // fixed32
                 varint(1003 << 3 | 3), varint(1 << 3 | 0), varint(7),  // a group ...
                 varint(1003 << 3 | 4),                                 // ... ended
                 field(1004, "unknown")});                              // length-delimited
}

std::string raw_floats(const std::vector<float>& values) {
  std::string bytes(values.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// y = transpose(x + w), w f32[2, 3] raw; every message carries unknown
// fields, an initializer sits between the nodes and w's raw data comes
// twice (the last counts).
std::string model_bytes() {
  onnx::ModelProto model;
  model.set_ir_version(8);
  auto* opset = model.add_opset_import();
  opset->set_version(17);
  onnx::GraphProto graph;
  auto* x = graph.add_input();
  x->set_name("x");
  auto* type = x->mutable_type()->mutable_tensor_type();
  type->set_elem_type(onnx::TensorProto::FLOAT);
  type->mutable_shape()->add_dim()->set_dim_value(2);
  type->mutable_shape()->add_dim()->set_dim_value(3);
  graph.add_output()->set_name("y");

  onnx::NodeProto add;
  add.set_op_type(std::string("Add"));
  add.add_input(std::string("x"));
  add.add_input(std::string("w"));
  add.add_output(std::string("s"));
  onnx::NodeProto transpose;
  transpose.set_op_type(std::string("Transpose"));
  transpose.add_input(std::string("s"));
  transpose.add_output(std::string("y"));
  auto* perm = transpose.add_attribute();
  perm->set_name("perm");
  perm->set_type(onnx::AttributeProto::INTS);
  perm->add_ints(1);
  perm->add_ints(0);
  onnx::TensorProto w;
  w.set_name("w");
  w.set_data_type(onnx::TensorProto::FLOAT);
  w.add_dims(2);
  w.add_dims(3);

  const std::string w_bytes =
      joined({unknown_fields(), field(9, raw_floats({9, 9, 9, 9, 9, 9})), w.SerializeAsString(),
              unknown_fields(), field(9, raw_floats({1, 2, 3, 4, 5, 6}))});
  // A node's input (field 1) as a varint: to protobuf an unknown field.
  const std::string odd_input = joined({varint(1 << 3 | 0), varint(5)});
  const std::string graph_bytes = joined(
      {field(1, joined({unknown_fields(), odd_input, add.SerializeAsString()})), unknown_fields(),
       field(5, w_bytes), field(1, joined({transpose.SerializeAsString(), unknown_fields()})),
       graph.SerializeAsString()});
  return joined(
      {unknown_fields(), model.SerializeAsString(), field(7, graph_bytes), unknown_fields()});
}

std::expected<graph::onnx::Imported, graph::onnx::ImportError> import(const std::string& bytes) {
  return graph::onnx::import_model(std::as_bytes(std::span(bytes)));
}

}  // namespace

TEST_CASE("ONNX reading: the wire format as protobuf's parser reads it") {
  const std::string bytes = model_bytes();
  onnx::ModelProto parsed;
  REQUIRE(parsed.ParseFromString(bytes));  // what protobuf makes of the same bytes
  REQUIRE(parsed.graph().node_size() == 2);

  auto imported = import(bytes);
  REQUIRE_MESSAGE(imported, imported.error().message);
  CHECK(imported->describe(imported->outputs.at(0).value) == "f32[3, 2]");
  const auto* w = imported->weight("w");
  REQUIRE(w != nullptr);
  CHECK(std::string_view(reinterpret_cast<const char*>(w->bytes.data()), w->bytes.size()) ==
        parsed.graph().initializer(0).raw_data());

  // Malformed bytes: each is unreadable here and refused by protobuf.
  const std::vector<std::pair<std::string_view, std::string>> malformed = {
      {"cut inside a node", bytes.substr(0, bytes.size() / 2)},
      {"a varint past ten bytes",
       field(7, field(1, joined({varint(1000 << 3 | 0), std::string(11, '\xff'), "\x01"})))},
      {"an end of group with no start", field(7, field(1, varint(1003 << 3 | 4)))},
      {"field number 0", joined({varint(0 << 3 | 2), varint(0)})},
      {"a length past the end", field(7, joined({varint(1 << 3 | 2), varint(100), "abc"}))},
  };
  for (const auto& [name, broken] : malformed) {
    CAPTURE(name);
    onnx::ModelProto refused;
    CHECK_FALSE(refused.ParseFromString(broken));
    auto read = import(broken);
    REQUIRE_FALSE(read);
    CHECK(read.error().kind == graph::onnx::ImportError::Kind::Unreadable);
  }
}

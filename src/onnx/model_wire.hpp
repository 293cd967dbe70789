#pragma once

// Reading a serialized ModelProto without copying its tensors' bytes.
//
// protobuf's parser copies every bytes field it meets, a weight's raw_data
// included: hundreds of megabytes for a large model. Here the ModelProto's
// and GraphProto's fields are walked on the wire instead: each initializer
// (GraphProto field 5) is cut out, its raw_data (TensorProto field 9) kept
// as a view into the given bytes and its other fields parsed by protobuf;
// each node (GraphProto field 1) is kept as its bytes, which read_node
// reads when the importer comes to it: its names as views, its attributes
// parsed by protobuf. Everything else (opsets, inputs, outputs, ...)
// protobuf parses as usual, the runs of fields between those merged into
// one message, which is what parsing the whole would give.

#include <google/protobuf/arena.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/support/small_vector.hpp"
#include "onnx.pb.h"

namespace graph::onnx::detail {

// An initializer as the file stores it.
struct StoredTensor {
  // Every field but raw_data.
  const ::onnx::TensorProto* meta = nullptr;
  // raw_data, when the tensor has it: a view into the model's bytes.
  std::optional<std::span<const std::byte>> raw;
};

struct ModelParts {
  // The model without its graph's initializers and nodes.
  ::onnx::ModelProto* model = nullptr;
  // The graph's initializers, in the file's order.
  std::vector<StoredTensor> initializers;
  // The graph's nodes, in the file's order: each its serialized NodeProto.
  std::vector<std::span<const std::byte>> nodes;
};

// A node's names, views into the model's bytes (an absent field is empty).
struct NodeNames {
  std::string_view name;
  std::string_view op_type;
  std::string_view domain;
  SmallVector<std::string_view, 4> inputs;
  SmallVector<std::string_view, 2> outputs;
  // Whether read_node parsed fields into the attributes message read with
  // these names, which the next read then clears.
  bool parsed = false;
};

// Reads the serialized NodeProto `bytes`: its names into `names` and its
// attributes (its other fields left out) into `attributes`, both cleared
// first (the same two are meant to be passed for every node). False when
// the bytes are not a well-formed NodeProto.
[[nodiscard]] bool read_node(std::span<const std::byte> bytes, NodeNames& names,
                             ::onnx::NodeProto& attributes);

// Reads `bytes` (at most 2 GiB) into messages of `arena`; the views point
// into `bytes`. Fails when they are not a well-formed ModelProto.
[[nodiscard]] std::optional<ModelParts> read_model_parts(std::span<const std::byte> bytes,
                                                         google::protobuf::Arena& arena);

}  // namespace graph::onnx::detail

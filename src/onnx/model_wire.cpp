// The ModelProto walk: the graph's initializers cut out on the wire, the
// rest parsed by protobuf.

#include "onnx/model_wire.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstdint>
#include <functional>

namespace graph::onnx::detail {
namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

constexpr int model_graph_field = 7;
constexpr int graph_initializer_field = 5;
constexpr int tensor_raw_data_field = 9;

// A stretch of the bytes: [begin, end).
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

const std::uint8_t* at(std::span<const std::byte> bytes, std::size_t offset) noexcept {
  return reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset;
}

// Walks the fields of the message in `bytes`: `field` is told of each
// length-delimited field numbered `wanted` (the stretch of its contents),
// and `rest` of each run of other fields. False on malformed bytes.
bool walk(std::span<const std::byte> bytes, int wanted, const std::function<bool(Stretch)>& field,
          const std::function<bool(Stretch)>& rest) {
  CodedInputStream input(at(bytes, 0), static_cast<int>(bytes.size()));
  input.SetRecursionLimit(100);
  std::size_t run = 0;  // where the current run of other fields began
  while (true) {
    const auto start = static_cast<std::size_t>(input.CurrentPosition());
    const std::uint32_t tag = input.ReadTag();
    if (tag == 0) {
      // The end of the bytes, or a zero tag, which is malformed.
      if (!input.ConsumedEntireMessage()) {
        return false;
      }
      break;
    }
    const bool ours =
        WireFormatLite::GetTagFieldNumber(tag) == wanted &&
        WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED;
    if (!ours) {
      if (!WireFormatLite::SkipField(&input, tag)) {
        return false;
      }
      continue;
    }
    std::uint32_t length = 0;
    if (!input.ReadVarint32(&length)) {
      return false;
    }
    const auto begin = static_cast<std::size_t>(input.CurrentPosition());
    if (length > bytes.size() - begin) {
      return false;
    }
    if (start > run && !rest(Stretch{run, start})) {
      return false;
    }
    if (!field(Stretch{begin, begin + length}) || !input.Skip(static_cast<int>(length))) {
      return false;
    }
    run = begin + length;
  }
  return run == bytes.size() || rest(Stretch{run, bytes.size()});
}

// Parses the fields in `stretch` of `bytes` into `message`, as more of it.
bool merge(google::protobuf::MessageLite& message, std::span<const std::byte> bytes,
           Stretch stretch) {
  CodedInputStream input(at(bytes, stretch.begin), static_cast<int>(stretch.end - stretch.begin));
  return message.MergeFromCodedStream(&input) && input.ConsumedEntireMessage();
}

// One initializer: its raw_data a view, the rest parsed.
bool read_tensor(std::span<const std::byte> bytes, StoredTensor& out, ::onnx::TensorProto& meta) {
  out.meta = &meta;
  return walk(
      bytes, tensor_raw_data_field,
      [&](Stretch raw) {
        out.raw = bytes.subspan(raw.begin, raw.end - raw.begin);  // the last one counts
        return true;
      },
      [&](Stretch rest) { return merge(meta, bytes, rest); });
}

}  // namespace

std::optional<ModelParts> read_model_parts(std::span<const std::byte> bytes,
                                           google::protobuf::Arena& arena) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  ModelParts parts;
  parts.model = google::protobuf::Arena::CreateMessage<::onnx::ModelProto>(&arena);
  ::onnx::GraphProto* graph = nullptr;
  const bool read = walk(
      bytes, model_graph_field,
      [&](Stretch contents) {
        graph = parts.model->mutable_graph();
        const auto graph_bytes = bytes.subspan(contents.begin, contents.end - contents.begin);
        return walk(
            graph_bytes, graph_initializer_field,
            [&](Stretch tensor) {
              auto* meta = google::protobuf::Arena::CreateMessage<::onnx::TensorProto>(&arena);
              StoredTensor stored;
              if (!read_tensor(graph_bytes.subspan(tensor.begin, tensor.end - tensor.begin), stored,
                               *meta)) {
                return false;
              }
              parts.initializers.push_back(stored);
              return true;
            },
            [&](Stretch rest) { return merge(*graph, graph_bytes, rest); });
      },
      [&](Stretch rest) { return merge(*parts.model, bytes, rest); });
  if (!read) {
    return std::nullopt;
  }
  return parts;
}

}  // namespace graph::onnx::detail

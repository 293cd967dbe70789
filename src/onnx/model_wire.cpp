// The ModelProto walk: the graph's initializers cut out on the wire, the
// rest parsed by protobuf.

#include "onnx/model_wire.hpp"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstdint>

namespace graph::onnx::detail {
namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

constexpr int model_graph_field = 7;
constexpr int graph_node_field = 1;
constexpr int graph_initializer_field = 5;
constexpr int tensor_raw_data_field = 9;

// NodeProto's fields that are read apart.
constexpr int node_input_field = 1;
constexpr int node_output_field = 2;
constexpr int node_name_field = 3;
constexpr int node_op_type_field = 4;
constexpr int node_domain_field = 7;

// A stretch of the bytes: [begin, end).
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

const std::uint8_t* at(std::span<const std::byte> bytes, std::size_t offset) noexcept {
  return reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset;
}

// Reads the varint at `at`, before `end`, into `value`: the position after
// it, or null when the bytes end first or it runs past 10 bytes.
const std::uint8_t* read_varint(const std::uint8_t* at, const std::uint8_t* end,
                                std::uint64_t& value) noexcept {
  value = 0;
  for (unsigned shift = 0; shift < 64 && at != end; shift += 7) {
    const std::uint8_t byte = *at++;
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) {
      return at;
    }
  }
  return nullptr;
}

// Skips the field whose tag `tag` began at `start` and whose contents
// begin at `at`: the position after it, or null when malformed. A group,
// which ONNX never writes, is left to protobuf's reader.
const std::uint8_t* skip_field(const std::uint8_t* start, const std::uint8_t* at,
                               const std::uint8_t* end, std::uint32_t tag) {
  const auto left = static_cast<std::uint64_t>(end - at);
  std::uint64_t length = 0;
  switch (WireFormatLite::GetTagWireType(tag)) {
    case WireFormatLite::WIRETYPE_VARINT: return read_varint(at, end, length);
    case WireFormatLite::WIRETYPE_FIXED64: return left >= 8 ? at + 8 : nullptr;
    case WireFormatLite::WIRETYPE_FIXED32: return left >= 4 ? at + 4 : nullptr;
    case WireFormatLite::WIRETYPE_LENGTH_DELIMITED:
      at = read_varint(at, end, length);
      return at != nullptr && length <= static_cast<std::uint64_t>(end - at) ? at + length
                                                                             : nullptr;
    case WireFormatLite::WIRETYPE_START_GROUP: {
      CodedInputStream input(start, static_cast<int>(end - start));
      if (input.ReadTag() != tag || !WireFormatLite::SkipField(&input, tag)) {
        return nullptr;
      }
      return start + input.CurrentPosition();
    }
    default: return nullptr;  // an end of group without its start, or no wire type
  }
}

// Walks the fields of the message in `bytes`: `field` is told of each
// length-delimited field for which `wanted` holds (its number and the
// stretch of its contents), and `rest` of each run of other fields. False
// on malformed bytes, or when a callback says so.
template <class Wanted, class Field, class Rest>
bool walk(std::span<const std::byte> bytes, Wanted wanted, Field field, Rest rest) {
  const std::uint8_t* const begin = at(bytes, 0);
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* next = begin;
  std::size_t run = 0;  // where the current run of other fields began
  while (next != end) {
    const std::uint8_t* const start = next;
    std::uint64_t tag = 0;
    next = read_varint(next, end, tag);
    // protobuf's reader refuses a tag past 32 bits and field number 0.
    if (next == nullptr || tag > UINT32_MAX ||
        WireFormatLite::GetTagFieldNumber(static_cast<std::uint32_t>(tag)) == 0) {
      return false;
    }
    const auto tag32 = static_cast<std::uint32_t>(tag);
    const int number = WireFormatLite::GetTagFieldNumber(tag32);
    // A wanted field of another wire type is, to protobuf's parser, an
    // unknown field: it stays with the others.
    if (!wanted(number) ||
        WireFormatLite::GetTagWireType(tag32) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      next = skip_field(start, next, end, tag32);
      if (next == nullptr) {
        return false;
      }
      continue;
    }
    std::uint64_t length = 0;
    next = read_varint(next, end, length);
    if (next == nullptr || length > static_cast<std::uint64_t>(end - next)) {
      return false;
    }
    const auto offset = static_cast<std::size_t>(start - begin);
    if (offset > run && !rest(Stretch{run, offset})) {
      return false;
    }
    const auto contents = static_cast<std::size_t>(next - begin);
    if (!field(number, Stretch{contents, contents + static_cast<std::size_t>(length)})) {
      return false;
    }
    next += length;
    run = static_cast<std::size_t>(next - begin);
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
      bytes, [](int number) { return number == tensor_raw_data_field; },
      [&](int, Stretch raw) {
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
      bytes, [](int number) { return number == model_graph_field; },
      [&](int, Stretch contents) {
        graph = parts.model->mutable_graph();
        const auto graph_bytes = bytes.subspan(contents.begin, contents.end - contents.begin);
        return walk(
            graph_bytes,
            [](int number) {
              return number == graph_node_field || number == graph_initializer_field;
            },
            [&](int number, Stretch field) {
              const auto field_bytes = graph_bytes.subspan(field.begin, field.end - field.begin);
              if (number == graph_node_field) {
                parts.nodes.push_back(field_bytes);
                return true;
              }
              auto* meta = google::protobuf::Arena::CreateMessage<::onnx::TensorProto>(&arena);
              StoredTensor stored;
              if (!read_tensor(field_bytes, stored, *meta)) {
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

bool read_node(std::span<const std::byte> bytes, NodeNames& names, ::onnx::NodeProto& attributes) {
  if (names.parsed) {
    attributes.Clear();
  }
  names.name = names.op_type = names.domain = {};
  names.inputs.resize(0);
  names.outputs.resize(0);
  names.parsed = false;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return false;
  }
  const auto text = [&](Stretch stretch) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + stretch.begin,
                            stretch.end - stretch.begin);
  };
  return walk(
      bytes,
      [](int number) {
        return number == node_input_field || number == node_output_field ||
               number == node_name_field || number == node_op_type_field ||
               number == node_domain_field;
      },
      [&](int number, Stretch field) {
        switch (number) {
          case node_input_field: names.inputs.push_back(text(field)); break;
          case node_output_field: names.outputs.push_back(text(field)); break;
          case node_name_field: names.name = text(field); break;
          case node_op_type_field: names.op_type = text(field); break;
          default: names.domain = text(field); break;
        }
        return true;
      },
      [&](Stretch rest) {
        names.parsed = true;
        return merge(attributes, bytes, rest);
      });
}

}  // namespace graph::onnx::detail

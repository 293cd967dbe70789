// The importer's driver: parse the model, take its initializers and inputs,
// import each node through its operator's handler, then mark the outputs.

#include "onnx/import.hpp"

#include <google/protobuf/arena.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <unordered_set>

#include "onnx/external_data.hpp"
#include "onnx/importer.hpp"
#include "onnx/mapped_file.hpp"
#include "onnx/model_wire.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx {
namespace {

using detail::Failure;
using detail::Importer;
using detail::ModelParts;
using detail::Outcome;
using detail::Value;

std::unexpected<ImportError> unreadable_model(std::string message) {
  return std::unexpected(ImportError{ImportError::Kind::Unreadable, std::move(message)});
}

// The version of the default operator set the model imports.
std::optional<std::int64_t> default_opset(const ::onnx::ModelProto& model) {
  // Both spellings name the same default set, and the first entry that matches wins. With none,
  // import_graph passes 0 to the importer, and import_node then reports the first node of the
  // default domain.
  for (const auto& entry : model.opset_import()) {
    if (entry.domain().empty() || entry.domain() == "ai.onnx") {
      return entry.version();
    }
  }
  return std::nullopt;
}

// `node 'name' (Op)`, or by position and first output when it has no name.
std::string node_title(const detail::NodeNames& node, std::size_t position) {
  if (!node.name.empty()) {
    return fill("node '{}' ({})", node.name, node.op_type);
  }
  const std::string_view first = node.outputs.empty() ? std::string_view() : node.outputs[0];
  return fill("node {} ({}, output '{}')", position, node.op_type, first);
}

// `base`, `separator` and `number` in decimal ("Relu_3", "/fc/Gemm:1"):
// this runs for most nodes of a model, where a stream, or a string built
// piece by piece, would cost more than the rest of the node's import.
class NumberedName {
 public:
  // Builds the text in the inline buffer when the longest possible number would still fit: a base
  // of 43 characters needs at most 43 + 1 + 20 = 64. A longer base goes to the heap through
  // `long_`.
  NumberedName(std::string_view base, char separator, std::size_t number) {
    if (base.size() + 1 + digits_most > inline_.size()) {
      long_ = std::string(base) + separator + std::to_string(number);
      text_ = long_;
      return;
    }
    char* out = std::ranges::copy(base, inline_.data()).out;
    *out++ = separator;
    out = std::to_chars(out, inline_.data() + inline_.size(), number).ptr;
    text_ = std::string_view(inline_.data(), static_cast<std::size_t>(out - inline_.data()));
  }
  // `text_` views this object's own buffer or string, so a copied object would view the one it was
  // copied from. For the same reason text() must not be used once the object is gone.
  NumberedName(const NumberedName&) = delete;
  NumberedName& operator=(const NumberedName&) = delete;
  [[nodiscard]] std::string_view text() const noexcept { return text_; }

 private:
  // 2^64 - 1 is written with 20 digits. The to_chars call checks no error because the
  // constructor's size test has left room for that many.
  static constexpr std::size_t digits_most = 20;  // of a 64-bit count
  std::array<char, 64> inline_;  // written before it is read
  std::string long_;
  std::string_view text_;
};

// Names the operations appended since operation `first` after `base`: the
// first `base` itself, the others `base:1`, `base:2`, ... in append order.
// (A node's own name is given as it stands: most nodes become one operation,
// and their names cost no copy on the way.)
Outcome<> name_operations(ComputeGraph& graph, std::uint32_t first, std::string_view base) {
  // Turns the graph's own naming error into a refusal that quotes the name, so that both callers
  // below only pass it on.
  auto give = [&](std::uint32_t number, std::string_view name) -> Outcome<> {
    if (auto named = graph.name_operation(OperationId{number}, name); !named) {
      return detail::refuse(
          fill("the graph refuses the name '{}': {}", name, to_string(named.error())));
    }
    return {};
  };
  // Nothing was appended since `first`, so there is nothing to name; without this the next line
  // would name an operation that does not exist.
  if (first == graph.next_operation()) {
    return {};
  }
  if (auto named = give(first, base); !named) {
    return named;
  }
  // With `first` 7 and the next operation 10, operation 7 gets `base`, 8 gets `base:1` and 9 gets
  // `base:2`.
  for (std::uint32_t number = first + 1; number < graph.next_operation(); ++number) {
    const NumberedName suffixed(base, ':', number - first);
    if (auto named = give(number, suffixed.text()); !named) {
      return named;
    }
  }
  return {};
}

// name_operations after `node`: its own name, or its operator and position
// (`Relu_3`) when it has none.
Outcome<> name_node_operations(ComputeGraph& graph, std::uint32_t first,
                               const detail::NodeNames& node, std::size_t position) {
  // Tested here as well as in name_operations so that no numbered name is built for a node that
  // appended nothing.
  if (first == graph.next_operation()) {
    return {};
  }
  if (!node.name.empty()) {
    return name_operations(graph, first, node.name);
  }
  // The number is the node's position among all the nodes, counted from 0, not a count of that
  // operator: `Relu_3` is the fourth node. `numbered` has to live until the call returns, as only
  // a view of it is passed.
  const NumberedName numbered(node.op_type, '_', position);
  return name_operations(graph, first, numbered.text());
}

// The tail of an error message about a node: each operand with its type and shape. `inputs` runs
// parallel to `node.inputs`, with null where no value was found. A node without operands gives an
// empty string.
std::string operand_list(const detail::NodeNames& node, std::span<const Value* const> inputs) {
  std::string text;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    text += i == 0 ? " with operands " : ", ";
    const std::string_view name = node.inputs[i];
    text += inputs[i] == nullptr
                ? std::string("(none)")
                : fill("{}: {}", name, describe(inputs[i]->type, inputs[i]->shape));
  }
  return text;
}

// The shape of graph input `input`, every dimension resolved.
Outcome<TensorShape> input_shape(const ::onnx::ValueInfoProto& input,
                                 const ::onnx::TypeProto_Tensor& tensor,
                                 const ImportOptions& options) {
  // Without a shape there are no axes to walk, so not even an `input:axis` option can help; only a
  // given value, which add_input takes before coming here, supplies the rank.
  if (!tensor.has_shape()) {
    return detail::refuse(
        fill("input '{}' has no shape; give its value, or its rank is unknown", input.name()));
  }
  Dimensions extents;
  const auto& dims = tensor.shape().dim();
  for (int axis = 0; axis < dims.size(); ++axis) {
    const auto& dim = dims[axis];
    // A size given by position comes first and overrides even a fixed size in the model. For input
    // `x` declared [N, 3], the options `N` = 8 and `x:1` = 5 give [8, 5].
    const auto by_position = options.dims.find(fill("{}:{}", input.name(), axis));
    if (by_position != options.dims.end()) {
      extents.push_back(by_position->second);
      continue;
    }
    if (dim.has_dim_value()) {
      // A negative size makes the model itself malformed, hence unreadable. One above 2^32 - 1 is
      // only more than the graph's 32-bit extents hold, hence refused. Zero passes both tests.
      if (dim.dim_value() < 0) {
        return detail::unreadable(
            fill("input '{}' dimension {} is {}", input.name(), axis, dim.dim_value()));
      }
      if (dim.dim_value() > std::int64_t{UINT32_MAX}) {
        return detail::refuse(fill("input '{}' dimension {} is {}, outside 0 to 2^32 - 1",
                                   input.name(), axis, dim.dim_value()));
      }
      extents.push_back(static_cast<std::uint32_t>(dim.dim_value()));
      continue;
    }
    if (dim.has_dim_param() && !dim.dim_param().empty()) {
      // One named size serves each dimension that carries the name, across all inputs, so they
      // stay equal unless a size by position overrides one of them.
      const auto named = options.dims.find(dim.dim_param());
      if (named != options.dims.end()) {
        extents.push_back(named->second);
        continue;
      }
      return detail::refuse(
          fill("input '{}' dimension {} is symbolic ('{}'); give it a value ({}=N or {}:{}=N)",
               input.name(), axis, dim.dim_param(), dim.dim_param(), input.name(), axis));
    }
    // The dimension has neither a size nor a name, so only the option by position can settle it.
    return detail::refuse(fill("input '{}' dimension {} is unknown; give it a value ({}:{}=N)",
                               input.name(), axis, input.name(), axis));
  }
  return TensorShape(std::move(extents));
}

// Adds graph input `input` as a host input.
Outcome<> add_input(Importer& importer, const ::onnx::ValueInfoProto& input,
                    const ImportOptions& options) {
  if (input.name().empty()) {
    return detail::unreadable("a graph input has no name");
  }
  const auto given = options.input_values.find(input.name());
  const bool is_tensor = input.type().has_tensor_type();
  // An input of another kind can still be imported when the caller gives its value, since type and
  // shape are then taken from that value.
  if (!is_tensor && given == options.input_values.end()) {
    return detail::refuse(fill("input '{}' is not a tensor", input.name()));
  }
  Value value;
  // A given value settles type and shape by itself: the declared shape and `options.dims` are not
  // consulted. Only the declared element type is compared with it, further down.
  if (given != options.input_values.end()) {
    value.type = given->second.type;
    value.shape = given->second.shape;
    const bool integral = is_integer(value.type) || value.type == ElementType::Bool;
    // The integers count as known only when there is one for each element. element_count may also
    // return nothing, which compares unequal to any size.
    if (integral && detail::element_count(value.shape) == given->second.integers.size()) {
      value.integers = given->second.integers;
    }
    value.splat = given->second.number;
    const bool real = value.type == ElementType::F32 || value.type == ElementType::F64;
    // Floats must in addition be non-empty, so a tensor of zero elements carries no float list
    // here, whereas an integral one gets an empty integer list.
    if (real && !given->second.floats.empty() &&
        detail::element_count(value.shape) == given->second.floats.size()) {
      value.floats = given->second.floats;
    }
    if (is_tensor && input.type().tensor_type().has_elem_type()) {
      const auto declared = detail::element_type_of(input.type().tensor_type().elem_type());
      // Older ONNX writes a bfloat16 tensor as its bits, in a uint16
      // tensor: such a value is the bfloat16 the input declares.
      const bool bf16_bits = declared == ElementType::BF16 && value.type == ElementType::U16;
      // The numbers read so far are bit patterns taken as uint16, not the values they stand for,
      // so they are dropped; only the shape and the corrected type go on.
      if (bf16_bits) {
        value.type = ElementType::BF16;
        value.integers.reset();
        value.splat.reset();
        value.floats.reset();
      } else if (declared && *declared != value.type) {
        return detail::refuse(fill("input '{}' is declared {} but given a {} value", input.name(),
                                   name(*declared), name(value.type)));
      }
    }
  } else {
    const auto& tensor = input.type().tensor_type();
    const auto type = detail::element_type_of(tensor.elem_type());
    if (!type) {
      return detail::refuse(fill("input '{}' has element type {}, which the graph lacks",
                                 input.name(), detail::onnx_type_name(tensor.elem_type())));
    }
    auto shape = input_shape(input, tensor, options);
    if (!shape) {
      return std::unexpected(shape.error());
    }
    value.type = *type;
    value.shape = std::move(*shape);
  }
  // The graph gives out the id, so the host input is made before the value goes into the table:
  // nodes that look the name up must find an entry that already has its id.
  auto id = importer.graph.host_input(input.name(), value.shape.dimensions, value.type);
  if (!id) {
    return detail::refuse(
        fill("the graph refuses input '{}': {}", input.name(), to_string(id.error())));
  }
  value.id = *id;
  // try_emplace leaves an existing entry alone and reports it, so a second definition ends the
  // import instead of replacing the first.
  if (!importer.values.try_emplace(input.name(), std::move(value)).second) {
    return detail::unreadable(fill("value '{}' is defined twice", input.name()));
  }
  return {};
}

// Whether initializer `tensor` is of the type and shape graph input `input`
// declares, where it declares them; unreadable when not.
Outcome<> initializer_agrees(const ::onnx::ValueInfoProto& input,
                             const ::onnx::TensorProto& tensor) {
  if (!input.type().has_tensor_type()) {
    return detail::unreadable(
        fill("input '{}' is not declared a tensor, but an initializer gives it", input.name()));
  }
  const auto& declared = input.type().tensor_type();
  // Element type 0 is ONNX's undefined type: the input then declares none, and any type of
  // initializer agrees.
  if (declared.elem_type() != 0 && declared.elem_type() != tensor.data_type()) {
    return detail::unreadable(fill("input '{}' is declared {}, but its initializer is {}",
                                   input.name(), detail::onnx_type_name(declared.elem_type()),
                                   detail::onnx_type_name(tensor.data_type())));
  }
  if (!declared.has_shape()) {
    return {};
  }
  const auto& dims = declared.shape().dim();
  // The ranks must be equal, and each dimension with a declared size must match; a symbolic or
  // unknown one accepts any size. Declared [N, 3] agrees with an initializer of [8, 3], but not
  // with [8, 4] or [3].
  bool same = dims.size() == tensor.dims_size();
  for (int axis = 0; same && axis < dims.size(); ++axis) {
    same = !dims[axis].has_dim_value() || dims[axis].dim_value() == tensor.dims(axis);
  }
  if (!same) {
    // Both shapes are spelled out for the message, a dimension without a size by its name or as
    // '?'.
    std::string shape;
    for (int axis = 0; axis < dims.size(); ++axis) {
      shape += axis == 0 ? "" : ", ";
      shape += dims[axis].has_dim_value()
                   ? std::to_string(dims[axis].dim_value())
                   : std::string(dims[axis].dim_param().empty() ? "?" : dims[axis].dim_param());
    }
    std::string given;
    for (int axis = 0; axis < tensor.dims_size(); ++axis) {
      given += fill("{}{}", axis == 0 ? "" : ", ", tensor.dims(axis));
    }
    return detail::unreadable(
        fill("input '{}' is declared of shape [{}], but its initializer is [{}]", input.name(),
             shape, given));
  }
  return {};
}

// Imports the node whose names are `names` and whose attributes `proto`
// holds.
Outcome<> import_node(Importer& importer, const detail::NodeNames& names,
                      const ::onnx::NodeProto& proto) {
  // Two domains lead to handlers: the default one, under either spelling, and the preview training
  // one, which has its own table of handlers. A node of any other domain is refused before its
  // operands are looked up.
  const bool training = names.domain == "ai.onnx.preview.training";
  if (!names.domain.empty() && names.domain != "ai.onnx" && !training) {
    return detail::refuse(fill("operators of domain '{}' have no equivalent", names.domain));
  }
  // Each result's name hashed once, and its slot fetched while the
  // operands are looked up and the handler runs.
  SmallVector<std::uint64_t, 2> hashes;
  for (const std::string_view name : names.outputs) {
    // `hashes` holds one entry per output, in the order of `names.outputs`, empty names included,
    // so an output's index also finds its hash.
    hashes.push_back(detail::ValueTable<Value>::hash_of(name));
    importer.values.prefetch(hashes.back());
  }
  detail::Node::Operands inputs;
  inputs.reserve(names.inputs.size());
  for (const std::string_view name : names.inputs) {
    // An empty name marks an optional operand left out. The null keeps its place, so that the
    // operands after it stay at the positions the operator gives them.
    if (name.empty()) {
      inputs.push_back(nullptr);
      continue;
    }
    Value* const found = importer.values.find(name);
    // The table holds only what was defined before this node, so the nodes must be listed with
    // producers ahead of consumers. A node that reads a later result, or its own, ends here.
    if (found == nullptr) {
      return detail::unreadable(
          fill("it reads '{}', which no input, initializer or earlier node defines", name));
    }
    inputs.push_back(found);
  }
  // Checked per node rather than once per model, so that a model made only of training nodes needs
  // no default operator set.
  if (!training && importer.opset() <= 0) {
    return detail::unreadable("the model imports no version of the default operator set");
  }
  detail::Node node(importer, names, proto, std::move(inputs), hashes);
  const detail::Handler handler =
      training ? detail::training_handler_for(names.op_type) : importer.handler(names.op_type);
  // An unknown operator is reported as such before its attributes are looked at, so the message
  // about subgraphs appears only for operators that have a handler.
  if (handler == nullptr) {
    return detail::refuse("the operator has no equivalent");
  }
  if (proto.attribute_size() > 0) {
    for (const auto& attribute : proto.attribute()) {
      // Both a single graph and a list of graphs count. This comes before the handler runs, so a
      // handler is not called for a node that holds a subgraph.
      if (attribute.has_g() || attribute.graphs_size() > 0) {
        return detail::refuse("subgraphs have no equivalent");
      }
    }
  }
  if (auto done = handler(node); !done) {
    return done;
  }
  if (auto within = importer.check_operations(); !within) {
    return within;
  }
  // A handler may leave an output undefined if the node does not want it. One that is wanted but
  // undefined is refused here by name, before a later node fails to find it.
  for (std::size_t index = 0; index < names.outputs.size(); ++index) {
    if (node.wants_output(index) && !node.defined(index)) {
      return detail::refuse(
          fill("its output {} ('{}') has no equivalent", index, names.outputs[index]));
    }
  }
  return {};
}

// What the weights' bytes view, which the Imported keeps.
struct Storage {
  // Left empty for a model read from memory: the weights then view the caller's own bytes.
  detail::MappedFile model;
  // The external data files, by the location the model names.
  std::vector<std::pair<std::string, detail::MappedFile>> external;
  // The bytes of weights the file stores in typed fields, decoded.
  std::vector<std::vector<std::byte>> decoded;
};

// The bytes a model is read from.
struct Source {
  // The initializers' raw data are views into these bytes, so they must outlive the weights made
  // from them. For a model file they lie in `storage->model`.
  std::span<const std::byte> bytes;
  std::filesystem::path path;  // empty for a model read from memory
  std::shared_ptr<Storage> storage;
};

// The folder of the model file at `path`, where its external data is.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  // `nets/a.onnx` gives `nets` and a bare `a.onnx` gives `.`. An empty path stays empty, which
  // ExternalFiles takes to mean a model with no folder, so external data is refused.
  return path.empty() ? path : path.has_parent_path() ? path.parent_path() : ".";
}

// The bytes of initializer `tensor`, whose data is external.
Outcome<detail::ExternalBytes> external_bytes(detail::ExternalFiles& files,
                                              const ::onnx::TensorProto& tensor) {
  // Read without any data, just for the type and shape, which tell how many bytes to ask for.
  // import_graph reads the tensor again once it has them.
  auto described = detail::read_tensor_data(tensor, std::nullopt);
  if (!described) {
    return std::unexpected(described.error());
  }
  const std::uint64_t width = bits(described->type) / 8;
  const auto count = detail::element_count(described->shape);
  if (!count || *count > UINT64_MAX / width) {
    return detail::refuse("its shape holds more than 2^64 bytes");
  }
  // bytes_of accepts exactly this many bytes: an F32 tensor of shape [2, 3] needs 6 * 4 = 24.
  return files.bytes_of(tensor, *count * width);
}

// The weight of each parameter made from an initializer.
std::vector<Weight> weights_of(const Importer& importer, const Source& source) {
  std::vector<Weight> weights;
  weights.reserve(importer.parameters.size());
  // Goes through the parameters, not the initializers, so an initializer that did not become a
  // parameter yields no weight. The order is kept, and the lookup by ValueId depends on it.
  for (const auto& [id, position] : importer.parameters) {
    const detail::Initializer& initializer = importer.initializers[position];
    Weight weight{
        std::string(initializer.name), id, initializer.type, initializer.shape, {}, std::nullopt};
    if (initializer.raw) {
      weight.bytes = *initializer.raw;
      // An initializer without a file of its own lies in the model, and its offset counts from the
      // model's first byte. For a model read from memory that path is empty as well.
      weight.location = WeightLocation{initializer.file.empty() ? source.path : initializer.file,
                                       initializer.offset, initializer.raw->size()};
    } else {
      // `decoded` may grow while earlier weights already view its elements. That is sound because
      // moving a vector keeps its heap buffer, so the bytes stay where they are; an element type
      // that stores its bytes inline would break those views.
      auto& decoded = source.storage->decoded.emplace_back(
          detail::typed_bytes(*initializer.meta, initializer.type));
      weight.bytes = decoded;
    }
    weights.push_back(std::move(weight));
  }
  return weights;
}

std::expected<Imported, ImportError> import_graph(const ModelParts& parts, const Source& source,
                                                  const ImportOptions& options) {
  const ::onnx::ModelProto& model = *parts.model;
  if (!model.has_graph()) {
    return unreadable_model("the model has no graph");
  }
  // A model of other domains alone may import no version of the default
  // set; a node of the default domain is unreadable then.
  const ::onnx::GraphProto& graph = model.graph();
  // Most nodes define one value.
  Importer importer(default_opset(model).value_or(0), options,
                    parts.initializers.size() + static_cast<std::size_t>(graph.input_size()) +
                        parts.nodes.size());
  // Most nodes become one operation, of one result.
  importer.graph.reserve(
      parts.nodes.size() + parts.initializers.size() + static_cast<std::size_t>(graph.input_size()),
      parts.nodes.size());
  importer.initializers.reserve(parts.initializers.size());

  // Adds the place to a Failure, which by itself names no tensor or node, and keeps its kind, so
  // the caller can still tell refused from unreadable.
  auto fail = [](const Failure& failure, std::string where) {
    return std::unexpected(ImportError{failure.kind, fill("{}: {}", where, failure.message)});
  };

  detail::ExternalFiles external(folder_of(source.path));
  // Initializers go in before the inputs and nodes: an input may turn out to be one of them, and
  // nodes find them by name like any other value.
  for (const detail::StoredTensor& stored : parts.initializers) {
    const ::onnx::TensorProto& tensor = *stored.meta;
    std::optional<std::span<const std::byte>> raw = stored.raw;
    std::filesystem::path file;
    // Raw data is a view into the source, so the distance from its start is its offset in the
    // model file. Data kept in typed fields has no such place and gets 0.
    std::uint64_t offset = raw ? static_cast<std::uint64_t>(raw->data() - source.bytes.data()) : 0;
    // For external data, bytes, file and offset are replaced together, since the offset now counts
    // from the start of that other file.
    if (tensor.data_location() == ::onnx::TensorProto::EXTERNAL) {
      auto bytes = external_bytes(external, tensor);
      if (!bytes) {
        return fail(bytes.error(), fill("initializer '{}'", tensor.name()));
      }
      raw = bytes->bytes;
      file = std::move(bytes->file);
      offset = bytes->offset;
    }
    auto value = detail::read_tensor_data(tensor, raw);
    if (!value) {
      return fail(value.error(), fill("initializer '{}'", tensor.name()));
    }
    if (tensor.name().empty()) {
      return unreadable_model("an initializer has no name");
    }
    // Taken before the push_back, so it is the index the new initializer gets. Values and
    // parameters refer to initializers by this index.
    const auto position = static_cast<std::uint32_t>(importer.initializers.size());
    importer.initializers.push_back(detail::Initializer{tensor.name(), &tensor, value->type,
                                                        value->shape, raw, std::move(file), offset,
                                                        std::nullopt});
    value->initializer = position;
    if (!importer.values.try_emplace(tensor.name(), std::move(*value)).second) {
      return unreadable_model(fill("initializer '{}' is defined twice", tensor.name()));
    }
  }
  if (graph.sparse_initializer_size() > 0) {
    return std::unexpected(
        ImportError{ImportError::Kind::Refused, "sparse initializers have no equivalent"});
  }
  // The set views the names inside the parsed model, which outlives it.
  std::unordered_set<std::string_view> declared;
  declared.reserve(static_cast<std::size_t>(graph.input_size()));
  for (const auto& input : graph.input()) {
    // Empty names are let through, so that add_input reports the missing name rather than a
    // duplicate.
    if (!declared.insert(input.name()).second && !input.name().empty()) {
      return unreadable_model(fill("graph input '{}' is declared twice", input.name()));
    }
    // Older models list their initializers among the inputs too: the
    // initializer is the input's value, and must be what it declares. (No
    // input is in the table yet under a name declared once.)
    if (const Value* found = importer.values.find(input.name());
        found != nullptr && found->initializer && !input.name().empty()) {
      const detail::Initializer& initializer = importer.initializers[*found->initializer];
      if (auto agreed = initializer_agrees(input, *initializer.meta); !agreed) {
        return fail(agreed.error(), "graph input");
      }
      // Such an input becomes no host input, and neither a value nor a dimension the options give
      // for it is used.
      continue;
    }
    if (auto added = add_input(importer, input, options); !added) {
      return fail(added.error(), "graph input");
    }
  }
  // One node's names and attributes at a time, read from its bytes when
  // the import comes to it.
  detail::NodeNames names;
  ::onnx::NodeProto attributes;
  for (std::size_t position = 0; position < parts.nodes.size(); ++position) {
    // `names` and `attributes` are reused for each node, so what they hold is good only until the
    // next one is read.
    if (!detail::read_node(parts.nodes[position], names, attributes)) {
      return unreadable_model("the bytes are not a serialized ONNX model");
    }
    // Noted before the node is imported, so that the naming covers just the operations this node
    // appends, and only if the import succeeded.
    const std::uint32_t first = importer.graph.next_operation();
    auto done = import_node(importer, names, attributes);
    if (done) {
      done = name_node_operations(importer.graph, first, names, position);
    }
    if (!done) {
      // The operands are looked up again for the message, since import_node's own list is gone.
      // One that could not be found shows as `(none)`.
      std::vector<const Value*> inputs;
      for (const std::string_view name : names.inputs) {
        inputs.push_back(importer.values.find(name));
      }
      return fail(done.error(), node_title(names, position) + operand_list(names, inputs));
    }
  }

  Imported imported;
  for (const auto& output : graph.output()) {
    Value* const found = importer.values.find(output.name());
    // The table also holds inputs and initializers, so a graph output may name one of those
    // directly, with no node in between.
    if (found == nullptr) {
      return unreadable_model(
          fill("graph output '{}' is not defined by any node or input", output.name()));
    }
    Value& value = *found;
    // What an output enters the graph as (a constant, say) is named after it.
    const std::uint32_t first = importer.graph.next_operation();
    // Has to come before the value is marked: `value.id` is dereferenced below, and a value not
    // yet in the graph gets its id here.
    if (auto entered = importer.enter(output.name(), value); !entered) {
      return fail(entered.error(), fill("graph output '{}'", output.name()));
    }
    // An output that was in the graph already appends nothing, so the operation that made it keeps
    // the name of its node.
    if (auto named = name_operations(importer.graph, first, output.name()); !named) {
      return fail(named.error(), fill("graph output '{}'", output.name()));
    }
    if (auto marked = importer.graph.output(*value.id); !marked) {
      return std::unexpected(ImportError{ImportError::Kind::Refused, to_string(marked.error())});
    }
    imported.outputs.push_back(ImportedOutput{output.name(), *value.id});
  }
  // The mappings move into the shared storage before `external` goes out of scope; otherwise the
  // weights' views into those files would dangle once this function returns.
  source.storage->external = std::move(external).take();
  // Must run while the parsed messages still exist, since typed data is decoded from them here. It
  // also adds to the storage that the result shares.
  imported.weights = weights_of(importer, source);
  imported.storage = source.storage;
  imported.graph = std::move(importer.graph);
  return imported;
}

// Reads the model in `source`.
std::expected<Imported, ImportError> import_source(const Source& source,
                                                   const ImportOptions& options) {
  // Protobuf counts a message's size in an int, so 2^31 - 1 bytes is the most that can be read.
  if (source.bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return unreadable_model("the model is larger than 2 GiB");
  }
  // The parsed messages live in an arena: one allocation per block rather
  // than per message and string, and all freed at once. The tensors' bytes
  // are not parsed, so the messages are a small part of a model with
  // weights.
  google::protobuf::ArenaOptions blocks;
  // A quarter of the model's size, held between 4 KiB and 16 MiB: a model of 1 MiB starts with a
  // block of 256 KiB, and one of 64 MiB or more with 16 MiB. Later blocks may grow to 64 MiB.
  blocks.start_block_size =
      std::clamp<std::size_t>(source.bytes.size() / 4, 4096, std::size_t{1} << 24);
  blocks.max_block_size = std::size_t{1} << 26;
  google::protobuf::Arena arena(blocks);
  auto parts = detail::read_model_parts(source.bytes, arena);
  if (!parts) {
    return unreadable_model("the bytes are not a serialized ONNX model");
  }
  // The arena ends with this function, so nothing in the returned Imported may point into the
  // parsed messages; weights_of copies each name into a string for that.
  return import_graph(*parts, source, options);
}

// The model in `bytes`, read for a short look at its inputs before an
// import: its initializers' bytes and its nodes are stepped over.
struct InputsLook {
  // Declared before `parts`, and so destroyed after it, because the parts point to messages that
  // live in this arena.
  google::protobuf::Arena arena;
  detail::ModelParts parts;
};

std::expected<std::unique_ptr<InputsLook>, ImportError> look_at_inputs(
    std::span<const std::byte> bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return unreadable_model("the model is larger than 2 GiB");
  }
  // On the heap, because an arena cannot be moved and the parts must keep pointing into it. The
  // parts may also view `bytes`, which the caller keeps alive while it uses the look.
  auto look = std::make_unique<InputsLook>();
  auto parts = detail::read_model_parts(bytes, look->arena);
  if (!parts) {
    return unreadable_model("the bytes are not a serialized ONNX model");
  }
  look->parts = std::move(*parts);
  return look;
}

// The graph inputs that the caller feeds: those no initializer shadows.
std::vector<const ::onnx::ValueInfoProto*> fed_inputs(const detail::ModelParts& parts) {
  // The result keeps the model's order, and read_input_values counts by it. With inputs x, w, y
  // and an initializer w, input_0.pb is x and input_1.pb is y. The pointers are good as long as
  // `parts`.
  std::unordered_set<std::string_view> initializers;
  for (const auto& stored : parts.initializers) {
    initializers.insert(stored.meta->name());
  }
  std::vector<const ::onnx::ValueInfoProto*> fed;
  for (const auto& input : parts.model->graph().input()) {
    if (!initializers.contains(input.name())) {
      fed.push_back(&input);
    }
  }
  return fed;
}

// The model file at `path`, mapped.
std::expected<detail::MappedFile, ImportError> map_model(const std::filesystem::path& path) {
  auto mapped = detail::MappedFile::open(path, static_cast<std::uint64_t>(INT_MAX));
  if (!mapped) {
    return unreadable_model(std::move(mapped.error()));
  }
  return std::move(*mapped);
}

}  // namespace

// The type's name followed by the sizes, as in `[2, 3]`; a scalar has no axes and ends in `[]`.
std::string describe(ElementType type, const TensorShape& shape) {
  std::string text(name(type));
  text += '[';
  for (std::size_t axis = 0; axis < shape.dimensions.size(); ++axis) {
    text += axis == 0 ? "" : ", ";
    text += std::to_string(shape.dimensions[axis]);
  }
  text += ']';
  return text;
}

std::string Imported::describe(ValueId value) const {
  const TensorShape* shape = graph.value_shape(value);
  const auto type = graph.value_type(value);
  // An id for which the graph has no shape or no type gives `unknown` instead of a failure.
  return shape == nullptr || !type ? std::string("unknown") : onnx::describe(*type, *shape);
}

const Weight* Imported::weight(std::string_view name) const noexcept {
  // Searches from the front and returns the first match, or null. The pointer goes into `weights`,
  // so it does not survive a change to that vector.
  const auto found = std::ranges::find(weights, name, &Weight::name);
  return found == weights.end() ? nullptr : &*found;
}

const Weight* Imported::weight(ValueId value) const noexcept {
  // In the graph's order, which is the order of their values.
  const auto found = std::ranges::lower_bound(weights, value, {}, &Weight::value);
  // lower_bound finds the first weight whose value is not before the one asked for, which need not
  // be equal: among weights for values 2 and 5, asking for 4 lands on 5, and the comparison turns
  // that into null.
  return found == weights.end() || found->value != value ? nullptr : &*found;
}

std::expected<Imported, ImportError> import_model(std::span<const std::byte> bytes,
                                                  const ImportOptions& options) {
  // The empty path makes any external data a refusal. The storage holds no copy of `bytes`, so the
  // caller must keep them for as long as it reads weights that view them.
  return import_source(Source{bytes, {}, std::make_shared<Storage>()}, options);
}

std::expected<std::vector<std::string>, ImportError> input_names(std::span<const std::byte> bytes) {
  const auto look = look_at_inputs(bytes);
  if (!look) {
    return std::unexpected(look.error());
  }
  std::vector<std::string> names;
  for (const auto* input : fed_inputs((*look)->parts)) {
    // An input that is not a tensor keeps its place as an empty string, so that the names after it
    // still match their input_K.pb; read_input_values skips such a place.
    names.push_back(input->type().has_tensor_type() ? input->name() : std::string());
  }
  return names;
}

std::expected<std::vector<OpenDimension>, ImportError> open_dimensions(
    std::span<const std::byte> bytes) {
  const auto look = look_at_inputs(bytes);
  if (!look) {
    return std::unexpected(look.error());
  }
  std::vector<OpenDimension> open;
  for (const auto* input : fed_inputs((*look)->parts)) {
    // Protobuf returns a default, empty message for a field that is not set, so taking this
    // reference before the test below is fine.
    const auto& tensor = input->type().tensor_type();
    // Without a shape the number of axes is unknown, so there is no dimension to list, though the
    // import will still need a value for that input.
    if (!input->type().has_tensor_type() || !tensor.has_shape()) {
      continue;
    }
    const auto& dims = tensor.shape().dim();
    for (int axis = 0; axis < dims.size(); ++axis) {
      // A declared size of 0 is still a size. For [N, 3, ?] the list gets axis 0 with the name `N`
      // and axis 2 with an empty name.
      if (!dims[axis].has_dim_value()) {
        open.push_back(OpenDimension{input->name(), static_cast<std::size_t>(axis),
                                     dims[axis].has_dim_param() ? dims[axis].dim_param() : ""});
      }
    }
  }
  return open;
}

std::expected<Imported, ImportError> import_model_file(const std::filesystem::path& path,
                                                       const ImportOptions& options) {
  auto mapped = map_model(path);
  if (!mapped) {
    return std::unexpected(mapped.error());
  }
  auto storage = std::make_shared<Storage>();
  storage->model = std::move(*mapped);
  // Taken after the mapping has moved into the storage, and before the storage pointer is moved
  // into the Source. The Source, and then the Imported, keep the mapping alive for the weights.
  const auto bytes = storage->model.bytes();
  return import_source(Source{bytes, path, std::move(storage)}, options);
}

std::expected<std::vector<std::string>, ImportError> input_names_file(
    const std::filesystem::path& path) {
  auto mapped = map_model(path);
  if (!mapped) {
    return std::unexpected(mapped.error());
  }
  // The names are returned as strings of their own, so the mapping can end with this function.
  return input_names(mapped->bytes());
}

std::expected<std::vector<OpenDimension>, ImportError> open_dimensions_file(
    const std::filesystem::path& path) {
  auto mapped = map_model(path);
  if (!mapped) {
    return std::unexpected(mapped.error());
  }
  return open_dimensions(mapped->bytes());
}

std::expected<std::map<std::string, TensorValue, std::less<>>, ImportError> read_input_values_file(
    const std::filesystem::path& folder, const std::filesystem::path& model) {
  auto mapped = map_model(model);
  if (!mapped) {
    return std::unexpected(mapped.error());
  }
  // The model is needed only for its input names; the values come from the folder's files, so the
  // mapping may end here.
  return read_input_values(folder, mapped->bytes());
}

std::expected<TensorValue, ImportError> read_tensor(std::span<const std::byte> bytes) {
  // Tested before parsing, because ParseFromArray takes an int: past this line the cast loses
  // nothing.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return unreadable_model("the tensor is larger than 2 GiB");
  }
  ::onnx::TensorProto tensor;
  if (!tensor.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return unreadable_model("the bytes are not a serialized ONNX tensor");
  }
  auto value = detail::read_tensor_proto(tensor);
  if (!value) {
    return std::unexpected(ImportError{value.error().kind, value.error().message});
  }
  TensorValue out{value->type, std::move(value->shape), {}, std::nullopt};
  // Integers that are not known are left as an empty list. add_input compares the list's length
  // with the shape, so it takes an empty one as known only for a tensor of zero elements.
  if (value->integers) {
    out.integers = std::move(*value->integers);
  }
  out.number = value->splat;
  if (value->floats) {
    out.floats = std::move(*value->floats);
  }
  return out;
}

}  // namespace graph::onnx

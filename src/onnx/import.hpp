#pragma once

// Reading ONNX models into a ComputeGraph.
//
//   graph::onnx::ImportOptions options;
//   options.dims["batch"] = 8;                    // a symbolic input dimension
//   auto model = graph::onnx::import_model_file("model.onnx", options);
//   if (!model) {
//     std::cerr << model.error().message << '\n';  // names the node it stopped at
//   } else {
//     for (const auto& out : model->outputs) {
//       std::cout << out.name << ' ' << model->describe(out.value) << '\n';   // y f32[8, 10]
//     }
//   }
//
// Each ONNX node becomes one or a few operations of the graph. Integer
// tensors whose values are known while the model is read (initializers,
// Constant, values the caller gives, and the shape arithmetic done on them)
// are computed here rather than in the graph, so that Reshape, Expand,
// Slice and the like get concrete operands. A value computed that way, or an
// initializer, enters the graph when an operation of the graph reads it: as
// a constant when it is a scalar or holds one number throughout, as an iota
// when it counts 0, 1, 2, ..., an initializer otherwise as a parameter named
// after it (once, however many nodes read it, through Identity or not), and
// a value computed as a view or slice of one as that operation on it: the
// parameters are the model's initializers, whose bytes `Imported::weights`
// gives. Only a value computed otherwise (arithmetic on known integers)
// becomes a parameter named after the ONNX value. Numbers the model states in attributes and that
// the graph needs as operands (Gemm's alpha and beta, Mean's divisor, the zero bias of a
// LayerNormalization without one) are constants too.
//
// Every operation carries the name of the node it was made for
// (ComputeGraph::operation_name), so that the text form, the listing and
// DOT tie it back to the model: the node's name, or its operator and
// position among the graph's nodes (`Relu_3`) when it has none. A node that
// becomes several operations (a value entering the graph as the node reads
// it included) names the first it appends after the node and the others
// after it with a suffix, in append order: "/layer1/Gemm",
// "/layer1/Gemm:1", "/layer1/Gemm:2". What a graph output enters the graph
// as, when no node made it (an initializer that is an output), is named
// after the output.
//
// A node the graph has no equivalent for is refused, naming the node, its
// operator and its operands' types and shapes; bytes that are not an ONNX
// model are unreadable. Nothing here keeps state between calls.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/building/compute_graph.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::onnx {

// A tensor the caller knows before the model is read: its type, its shape
// and, for integer and bool types, its values (row-major). Of a float
// tensor only a single element is kept (`number`), which a Dropout ratio
// or a Range bound may need, and the elements of a short one (`floats`,
// at most 64), which Resize's scales need; other float values play no
// part in shapes.
struct TensorValue {
  ElementType type = ElementType::F32;
  TensorShape shape;
  std::vector<std::int64_t> integers;  // empty unless the type is integer or bool
  std::optional<double> number;        // a float tensor's one element, when it has one
  std::vector<double> floats = {};     // an f32 or f64 tensor's elements, when at most 64
  friend bool operator==(const TensorValue&, const TensorValue&) = default;
};

struct ImportOptions {
  // Values for symbolic or unknown input dimensions. A key is either the
  // dimension's name in the model (its dim_param, such as "batch"), or
  // INPUT:AXIS for one axis of one input ("tokens:1").
  std::map<std::string, std::uint32_t, std::less<>> dims;
  // Values for graph inputs, by input name: they fix the input's shape and,
  // for integer inputs, let the shape arithmetic on them be done here.
  std::map<std::string, TensorValue, std::less<>> input_values;

  // What a model may make the import spend: a few bytes of model can ask
  // for much (copies of one known tensor, a stack of recurrent layers each
  // unrolled step by step, a Sum of thousands of known operands), so the
  // import counts, and refuses a model that passes either budget, naming
  // the node it stopped at. The defaults are far beyond what real models
  // need (ONNX's test models make at most a few hundred operations and
  // fold at most a few thousand elements; a full-sized decoder makes tens
  // of thousands, and may fold a causal mask of 2^20 elements in each of
  // its layers); raise them for a model that needs more (the command:
  // --max-operations, --max-folded-elements, --max-extents).
  //
  // Operations the import appends to the graph, over the whole model
  // (2^22 unless set: some hundreds of MiB of graph).
  std::uint64_t max_operations = default_max_operations;
  // Integer elements the import computes while reading (Constant, the
  // arithmetic on known values and shapes, every other fold), over the
  // whole model: each result's elements, and each operand a variadic fold
  // broadcasts, counted before it is computed (2^26 unless set: 512 MiB
  // of 64-bit elements). Initializers, which the file's own bytes bound,
  // are not counted. One value is bounded apart, at 2^20 elements, beyond
  // which it is not computed here.
  std::uint64_t max_folded_elements = default_max_folded_elements;
  // Axes of the shapes the import records, over the whole model: the rank
  // of each value a node defines and of each operation's result (2^26
  // unless set: 256 MiB of extents). Real models hold ranks below ten;
  // this bounds a model that makes values of a million axes and then
  // many operations on them.
  std::uint64_t max_extents = default_max_extents;

  static constexpr std::uint64_t default_max_operations = std::uint64_t{1} << 22;
  static constexpr std::uint64_t default_max_extents = std::uint64_t{1} << 26;
  static constexpr std::uint64_t default_max_folded_elements = std::uint64_t{1} << 26;
};

struct ImportError {
  enum class Kind : std::uint8_t {
    // A valid model with something the graph cannot express: a node
    // without an equivalent, a data-dependent shape, a symbolic input
    // dimension without a value.
    Refused,
    // Not a valid ONNX model: bytes that do not parse, a node that reads a
    // value nothing defines, a tensor whose data does not match its shape.
    Unreadable,
  };
  Kind kind = Kind::Refused;
  std::string message;
};

struct ImportedOutput {
  std::string name;  // the ONNX graph output's name
  ValueId value;     // the graph value that holds it
  friend bool operator==(const ImportedOutput&, const ImportedOutput&) = default;
};

// Where the bytes of a weight are stored: `length` bytes at `offset` of
// `file`, the model's own file or the external data file it names (a
// path in the model's folder). For a model read from memory, `file` is
// empty and the offset is into the bytes given.
struct WeightLocation {
  std::filesystem::path file;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  friend bool operator==(const WeightLocation&, const WeightLocation&) = default;
};

// The data of one parameter of the graph: an initializer of the model.
struct Weight {
  std::string name;  // the initializer's name, which the parameter carries
  ValueId value;     // the parameter
  ElementType type = ElementType::F32;
  TensorShape shape;
  // The elements, row-major, each in little-endian byte order: a view into
  // the mapped file, never a copy, valid as long as the Imported that holds
  // it (or a copy, or what it was moved to) lives. For a model read from
  // memory, a view into the bytes given, valid as long as those are.
  std::span<const std::byte> bytes;
  // Where the file stores these bytes; absent when it does not store them
  // as they are (ONNX's typed fields, float_data, int64_data, ..., which
  // the importer decoded into bytes it holds).
  std::optional<WeightLocation> location;
};

struct Imported {
  ComputeGraph graph;
  // One entry per ONNX graph output, in the model's order. Every value is
  // also marked as an output of the graph.
  std::vector<ImportedOutput> outputs;
  // One entry per parameter of the graph, in the graph's order. Every
  // parameter is an initializer of the model, entered once however many
  // nodes read it; an initializer the graph does not read, or one known
  // while reading that enters as a constant (a scalar, a fill of one
  // integer, a count 0, 1, 2, ...), has none.
  std::vector<Weight> weights;
  // What the weights' bytes view: the mapped files and decoded bytes.
  std::shared_ptr<const void> storage;

  // The weight of the parameter named `name`, or of `value`; null when
  // there is none.
  [[nodiscard]] const Weight* weight(std::string_view name) const noexcept;
  [[nodiscard]] const Weight* weight(ValueId value) const noexcept;
  // The value's element type; absent for a value the graph does not hold.
  [[nodiscard]] std::optional<ElementType> type_of(ValueId value) const {
    return graph.value_type(value);
  }
  // The value's type and shape as `f32[3, 4, 5]` (a scalar: `f32[]`).
  [[nodiscard]] std::string describe(ValueId value) const;
};

// Reads a serialized ModelProto. An initializer whose data is in an
// external file is refused: bytes in memory have no folder to find it in.
[[nodiscard]] std::expected<Imported, ImportError> import_model(std::span<const std::byte> bytes,
                                                                const ImportOptions& options = {});
// Reads the model file at `path`, which it maps into memory; a file that
// cannot be read (missing, not a regular file, larger than 2 GiB) is
// unreadable. Initializers whose data is external (data_location EXTERNAL:
// a location, an offset and a length) are read from the files they name,
// which must be regular files in the model's folder or below it: an
// absolute location, one that leaves the folder through `..` or a symbolic
// link, a FIFO, a device, or a range past the file's end is unreadable,
// naming the initializer and why, and nothing outside the folder is
// opened. Each such file is mapped too, and the weights view it.
[[nodiscard]] std::expected<Imported, ImportError> import_model_file(
    const std::filesystem::path& path, const ImportOptions& options = {});

// The largest file the importer reads: 2 GiB - 1 bytes, the most a
// serialized protobuf message may hold.
inline constexpr std::uint64_t max_file_bytes = (std::uint64_t{1} << 31) - 1;

// The bytes of the file at `path`, checked before anything is read: a
// path that is not a regular file (a FIFO, a device, a folder) or a file
// of more than `limit` bytes is unreadable, as is one that grows past
// `limit` while it is read (no more than limit + 1 bytes are ever read).
// Opening does not wait for a FIFO's writer.
[[nodiscard]] std::expected<std::string, ImportError> read_regular_file(
    const std::filesystem::path& path, std::uint64_t limit = max_file_bytes);

// The values of a model's inputs as ONNX's test data lays them out:
// folder/input_K.pb (a serialized TensorProto) is the value of the K-th
// input that input_names gives for `model`. The folder must exist and
// hold input_0.pb up to its last input_K.pb without a gap, each a regular
// file that holds a tensor, and no more of them than the model has
// inputs; anything else is unreadable. An input that is not a tensor gets
// no value (its import refuses it).
[[nodiscard]] std::expected<std::map<std::string, TensorValue, std::less<>>, ImportError>
read_input_values(const std::filesystem::path& folder, std::span<const std::byte> model);
// read_input_values for the model file at `model`, which it maps as
// import_model_file does.
[[nodiscard]] std::expected<std::map<std::string, TensorValue, std::less<>>, ImportError>
read_input_values_file(const std::filesystem::path& folder, const std::filesystem::path& model);

// The names of the model's graph inputs that are fed by the caller (not
// initializers), in the model's order: position K is the input that ONNX's
// test data stores as input_K.pb. An input that is not a tensor (a
// sequence, an optional) has an empty name here.
[[nodiscard]] std::expected<std::vector<std::string>, ImportError> input_names(
    std::span<const std::byte> bytes);
[[nodiscard]] std::expected<std::vector<std::string>, ImportError> input_names_file(
    const std::filesystem::path& path);

// A dimension of a caller-fed tensor input that the model leaves open: a
// dim_param, or neither a value nor a name.
struct OpenDimension {
  std::string input;  // the graph input's name
  std::size_t axis = 0;
  std::string name;  // the dim_param; empty for a dimension without one
  friend bool operator==(const OpenDimension&, const OpenDimension&) = default;
};

// The open dimensions of the model's caller-fed tensor inputs, in the
// model's order. A key of ImportOptions::dims that is neither the name nor
// INPUT:AXIS of one of them names nothing the import reads.
[[nodiscard]] std::expected<std::vector<OpenDimension>, ImportError> open_dimensions(
    std::span<const std::byte> bytes);
[[nodiscard]] std::expected<std::vector<OpenDimension>, ImportError> open_dimensions_file(
    const std::filesystem::path& path);

// Reads a serialized TensorProto, as ONNX's test data stores inputs and
// outputs (input_0.pb, ...). A tensor of a type the graph lacks is
// refused; bytes that are not a tensor are unreadable.
[[nodiscard]] std::expected<TensorValue, ImportError> read_tensor(std::span<const std::byte> bytes);

// `f32[3, 4, 5]`, `i64[]`.
[[nodiscard]] std::string describe(ElementType type, const TensorShape& shape);

}  // namespace graph::onnx

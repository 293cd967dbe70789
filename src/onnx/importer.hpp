#pragma once

// The importer's working state and what the operator handlers share: the
// ONNX values read so far, the graph under construction, and the helpers a
// handler uses to read its node's attributes and operands, to compute on
// the host, and to append to the graph.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/building/compute_graph.hpp"
#include "graph/op/constant.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"
#include "onnx.pb.h"
#include "onnx/import.hpp"
#include "onnx/model_wire.hpp"
#include "onnx/page_memory.hpp"
#include "onnx/value_table.hpp"

namespace graph::onnx::detail {

// Host tensors larger than this are not computed here: their values stay
// unknown, which refuses whatever needed them, rather than spend unbounded
// time and memory on a hostile model.
inline constexpr std::uint64_t max_host_elements = std::uint64_t{1} << 20;
// Float tensors are kept on the host only when this short: a list of
// scales, one per axis, not a weight.
inline constexpr std::uint64_t max_host_floats = 64;

struct Derivation;

// An ONNX value as the importer knows it.
struct Value {
  ElementType type = ElementType::F32;
  TensorShape shape;
  // The graph value that holds it, once there is one.
  std::optional<ValueId> id;
  // Its elements, when they are integers (or bools) known on the host.
  std::optional<std::vector<std::int64_t>> integers;
  // For a floating-point value known on the host, the number every element
  // holds (a scalar initializer or Constant, a ConstantOfShape fill).
  std::optional<double> splat;
  // For an f32 or f64 value known on the host of at most max_host_floats
  // elements (Resize's scales), its elements.
  std::optional<std::vector<double>> floats = std::nullopt;
  // When the value is an initializer of the model, unchanged (the
  // initializer itself, or what an Identity passed on): its position in
  // Importer::initializers. All of them enter the graph as one value.
  std::optional<std::uint32_t> initializer = std::nullopt;
  // When the value was computed here from one the graph can hold (a known
  // slice of an integer initializer, say): how, so that it enters the graph
  // as that operation rather than as a parameter of its own.
  std::shared_ptr<const Derivation> derived = nullptr;
};

// A value computed here as a view or slice of `base`: a view to the
// derived value's shape when `starts` is empty, else a slice of each axis.
struct Derivation {
  Value base;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> stops;
  std::vector<std::uint32_t> steps;
};

// The derivation of a view or slice of `base`, or null when `base` has
// nothing the graph can hold (a value only computed here, from shapes).
[[nodiscard]] std::shared_ptr<const Derivation> derive(const Value& base,
                                                       std::span<const std::uint32_t> starts = {},
                                                       std::span<const std::uint32_t> stops = {},
                                                       std::span<const std::uint32_t> steps = {});

// An initializer of the model and where its bytes are.
struct Initializer {
  std::string_view name;
  const ::onnx::TensorProto* meta = nullptr;
  ElementType type = ElementType::F32;
  TensorShape shape;
  // Its bytes as a view into a mapped file (or the bytes given), when the
  // file holds them as they are (raw data, in the model or external);
  // absent when they are in ONNX's typed fields.
  std::optional<std::span<const std::byte>> raw;
  // The external data file that holds them (empty: the model's own), and
  // their offset there.
  std::filesystem::path file;
  std::uint64_t offset = 0;
  // The graph value it has become, once it has.
  std::optional<ValueId> id;
};

// Why a node could not be imported; the driver adds the node's description.
struct Failure {
  ImportError::Kind kind = ImportError::Kind::Refused;
  std::string message;
};

template <class T = void>
using Outcome = std::expected<T, Failure>;

[[nodiscard]] inline std::unexpected<Failure> refuse(std::string message) {
  return std::unexpected(Failure{ImportError::Kind::Refused, std::move(message)});
}
[[nodiscard]] inline std::unexpected<Failure> unreadable(std::string message) {
  return std::unexpected(Failure{ImportError::Kind::Unreadable, std::move(message)});
}
// The failure of an outcome that holds none, passed on as the caller's own.
template <class T>
[[nodiscard]] std::unexpected<Failure> failed(const Outcome<T>& outcome) {
  return std::unexpected(outcome.error());
}

// ONNX's element type number as ours; absent for a type we lack (string,
// complex, ...).
[[nodiscard]] std::optional<ElementType> element_type_of(std::int32_t onnx_type) noexcept;
// The name ONNX gives its element type number, for messages ("string",
// "complex64"); a number ONNX has no type for as itself ("99").
[[nodiscard]] std::string onnx_type_name(std::int32_t onnx_type);

// A TensorProto's type, shape and (for integer types, when not larger than
// max_host_elements) its values. A tensor whose data is in an external
// file gives its type and shape alone.
[[nodiscard]] Outcome<Value> read_tensor_proto(const ::onnx::TensorProto& tensor);
// The same, its raw data given apart (`raw`, instead of the proto's own);
// without it, the data is in the proto's typed fields.
[[nodiscard]] Outcome<Value> read_tensor_data(const ::onnx::TensorProto& tensor,
                                              std::optional<std::span<const std::byte>> raw);
// The elements that `tensor`'s typed fields (float_data, int32_data, ...)
// hold, as the little-endian bytes of `type` that raw data would hold.
[[nodiscard]] std::vector<std::byte> typed_bytes(const ::onnx::TensorProto& tensor,
                                                 ElementType type);

// ONNX dimensions as extents: each must lie in 0 .. 2^32 - 1.
[[nodiscard]] Outcome<TensorShape> extents_of(std::span<const std::int64_t> dims,
                                              std::string_view what);

// Elements of `shape`, or absent when they exceed 64 bits.
[[nodiscard]] std::optional<std::uint64_t> element_count(const TensorShape& shape) noexcept;

// Wraps `value` into what `type` holds (two's complement for integers, 0 or
// 1 for bool).
[[nodiscard]] std::int64_t wrap_to(ElementType type, std::int64_t value) noexcept;
// Whether host integer `a` is below `b` as elements of `type`. A u64 is
// held as its bit pattern (2^63 and above read as negative) and compares
// unsigned; every other type's elements fit an int64 and compare signed.
[[nodiscard]] bool host_less(ElementType type, std::int64_t a, std::int64_t b) noexcept;

class Importer;

// One node being imported: its operands, attributes and results.
class Node {
 public:
  // A node's operands, held inline for the usual few.
  using Operands = SmallVector<Value*, 6>;

  // The node whose names are `names` and whose attributes `proto` holds
  // (its other fields are read apart, into `names`).
  // `output_hashes` are the table's hashes of the names of its results.
  Node(Importer& importer, const NodeNames& names, const ::onnx::NodeProto& proto, Operands inputs,
       std::span<const std::uint64_t> output_hashes) noexcept
      : importer_(importer),
        names_(names),
        proto_(proto),
        inputs_(std::move(inputs)),
        output_hashes_(output_hashes) {}

  // The node's attributes (the names are in names()).
  [[nodiscard]] const ::onnx::NodeProto& proto() const noexcept { return proto_; }
  [[nodiscard]] const NodeNames& names() const noexcept { return names_; }
  [[nodiscard]] std::string_view op_type() const noexcept { return names_.op_type; }
  [[nodiscard]] std::int64_t opset() const noexcept;

  // Operand `index`, or null when the node omits it (absent or empty name).
  [[nodiscard]] const Value* input(std::size_t index) const noexcept {
    return index < inputs_.size() ? inputs_[index] : nullptr;
  }
  [[nodiscard]] std::size_t input_count() const noexcept { return inputs_.size(); }
  // Operand `index`, refusing the node when it is absent.
  [[nodiscard]] Outcome<const Value*> required(std::size_t index) const;
  // Whether result `index` is asked for (named).
  [[nodiscard]] bool wants_output(std::size_t index) const noexcept {
    return index < names_.outputs.size() && !names_.outputs[index].empty();
  }
  [[nodiscard]] std::size_t output_count() const noexcept { return names_.outputs.size(); }
  // Whether result `index` has been defined.
  [[nodiscard]] bool defined(std::size_t index) const noexcept {
    return index < defined_.size() && defined_[index];
  }

  // Attributes; a wrongly typed attribute is unreadable.
  [[nodiscard]] const ::onnx::AttributeProto* attribute(std::string_view name) const noexcept;
  [[nodiscard]] Outcome<std::int64_t> int_attribute(std::string_view name,
                                                    std::int64_t fallback) const;
  [[nodiscard]] Outcome<float> float_attribute(std::string_view name, float fallback) const;
  [[nodiscard]] Outcome<std::string> string_attribute(std::string_view name,
                                                      std::string_view fallback) const;
  [[nodiscard]] Outcome<std::optional<std::vector<std::int64_t>>> ints_attribute(
      std::string_view name) const;

  // The known integer elements of operand `index`; refused as a
  // data-dependent shape when they are not known here.
  [[nodiscard]] Outcome<std::span<const std::int64_t>> known_integers(std::size_t index,
                                                                      std::string_view role) const;
  // Axes from an attribute or, failing that, operand `index` (whichever
  // the node's opset uses); absent when neither is given.
  [[nodiscard]] Outcome<std::optional<std::vector<std::int64_t>>> axes_from(
      std::string_view attribute_name, std::size_t index) const;

  // `axis` (negative counts from the end) as an axis below `rank`.
  [[nodiscard]] Outcome<std::uint32_t> axis(std::int64_t axis, std::uint64_t rank) const;
  // The "axis" attribute (`fallback` when absent) as an axis below `rank`.
  [[nodiscard]] Outcome<std::uint32_t> axis_attribute(std::int64_t fallback,
                                                      std::uint64_t rank) const;
  // Several axes, normalised, distinct.
  [[nodiscard]] Outcome<std::vector<std::uint32_t>> axes(std::span<const std::int64_t> axes,
                                                         std::uint64_t rank) const;

  // The graph value of operand `index`, adding it to the graph as a
  // parameter when it is known only here.
  [[nodiscard]] Outcome<ValueId> operand(std::size_t index);
  [[nodiscard]] Outcome<ValueId> operand(const Value& value);
  // A graph value of `type` and `shape` whose every element is `number`
  // (a constant when rank 0, else a fill).
  [[nodiscard]] Outcome<ValueId> literal(op::Number number, ElementType type,
                                         const TensorShape& shape = {});

  // A graph append's result; a refusal of the graph refuses the node with
  // the graph's message.
  [[nodiscard]] Outcome<ValueId> append(Result<ValueId> appended);
  // Sets result `index` to `value` (a graph value or a host value).
  [[nodiscard]] Outcome<> define(std::size_t index, Value value);
  // Sets result `index` to graph value `id`, of the type the graph gives it.
  [[nodiscard]] Outcome<> define_graph(std::size_t index, ValueId id);

  // Takes `elements` about to be computed here from the import's budget
  // (ImportOptions::max_folded_elements), or refuses.
  [[nodiscard]] Outcome<> spend_folded(std::uint64_t elements);

  [[nodiscard]] ComputeGraph& graph() noexcept;
  [[nodiscard]] const TensorShape& shape_of(ValueId id) const;
  [[nodiscard]] ElementType type_of(ValueId id) const;

 private:
  Importer& importer_;
  const NodeNames& names_;
  const ::onnx::NodeProto& proto_;
  // The operands' entries in the importer's table (null where omitted),
  // which operand() may give a graph value.
  Operands inputs_;
  std::span<const std::uint64_t> output_hashes_;
  // Which results define() has set.
  SmallVector<bool, 4> defined_;
};

// Refuses `type` unless it is a float type, naming the node's operator:
// "<op> takes floats, not <type>".
[[nodiscard]] Outcome<> require_float(const Node& node, ElementType type);

// What a handler does with a node: define its results, or fail.
using Handler = Outcome<> (*)(Node&);

// The handler for `op_type` of the default domain; null for an operator
// without an equivalent.
[[nodiscard]] Handler handler_for(std::string_view op_type) noexcept;

class Importer {
 public:
  // An importer of a model of `opset` (the default operator set's
  // version) and about `expected` values, within the budgets of `options`.
  Importer(std::int64_t opset, const ImportOptions& options, std::size_t expected)
      : value_memory(expected * value_bytes, &pages),
        opset_(opset),
        max_operations_(options.max_operations),
        folded_left_(options.max_folded_elements),
        max_folded_(options.max_folded_elements),
        extents_left_(options.max_extents),
        max_extents_(options.max_extents) {
    values.reserve(expected);
  }

  // Refuses once the graph holds more operations than the model may make
  // it append (ImportOptions::max_operations).
  [[nodiscard]] Outcome<> check_operations() const;
  // Takes `elements` computed while reading from what the model may have
  // computed (ImportOptions::max_folded_elements), or refuses when they
  // exceed what is left of it.
  [[nodiscard]] Outcome<> spend_folded(std::uint64_t elements);
  // Takes `extents` axes of a shape recorded from what the model may
  // record (ImportOptions::max_extents), or refuses.
  [[nodiscard]] Outcome<> spend_extents(std::uint64_t extents);

  // The graph value of `value`, named `name` in the model, adding it when
  // it is known only here: a scalar or a fill becomes a constant, a
  // counting vector an iota, an initializer a parameter named after it
  // (one for all its uses), a value derived from another the view or slice
  // of that one, and anything else a parameter named `name`.
  [[nodiscard]] Outcome<ValueId> enter(std::string_view name, Value& value);

  [[nodiscard]] std::int64_t opset() const noexcept { return opset_; }
  // handler_for(op_type), looked up once per operator of the model.
  [[nodiscard]] Handler handler(std::string_view op_type) {
    const auto [entry, added] = handlers_.try_emplace(op_type, nullptr);
    if (added) {
      entry->second = handler_for(op_type);
    }
    return entry->second;
  }
  ComputeGraph graph;
  // The ONNX values by name. The names are views of the model's own bytes
  // or strings, which outlive the import: no name is copied. The values
  // come from one growing buffer, freed at once with the importer.
  // The pages the value tables are drawn from; declared before them, it
  // outlives them.
  PageMemory pages;
  std::pmr::monotonic_buffer_resource value_memory;
  ValueTable<Value> values{&value_memory, &pages};
  // The model's initializers, in the file's order.
  std::vector<Initializer> initializers;
  // The parameters made from initializers, in the graph's order: the
  // parameter's value and the initializer's position.
  std::vector<std::pair<ValueId, std::uint32_t>> parameters;

 private:
  // What the table takes per value, about.
  static constexpr std::size_t value_bytes = sizeof(Value) + 32;
  // The view or slice that `derivation` makes, of `shape`.
  [[nodiscard]] Outcome<ValueId> enter_derived(std::string_view name, const Derivation& derivation,
                                               const TensorShape& shape);
  std::int64_t opset_;
  std::uint64_t max_operations_;
  std::uint64_t folded_left_;
  std::uint64_t max_folded_;
  std::uint64_t extents_left_;
  std::uint64_t max_extents_;
  std::pmr::unordered_map<std::string_view, Handler> handlers_{&value_memory};
};

// Host computations shared by the handlers.

// `values` of `from` broadcast to `to`, which must be a broadcast of it.
[[nodiscard]] std::vector<std::int64_t> broadcast_values(std::span<const std::int64_t> values,
                                                         const TensorShape& from,
                                                         const TensorShape& to);
// Whether `shape` is small enough to compute on the host.
[[nodiscard]] bool host_sized(const TensorShape& shape) noexcept;

}  // namespace graph::onnx::detail

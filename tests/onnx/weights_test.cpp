// The weights of an imported model: each parameter is an initializer of the
// file, once, whatever reads it (Identity, a known slice or reshape of it),
// and its bytes are a view of the file's.

#include <doctest/doctest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/analysis/summary.hpp"
#include "graph/text/text_form.hpp"
#include "onnx.pb.h"
#include "onnx/import.hpp"
#include "onnx/onnx_model.hpp"

namespace {

using onnx_test::Model;

// A raw-data initializer of `type` and `dims` holding `bytes`.
template <class T>
onnx::TensorProto raw_tensor(const std::string& name, int type, std::vector<std::int64_t> dims,
                             const std::vector<T>& elements) {
  // Nothing here compares `type` and `dims` with T, so the caller keeps them in step: FLOAT goes
  // with float, BOOL with std::uint8_t, and the product of the dims equals the number of elements.
  onnx::TensorProto tensor;
  tensor.set_name(name);
  tensor.set_data_type(type);
  for (const auto dim : dims) {
    tensor.add_dims(dim);
  }
  // The elements are copied as they lie in memory, while ONNX defines raw_data as little-endian,
  // so these bytes mean the same numbers on a little-endian host only.
  std::string bytes(elements.size() * sizeof(T), '\0');
  std::memcpy(bytes.data(), elements.data(), bytes.size());
  tensor.set_raw_data(bytes);
  return tensor;
}

// Elements rise by one from `from`: counting(3) gives 0.5, 1.5, 2.5. As they all differ at these
// sizes, a view that starts at the wrong element does not compare equal.
std::vector<float> counting(std::size_t count, float from = 0.5F) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = from + static_cast<float>(i);
  }
  return out;
}

// A model written to a file of its own, which the test removes.
class ModelFile {
 public:
  // The folder takes its name from this object's address, which keeps two ModelFiles alive in one
  // process apart. The temporary stream closes at the end of its statement, so the whole model is
  // on disk before a test imports it.
  explicit ModelFile(const Model& model, std::string_view name = "model.onnx")
      : folder_(std::filesystem::temp_directory_path() /
                ("shapegraph-weights-" + std::to_string(std::bit_cast<std::uintptr_t>(this)))),
        bytes_(model.bytes()) {
    std::filesystem::create_directories(folder_);
    path_ = folder_ / name;
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  // A copy would hold the same folder and its destructor would remove it under the first object.
  // Declaring these also leaves the class without implicit moves.
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;
  ~ModelFile() {
    // The overload that takes an error code reports a failure there instead of throwing, since an
    // exception that leaves a destructor ends the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  [[nodiscard]] const std::string& bytes() const noexcept { return bytes_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::string bytes_;
};

// Names come in the order of the graph's inputs, which is the order a test lists its expected
// parameters in. Inputs of another kind, such as the model's x, are left out.
std::vector<std::string> parameter_names(const graph::onnx::Imported& imported) {
  std::vector<std::string> names;
  for (const auto& input : imported.graph.inputs()) {
    if (input.kind == graph::GraphInputKind::Parameter) {
      names.emplace_back(input.name);
    }
  }
  return names;
}

// A view of the same storage, not a copy, so it lasts only as long as the bytes do. It lets byte
// spans be compared by content with == and cut with substr.
std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TEST_CASE("ONNX weights: every parameter is an initializer of the file, once") {
  const auto weight = raw_tensor("w", onnx::TensorProto::FLOAT, {3, 4}, counting(12));
  // `parameters` lists the expected names in the order of the graph's inputs, and is compared
  // whole: an extra, missing or repeated parameter fails the case.
  struct Case {
    std::string_view name;
    Model model;
    std::vector<std::string> parameters;
    std::string_view holds;  // a line the text form must hold
  };
  // The expected lines show that a slice or reshape of an initializer stays an operation on the
  // whole parameter. In the second case w is [3, 4] and rows 1 up to 3 are cut, so the slice gives
  // f32[2, 4] while the parameter keeps its 12 elements. The integer initializers for starts,
  // ends, axes and shapes appear in no expected list.
  const std::vector<Case> cases = {
      {"a weight read directly and through two Identity nodes",
       Model()
           .input("x", {5, 3})
           .tensor(weight)
           .node("Identity", {"w"}, {"w1"})
           .node("Identity", {"w1"}, {"w2"})
           .node("MatMul", {"x", "w"}, {"a"})
           .node("MatMul", {"x", "w2"}, {"b"})
           .node("Add", {"a", "b"}, {"y"})
           .output("y"),
       {"w"},
       "%2 = gemm \"MatMul3\" %0, %1"},
      {"a known slice of a float weight",
       Model()
           .input("x", {2, 4})
           .tensor(weight)
           .ints("starts", {1})
           .ints("ends", {3})
           .ints("axes", {0})
           .node("Slice", {"w", "starts", "ends", "axes"}, {"cut"})
           .node("Add", {"x", "cut"}, {"y"})
           .output("y"),
       {"w"},
       "%2 = slice \"Slice1\" %1 {axis: 0, start: 1, stop: 3, step: 1} : f32[2, 4]"},
      {"a slice of a bool initializer, whose elements are known",
       Model()
           .input("x", {2, 2})
           .tensor(raw_tensor("mask", onnx::TensorProto::BOOL, {3, 3},
                              std::vector<std::uint8_t>{1, 0, 0, 1, 1, 0, 1, 1, 1}))
           .ints("starts", {0, 0})
           .ints("ends", {2, 2})
           .node("Slice", {"mask", "starts", "ends"}, {"cut"})
           .node("Where", {"cut", "x", "x"}, {"y"})
           .output("y"),
       {"mask"},
       "%3 = slice \"Where2:1\" %2 {axis: 1, start: 0, stop: 2, step: 1} : bool[2, 2]"},
      {"a reshape of integer indices, then an unsqueeze",
       Model()
           .input("x", {5, 3})
           .ints("idx", {4, 0, 2, 1}, {2, 2})
           .ints("flat", {4})
           .ints("axes", {0})
           .node("Reshape", {"idx", "flat"}, {"i"})
           .node("Unsqueeze", {"i", "axes"}, {"j"})
           .node("Gather", {"x", "j"}, {"y"})
           .output("y"),
       {"idx"},
       "%3 = view \"Gather3:1\" %2 {shape: [1, 4]} : i64[1, 4]"},
      {"a weight split in two, and a weight reshaped",
       Model()
           .input("x", {3, 2})
           .tensor(weight)
           .ints("sizes", {2, 2})
           .ints("shape", {2, 6})
           .node("Split", {"w", "sizes"}, {"left", "right"}, {{"axis", std::int64_t{1}}})
           .node("Add", {"x", "left"}, {"a"})
           .node("Add", {"a", "right"}, {"b"})
           .node("Reshape", {"w", "shape"}, {"flat"})
           .output("b")
           .output("flat"),
       {"w"},
       "= split \"Split1\" %1"},
      {"initializers that give shapes, or that nothing reads, are no parameters",
       Model()
           .input("x", {2, 6})
           .tensor(raw_tensor("unused", onnx::TensorProto::FLOAT, {2}, counting(2)))
           .ints("shape", {3, 4})
           .node("Reshape", {"x", "shape"}, {"y"})
           .output("y"),
       {},
       "%1 = view \"Reshape1\" %0 {shape: [3, 4]}"},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    // Declared before the import result, so it is destroyed after it: the folder is removed once
    // the result and its views of the file are gone.
    const ModelFile file(entry.model);
    auto imported = graph::onnx::import_model_file(file.path());
    // REQUIRE ends the test case on failure, where CHECK would go on: the lines below dereference
    // the result, which holds no model after an error.
    REQUIRE_MESSAGE(imported, imported.error().message);
    const std::string text = graph::to_text(imported->graph);
    CAPTURE(text);
    CHECK(parameter_names(*imported) == entry.parameters);
    CHECK(text.find(entry.holds) != std::string::npos);
    // One weight per parameter, holding the parameter's elements.
    REQUIRE(imported->weights.size() == entry.parameters.size());
    // Sums over the weights, so w's 12 elements count once even where two MatMul nodes read it,
    // and the sum stays 0 for the case without parameters.
    std::uint64_t elements = 0;
    for (std::size_t i = 0; i < imported->weights.size(); ++i) {
      const auto& w = imported->weights[i];
      // Weights stand in the order of the graph's parameters, so one index serves both lists.
      CHECK(w.name == entry.parameters[i]);
      CHECK(imported->graph.value_shape(w.value)->dimensions == w.shape.dimensions);
      // The size follows from shape and type: w has 12 elements of 32 bits, thus 12 * 32 / 8 = 48
      // bytes. It is the whole initializer's size, not that of the slice read from it.
      CHECK(w.bytes.size() == w.shape.elements() * graph::bits(w.type) / 8);
      // Comparing addresses shows that both lookups, by name and by graph value, lead to the entry
      // in `weights` itself and not to a copy.
      CHECK(imported->weight(w.name) == &w);
      CHECK(imported->weight(w.value) == &w);
      elements += w.shape.elements();
    }
    CHECK(graph::summary(imported->graph).parameter_count == elements);
  }
}

TEST_CASE("ONNX weights: the bytes are the file's, where the file keeps them") {
  // The three initializers take different ways into the file: w as raw data, k and idx through the
  // model builder's floats and ints, which the checks below expect as typed fields.
  const std::vector<float> w = counting(12);
  const Model model = Model()
                          .input("x", {5, 3})
                          .tensor(raw_tensor("w", onnx::TensorProto::FLOAT, {3, 4}, w))
                          .floats("k", {0.25F, -1.5F, 2.0F, 8.0F}, {4})
                          .ints("idx", {2, 0})
                          .node("MatMul", {"x", "w"}, {"a"})
                          .node("Add", {"a", "k"}, {"b"})
                          .node("Gather", {"b", "idx"}, {"y"})
                          .output("y");
  const ModelFile file(model);
  auto imported = graph::onnx::import_model_file(file.path());
  REQUIRE_MESSAGE(imported, imported.error().message);

  // Raw data: a view into the mapped file at the offset the location gives.
  const auto* raw = imported->weight("w");
  REQUIRE(raw != nullptr);
  REQUIRE(raw->location);
  CHECK(raw->location->file == file.path());
  CHECK(raw->location->length == w.size() * sizeof(float));
  // Compares the view with the serialized model at the reported offset; the length checked above
  // is 12 * 4 = 48 bytes.
  CHECK(as_text(raw->bytes) ==
        std::string_view(file.bytes()).substr(raw->location->offset, raw->location->length));
  CHECK(std::memcmp(raw->bytes.data(), w.data(), raw->bytes.size()) == 0);

  // Typed fields: decoded, with no location in the file.
  const auto* typed = imported->weight("k");
  REQUIRE(typed != nullptr);
  CHECK_FALSE(typed->location);
  const std::vector<float> k{0.25F, -1.5F, 2.0F, 8.0F};
  // The size has to hold before the memcmp, which reads that many bytes from k as well; a longer
  // view would run past the vector's end.
  REQUIRE(typed->bytes.size() == k.size() * sizeof(float));
  CHECK(std::memcmp(typed->bytes.data(), k.data(), typed->bytes.size()) == 0);
  const auto* indices = imported->weight("idx");
  REQUIRE(indices != nullptr);
  const std::vector<std::int64_t> idx{2, 0};
  REQUIRE(indices->bytes.size() == idx.size() * sizeof(std::int64_t));
  CHECK(std::memcmp(indices->bytes.data(), idx.data(), indices->bytes.size()) == 0);
  // The lookup answers null for names that are no weight: x is an input of the model and a is a
  // node's result.
  CHECK(imported->weight("x") == nullptr);
  CHECK(imported->weight("a") == nullptr);

  // Moves and copies keep the views valid: the mapping is the Imported's.
  const std::string expected(as_text(raw->bytes));
  // The expected bytes were copied into a string first, because `raw` points into the object that
  // is moved from here and destroyed below.
  auto moved = std::make_unique<graph::onnx::Imported>(std::move(*imported));
  imported = graph::onnx::Imported{};  // drops what was moved from
  graph::onnx::Imported copy = *moved;
  // Destroys the second owner, so `copy` alone is left to keep the mapping alive. `raw`, `typed`
  // and `indices` must not be used from here on.
  moved.reset();
  CHECK(as_text(copy.weight("w")->bytes) == expected);
  CHECK(copy.weight("k")->bytes.size() == k.size() * sizeof(float));

  // From memory, the views are into the bytes given, the offsets too.
  const std::string bytes = model.bytes();
  // The span borrows from `bytes`, which is declared first and so outlives the result whose views
  // point into it.
  auto in_memory = graph::onnx::import_model(std::as_bytes(std::span(bytes)));
  REQUIRE(in_memory);
  const auto* given = in_memory->weight("w");
  REQUIRE(given != nullptr);
  REQUIRE(given->location);
  CHECK(given->location->file.empty());
  // The addresses are compared, not the contents: equal bytes in a separate buffer would fail. The
  // offset counts from the start of the span given.
  CHECK(reinterpret_cast<const char*>(given->bytes.data()) ==
        bytes.data() + given->location->offset);
}

TEST_CASE("ONNX weights: data in a file beside the model is a view of that file") {
  const std::vector<float> w = counting(6);
  onnx::TensorProto tensor;
  tensor.set_name("w");
  tensor.set_data_type(onnx::TensorProto::FLOAT);
  tensor.add_dims(2);
  tensor.add_dims(3);
  tensor.set_data_location(onnx::TensorProto::EXTERNAL);
  // ONNX describes external data as pairs of strings, so the offset is text too. No length entry
  // is set; the 24 expected below is what 2 * 3 floats of 4 bytes take.
  for (const auto& [key, value] : {std::pair{"location", "w.bin"}, {"offset", "4"}}) {
    auto* entry = tensor.add_external_data();
    entry->set_key(key);
    entry->set_value(value);
  }
  const Model model =
      Model().input("x", {2, 3}).tensor(tensor).node("Add", {"x", "w"}, {"y"}).output("y");
  const ModelFile file(model);
  // Four filler bytes come before the elements, so a reader that ignored the offset would return
  // them and fail the comparison.
  std::string data(4, '\x7f');
  data.append(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(float));
  // The data goes into the model's own folder, where the relative location w.bin is looked up, and
  // is removed with it. It must be written before the import.
  std::ofstream(file.path().parent_path() / "w.bin", std::ios::binary) << data;

  auto imported = graph::onnx::import_model_file(file.path());
  REQUIRE_MESSAGE(imported, imported.error().message);
  const auto* weight = imported->weight("w");
  REQUIRE(weight != nullptr);
  REQUIRE(weight->location);
  // Here the location names the data file and not the model, with an offset counted from that
  // file's start.
  CHECK(*weight->location ==
        graph::onnx::WeightLocation{file.path().parent_path() / "w.bin", 4, 24});
  // The data file holds 4 + 24 = 28 bytes, so everything after the filler is the weight.
  CHECK(as_text(weight->bytes) == std::string_view(data).substr(4));

  // Read from memory, the model has no folder to find the file in.
  const std::string bytes = model.bytes();
  auto in_memory = graph::onnx::import_model(std::as_bytes(std::span(bytes)));
  REQUIRE_FALSE(in_memory);
  // The kind is checked as well as the text, as this model is well formed and is refused only for
  // data that cannot be reached.
  CHECK(in_memory.error().kind == graph::onnx::ImportError::Kind::Refused);
  CHECK(in_memory.error().message ==
        "initializer 'w': its data is in the external file 'w.bin', which a model read from "
        "memory cannot reach: import the model's file");
}

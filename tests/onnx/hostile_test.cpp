// The importer against hostile and invalid input: models that ask for
// unbounded work, arithmetic at the edges of its types, files that are not
// files, and test data laid out wrongly.

#include <doctest/doctest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "onnx.pb.h"
#include "onnx/import.hpp"
#include "onnx/onnx_model.hpp"

namespace {

using graph::onnx::ImportError;
using graph::onnx::ImportOptions;
using onnx_test::first_output;
using onnx_test::Model;

// 2^63 is the first value whose signed 64-bit reading is negative; high_bit - 1 is the largest
// i64. Operands on either side of it give different results when computed as signed and as
// unsigned.
constexpr std::uint64_t high_bit = std::uint64_t{1} << 63;

// A uint64 initializer of shape [values.size()].
onnx::TensorProto u64_tensor(const std::string& name, std::vector<std::uint64_t> values) {
  // The single dimension is taken from the values, so shape and data agree. The elements go into
  // the typed uint64 field, not into raw bytes.
  onnx::TensorProto tensor;
  tensor.set_name(name);
  tensor.set_data_type(onnx::TensorProto::UINT64);
  tensor.add_dims(static_cast<std::int64_t>(values.size()));
  for (const std::uint64_t value : values) {
    tensor.add_uint64_data(value);
  }
  return tensor;
}

// An int64 tensor of `dims` with no data, as a tensor file's bytes.
std::string tensor_bytes(std::vector<std::int64_t> dims) {
  // The tensor carries no name, as a file on disk needs none; a test that wants it as an
  // initializer parses the bytes back and names it.
  onnx::TensorProto tensor;
  tensor.set_data_type(onnx::TensorProto::INT64);
  for (const std::int64_t dim : dims) {
    tensor.add_dims(dim);
  }
  return tensor.SerializeAsString();
}

// The span borrows the string's storage, so the string must outlive each use of the span. Callers
// keep the bytes in a named local for that reason.
std::span<const std::byte> as_bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// `prefix` and `n`: "c3".
std::string numbered(std::string_view prefix, int n) {
  std::string name(prefix);
  name += std::to_string(n);
  return name;
}

// Defines `name` as `count` int64 sevens, known while reading: a
// ConstantOfShape of an int64 fill.
void known_fill(Model& model, const std::string& name, std::int64_t count) {
  // The fill is attached through the proto to the node just appended, found as the last one, so
  // nothing may add a node between the two steps. Without the `value` attribute, ConstantOfShape
  // would fill with f32 zeros.
  model.ints(name + "_shape", {count}).node("ConstantOfShape", {name + "_shape"}, {name});
  auto* graph = model.proto().mutable_graph();
  auto* value = graph->mutable_node(graph->node_size() - 1)->add_attribute();
  value->set_name("value");
  value->set_type(onnx::AttributeProto::TENSOR);
  value->mutable_t()->set_data_type(onnx::TensorProto::INT64);
  value->mutable_t()->add_dims(1);
  value->mutable_t()->add_int64_data(7);
}

// The import's failure as "refused: ..." or "unreadable: ...", or "imported".
std::string outcome(const Model& model, const ImportOptions& options = {}) {
  // A failure of any kind but Refused reads as "unreadable". The message follows unchanged, so
  // tests can compare the whole text.
  auto imported = model.import(options);
  if (imported) {
    return "imported";
  }
  return (imported.error().kind == ImportError::Kind::Refused ? "refused: " : "unreadable: ") +
         imported.error().message;
}

// A folder of its own under the system's temporary folder, removed with it.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp rewrites the six X characters in place, so the pattern has to be a mutable string
    // and `path_` is set only after the call. If the call fails, REQUIRE throws out of the
    // constructor, and the destructor never runs on an empty path.
    std::string pattern = (std::filesystem::temp_directory_path() / "shapegraph-XXXXXX").string();
    REQUIRE(::mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  // A copy would be a second owner of the same folder, and whichever was destroyed first would
  // delete it under the other.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing a filesystem error out of a
    // destructor, which would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  // Writes `bytes` to the file `name` in the folder; its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, flushed and closed at the end of this statement, so the returned
    // path can be read at once. Writing a name again replaces the earlier content, and binary mode
    // keeps serialized bytes unaltered.
    const auto file = path_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

// The subcases take the three budgets of ImportOptions in turn: folded elements, recorded extents
// and operations. Most of them set a small limit, so that the refusal comes early and the test
// stays cheap.
TEST_CASE("ONNX import: a model that asks for unbounded work is refused within its budget") {
  SUBCASE("copies of one known tensor pass the folding budget") {
    // ConstantOfShape makes 2^20 known elements from a few bytes; each
    // Identity copies them.
    Model model;
    known_fill(model, "c0", std::int64_t{1} << 20);
    for (int copy = 1; copy <= 200; ++copy) {
      model.node("Identity", {numbered("c", copy - 1)}, {numbered("c", copy)});
    }
    model.output("c200");
    // The default budget holds 64 such values (512 MiB): here a budget of
    // three stops the model at the first copy past it, the fourth value.
    ImportOptions tight;
    // c0, c1 and c2 use up 3 * 1048576 = 3145728 elements exactly, which still passes. The next
    // copy, c3, is made by the fourth node, hence 'Identity4' with operand c2.
    tight.max_folded_elements = 3 * (std::uint64_t{1} << 20);
    CHECK(outcome(model, tight) ==
          "refused: node 'Identity4' (Identity) with operands c2: i64[1048576]: it computes "
          "1048576 elements while reading, past what is left of the import's budget of 3145728 "
          "(ImportOptions::max_folded_elements; the command's --max-folded-elements raises it)");
    // Room for one more value moves the refusal on by exactly one node, which shows that the
    // budget is a running total and not a limit on each value.
    tight.max_folded_elements += 1 << 20;
    CHECK(outcome(model, tight).starts_with("refused: node 'Identity5' (Identity)"));
  }
  SUBCASE("a Sum of ten thousand known operands is refused before it is computed") {
    Model model;
    known_fill(model, "k", std::int64_t{1} << 20);
    // The operand is stored once and named ten thousand times, so the model stays small. The
    // charge is operands times elements, 10000 * 1048576 = 10485760000; the result alone has
    // 1048576 elements and would fit the default budget.
    auto* sum = model.proto().mutable_graph()->add_node();
    sum->set_op_type("Sum");
    sum->set_name("many");
    const std::string operand = "k";
    std::string operand_list;
    // The refusal lists every operand, repeated ones included, so the expected text is built
    // alongside the inputs.
    for (int count = 0; count < 10'000; ++count) {
      sum->add_input(operand);
      operand_list += count == 0 ? "k: i64[1048576]" : ", k: i64[1048576]";
    }
    sum->add_output("y");
    model.output("y");
    CHECK(outcome(model) ==
          "refused: node 'many' (Sum) with operands " + operand_list +
              ": it computes 10485760000 elements while reading, past what is left of the "
              "import's budget of 67108864 (ImportOptions::max_folded_elements; the command's "
              "--max-folded-elements raises it)");
  }
  SUBCASE("operations on values of a million axes pass the extents budget") {
    // Range makes a million axes from three numbers; Unsqueeze gives a
    // value that many, and each Relu records another shape of that rank.
    Model model;
    // Range from 1 up to but not including 1000001 gives the axes 1 to 1000000. Unsqueeze adds
    // them to the one axis of `x`, so u0 has 1000001 axes, the first of extent 2 and the others of
    // extent 1. The empty dimension lists make the three bounds scalars.
    model.input("x", {2})
        .ints("start", {1}, {})
        .ints("limit", {1'000'001}, {})
        .ints("delta", {1}, {});
    model.node("Range", {"start", "limit", "delta"}, {"axes"})
        .node("Unsqueeze", {"x", "axes"}, {"u0"});
    for (int layer = 1; layer <= 100; ++layer) {
      model.node("Relu", {numbered("u", layer - 1)}, {numbered("u", layer)});
    }
    model.output("u100");
    ImportOptions options;
    // Which node is refused depends on how many shapes the importer records for each node, so this
    // limit and the node named below have to change together.
    options.max_extents = 4'500'000;
    const std::string refused = outcome(model, options);
    // The middle of the message holds the operand's very long shape, so only its two ends are
    // compared.
    CHECK(refused.starts_with("refused: node 'Relu4' (Relu) with operands u1: f32[2, 1, 1"));
    CHECK(refused.ends_with(
        ": it records shapes of 1000001 axes, past what is left of the import's budget of 4500000 "
        "(ImportOptions::max_extents; the command's --max-extents raises it)"));
  }
  SUBCASE("recurrent layers unrolled past the operations budget") {
    // Each LSTM of 4096 steps unrolls into some hundred thousand
    // operations: a stack of them passes any budget given.
    Model model(11);
    // Opset 11 matters here, as Squeeze takes `axes` as an attribute only before opset 13. The
    // input is 4096 steps of batch 1 and size 1; with a hidden size of 1, both weight tensors are
    // [1, 4, 1], a row for each of the four gates.
    model.input("x", {4096, 1, 1});
    model.floats("w", std::vector<float>(4, 0.5F), {1, 4, 1});
    model.floats("r", std::vector<float>(4, 0.5F), {1, 4, 1});
    std::string previous = "x";
    for (int layer = 0; layer < 43; ++layer) {
      const std::string y = numbered("y", layer);
      const std::string x = numbered("x", layer + 1);
      model.node("LSTM", {previous, "w", "r"}, {y}, {{"hidden_size", std::int64_t{1}}});
      // LSTM's output is [steps, directions, batch, hidden], here [4096, 1, 1, 1]. Dropping axis 1
      // gives [4096, 1, 1], the shape that the next layer takes as its input.
      model.node("Squeeze", {y}, {x}, {{"axes", std::vector<std::int64_t>{1}}});
      previous = x;
    }
    model.output(previous);
    ImportOptions options;
    // A single layer already needs more than 50000 operations, so the first node is the one
    // refused and the layers after it are never reached.
    options.max_operations = 50'000;
    const std::string refused = outcome(model, options);
    CHECK(refused.starts_with("refused: node 'LSTM1' (LSTM"));
    CHECK(
        refused.find("past the import's budget of 50000 operations (ImportOptions::max_operations; "
                     "the command's --max-operations raises it)") != std::string::npos);
    // One layer fits the default budget.
    Model one;
    one.input("x", {4096, 1, 1});
    one.floats("w", std::vector<float>(4, 0.5F), {1, 4, 1});
    one.floats("r", std::vector<float>(4, 0.5F), {1, 4, 1});
    one.node("LSTM", {"x", "w", "r"}, {"y"}, {{"hidden_size", std::int64_t{1}}}).output("y");
    CHECK(first_output(one) == "f32[4096, 1, 1, 1]");
  }
}

// No clock is read here: a quadratic check would show only as a run of minutes, with some 5 *
// 10^11 pairs to compare for a million axes.
TEST_CASE("ONNX import: long axis lists are checked in time linear in their length") {
  // A million axes: a check that compares each axis with every other one
  // takes minutes here.
  constexpr std::int64_t rank = 1'000'000;
  std::vector<std::int64_t> reversed(rank);
  for (std::int64_t axis = 0; axis < rank; ++axis) {
    // The first entry is 999999 and the last is 0, so each axis occurs exactly once and the list
    // is a valid permutation.
    reversed[static_cast<std::size_t>(axis)] = rank - 1 - axis;
  }
  Model transpose;
  // The input is declared through the proto, one dimension at a time. Each extent is 1, so the
  // tensor has a single element however many axes it has.
  auto* x = transpose.proto().mutable_graph()->add_input();
  x->set_name("x");
  x->mutable_type()->mutable_tensor_type()->set_elem_type(onnx::TensorProto::FLOAT);
  auto* shape = x->mutable_type()->mutable_tensor_type()->mutable_shape();
  for (std::int64_t axis = 0; axis < rank; ++axis) {
    shape->add_dim()->set_dim_value(1);
  }
  transpose.node("Transpose", {"x"}, {"y"}, {{"perm", reversed}}).output("y");
  auto permuted = transpose.import();
  REQUIRE(permuted);
  // With every extent 1, the permutation leaves no trace in the shape, so the rank is what can be
  // checked.
  CHECK(permuted->graph.value_shape(permuted->outputs.at(0).value)->rank() == rank);

  Model unsqueeze;
  unsqueeze.input("x", {2});
  std::vector<std::int64_t> axes(rank);
  for (std::int64_t axis = 0; axis < rank; ++axis) {
    // The new axes are 1 to 1000000, positions in the result, whose rank is 1000001. Position 0 is
    // left for the extent 2 of `x`, as the checks on extents[0] and extents[rank] confirm.
    axes[static_cast<std::size_t>(axis)] = axis + 1;
  }
  unsqueeze.ints("axes", axes).node("Unsqueeze", {"x", "axes"}, {"y"}).output("y");
  auto inserted = unsqueeze.import();
  REQUIRE(inserted);
  const auto& extents = inserted->graph.value_shape(inserted->outputs.at(0).value)->dimensions;
  CHECK(extents.size() == rank + 1);
  CHECK(extents[0] == 2);
  CHECK(extents[rank] == 1);
  // A repeated axis is still found, in a list of any length.
  axes.back() = 1;
  // The last entry was 1000000 and now equals the first, 1. The two equal axes stand at opposite
  // ends of the list, so comparing neighbours alone would not find them.
  Model repeated;
  repeated.input("x", {2});
  repeated.ints("axes", axes).node("Unsqueeze", {"x", "axes"}, {"y"}).output("y");
  CHECK(first_output(repeated).find("axis 1 is named twice") != std::string::npos);
}

TEST_CASE("ONNX import: arithmetic at the edges of its types is refused, not undefined") {
  // 2^32 - 1 is the largest extent that 32 bits hold. The product of two such numbers is just
  // under 2^64, past the signed 64-bit range, so the cases below overflow any plain i64
  // arithmetic.
  constexpr std::int64_t huge = std::numeric_limits<std::uint32_t>::max();
  SUBCASE("auto_pad with huge strides, dilations and kernels") {
    Model conv;
    // The dilated kernel spans (2^32 - 2) * (2^32 - 1) + 1 positions, about 1.8 * 10^19, while the
    // largest i64 is about 9.2 * 10^18. The padding that keeps the output at 5 is nearly that
    // large, so it must be checked before it is narrowed.
    conv.input("x", {1, 1, 5}).input("w", {1, 1, huge});
    conv.node("Conv", {"x", "w"}, {"y"},
              {{"auto_pad", std::string("SAME_UPPER")},
               {"dilations", std::vector<std::int64_t>{huge}}})
        .output("y");
    CHECK(first_output(conv).find("the padding auto_pad asks for exceeds 2^32 - 1") !=
          std::string::npos);
    Model transposed;
    // SAME padding makes the result input times stride, (2^32 - 1)^2 here. The importer passes
    // this on, and the refusal comes from the graph's own shape check.
    transposed.input("x", {1, 1, huge}).input("w", {1, 1, 3});
    transposed
        .node(
            "ConvTranspose", {"x", "w"}, {"y"},
            {{"auto_pad", std::string("SAME_LOWER")}, {"strides", std::vector<std::int64_t>{huge}}})
        .output("y");
    CHECK(first_output(transposed)
              .ends_with("the graph refuses it: InvalidShape(\"TransposedConvolution result extent "
                         "exceeds 32 "
                         "bits\")"));
    Model shaped;
    // The length 5 is ordinary, but the unpadded result is (2^32 - 2) * (2^32 - 1) + 3, and no
    // 32-bit padding cuts that down to 5. The message therefore names the output_shape entry.
    shaped.input("x", {1, 1, huge}).input("w", {1, 1, 3});
    shaped
        .node("ConvTranspose", {"x", "w"}, {"y"},
              {{"strides", std::vector<std::int64_t>{huge}},
               {"output_shape", std::vector<std::int64_t>{5}}})
        .output("y");
    CHECK(first_output(shaped).find("output_shape entry 5 is out of range") != std::string::npos);
  }
  SUBCASE("Pad before opset 11 with a fill value no integer holds") {
    // Before opset 11, `pads` and `value` are attributes and `value` is a float whatever the
    // tensor's type. 1e30 is far above the largest i64, and C++ leaves converting such a float to
    // an integer undefined, so the range has to be tested first.
    Model pad(10);
    pad.input("x", {2}, onnx::TensorProto::INT64);
    pad.node("Pad", {"x"}, {"y"}, {{"pads", std::vector<std::int64_t>{1, 1}}, {"value", 1e30F}})
        .output("y");
    CHECK(first_output(pad).find("Pad's value 1e+30 is no i64 element") != std::string::npos);
  }
  SUBCASE("a float Range whose bounds are no f32 numbers") {
    // 1e300 is an f64, cast to f32 while reading: its length is not a number.
    Model range;
    onnx::TensorProto bound;
    bound.set_name("big");
    bound.set_data_type(onnx::TensorProto::DOUBLE);
    bound.add_double_data(1e300);
    range.initializer(bound);
    // The largest f32 is about 3.4 * 10^38, so both casts give infinity, and limit minus start is
    // infinity minus infinity. Such a length must not be converted to an element count.
    range.node("Cast", {"big"}, {"start"}, {{"to", std::int64_t{onnx::TensorProto::FLOAT}}})
        .node("Cast", {"big"}, {"limit"}, {{"to", std::int64_t{onnx::TensorProto::FLOAT}}})
        .floats("delta", {1.0F}, {})
        .node("Range", {"start", "limit", "delta"}, {"y"})
        .output("y");
    CHECK(first_output(range).find("a bound is not a finite f32") != std::string::npos);
  }
  SUBCASE("GatherND whose data the graph refuses to view") {
    // Its data holds more than 2^64 elements: the table view is refused,
    // and with it the node, rather than its positions read from nothing.
    Model gather;
    // The data would hold (2^32 - 1)^3 elements, close to 2^96. Each index row has two entries and
    // so picks along the first two axes.
    gather.input("x", {1, huge, huge, huge}).input("i", {1, 2}, onnx::TensorProto::INT64);
    gather.node("GatherND", {"x", "i"}, {"y"}).output("y");
    CHECK(first_output(gather).ends_with(
        "the graph refuses it: InvalidShape(\"view element count exceeds 64 bits\")"));
  }
}

TEST_CASE("ONNX import: unsigned 64-bit values are computed as unsigned") {
  // Each case folds u64 operands `a` and `b` by `op` into one element n
  // (through `then`, an operator with `c`, when given); ConstantOfShape of
  // n as an i64 gives f32[n]. Read as signed, 2^63 and above are negative
  // and give another extent, or none.
  struct Case {
    std::string op;
    std::uint64_t a;
    std::uint64_t b;
    // An empty `then` uses the result as it is and ignores `c`. Max and ReduceMax give 2^63
    // itself, which no i64 extent holds, so they subtract 2^63 - 2 and leave 2.
    std::string then;
    std::uint64_t c;
    std::string expected;
  };
  // Div takes 2^64 - 2 by 2^63 - 1 and gives 2; read as signed it would be -2 by the largest i64,
  // which is 0. Mod gives (2^63 + 5) mod 2^63 = 5. A comparison gives 1 or 0, so LessOrEqual of
  // 2^63 and 1 is f32[0], where a signed reading would give f32[1].
  const std::vector<Case> cases{
      {"Div", ~std::uint64_t{1}, high_bit - 1, "", 0, "f32[2]"},
      {"Mod", high_bit + 5, high_bit, "", 0, "f32[5]"},
      {"Min", high_bit, 3, "", 0, "f32[3]"},
      {"Max", high_bit, 1, "Sub", high_bit - 2, "f32[2]"},
      {"Less", 1, high_bit, "", 0, "f32[1]"},
      {"Greater", high_bit, 1, "", 0, "f32[1]"},
      {"LessOrEqual", high_bit, 1, "", 0, "f32[0]"},
      {"GreaterOrEqual", 1, high_bit, "", 0, "f32[0]"},
      {"ReduceMin", high_bit, 2, "", 0, "f32[2]"},
      {"ReduceMax", high_bit, 1, "Sub", high_bit - 2, "f32[2]"},
  };
  for (const Case& row : cases) {
    CAPTURE(row.op);
    Model model;
    const bool reduce = row.op.starts_with("Reduce");
    // A reduction takes both values in one tensor, the other operators take one each. Keeping the
    // reduced axis leaves shape [1], since ConstantOfShape needs a list of extents and not a
    // scalar.
    if (reduce) {
      model.initializer(u64_tensor("a", {row.a, row.b}));
      model.node(row.op, {"a"}, {"r"}, {{"keepdims", std::int64_t{1}}});
    } else {
      model.initializer(u64_tensor("a", {row.a})).initializer(u64_tensor("b", {row.b}));
      model.node(row.op, {"a", "b"}, {"r"});
    }
    std::string folded = "r";
    if (!row.then.empty()) {
      model.initializer(u64_tensor("c", {row.c})).node(row.then, {"r", "c"}, {"s"});
      folded = "s";
    }
    // ConstantOfShape accepts only an i64 shape, so u64 and bool results are cast first. With no
    // fill given, it produces f32, which is why each expected text starts so.
    model.node("Cast", {folded}, {"n"}, {{"to", std::int64_t{onnx::TensorProto::INT64}}})
        .node("ConstantOfShape", {"n"}, {"y"})
        .output("y");
    CHECK(first_output(model) == row.expected);
  }
  // Where(1 < 2^63, [3, 2], [2, 3]) as a reshape target.
  Model where;
  where.input("x", {6})
      .initializer(u64_tensor("one", {1}))
      .initializer(u64_tensor("big", {high_bit}))
      .ints("left", {3, 2})
      .ints("right", {2, 3})
      .node("Less", {"one", "big"}, {"below"})
      .node("Where", {"below", "left", "right"}, {"shape"})
      .node("Reshape", {"x", "shape"}, {"y"})
      .output("y");
  // A signed reading would find 1 < -2^63 false, pick `right` and give f32[2, 3].
  CHECK(first_output(where) == "f32[3, 2]");
}

TEST_CASE("ONNX import: what declares inputs wrongly is unreadable") {
  SUBCASE("an input declared twice") {
    Model model;
    model.input("x", {2}).input("x", {3}).node("Relu", {"x"}, {"y"}).output("y");
    CHECK(outcome(model) == "unreadable: graph input 'x' is declared twice");
  }
  SUBCASE("an initializer that disagrees with the input it names") {
    Model shape;
    // An initializer with an input's name is that input's default value. Both shapes hold six
    // elements, so a check of the element count alone would miss the disagreement.
    shape.input("w", {2, 3}).floats("w", std::vector<float>(6, 1.0F), {3, 2});
    shape.node("Relu", {"w"}, {"y"}).output("y");
    CHECK(outcome(shape) ==
          "unreadable: graph input: input 'w' is declared of shape [2, 3], but its initializer "
          "is [3, 2]");
    Model rank;
    // Here the ranks differ as well, one axis against two, again with six elements on both sides.
    rank.input("w", {6}).floats("w", std::vector<float>(6, 1.0F), {3, 2});
    rank.node("Relu", {"w"}, {"y"}).output("y");
    CHECK(outcome(rank).find("declared of shape [6], but its initializer is [3, 2]") !=
          std::string::npos);
    Model type;
    type.input("w", {2}, onnx::TensorProto::INT64).floats("w", {1.0F, 2.0F}, {2});
    type.node("Relu", {"w"}, {"y"}).output("y");
    CHECK(outcome(type) ==
          "unreadable: graph input: input 'w' is declared int64, but its initializer is float");
  }
  SUBCASE("an initializer that agrees where the input declares") {
    Model model;
    // The named dimension "rows" fixes no number, so it agrees with any extent and takes 2 from
    // the initializer. Only the 3 has to match.
    model.input("w", {"rows", 3}).floats("w", std::vector<float>(6, 1.0F), {2, 3});
    model.node("Relu", {"w"}, {"y"}).output("y");
    CHECK(first_output(model) == "f32[2, 3]");
  }
  SUBCASE("a negative input dimension") {
    Model model;
    model.input("x", {-2}).node("Relu", {"x"}, {"y"}).output("y");
    CHECK(outcome(model) == "unreadable: graph input: input 'x' dimension 0 is -2");
  }
}

TEST_CASE("ONNX import: a tensor whose dimensions cannot describe data is unreadable") {
  const std::int64_t big = std::int64_t{1} << 33;
  // One shape has a negative extent, one has an extent of 2^33, past 32 bits, and one has 2^93
  // elements. In 64 bits that last product wraps to 0, which would seem to agree with a tensor
  // that holds no data.
  const std::vector<std::vector<std::int64_t>> shapes{
      {-1}, {2, big}, {1LL << 31, 1LL << 31, 1LL << 31}};
  for (const auto& dims : shapes) {
    CAPTURE(dims.size());
    const std::string bytes = tensor_bytes(dims);
    auto read = graph::onnx::read_tensor(as_bytes(bytes));
    REQUIRE_FALSE(read);
    CHECK(read.error().kind == ImportError::Kind::Unreadable);
    // The same dimensions are tried again as an initializer, so the tensor file reader and the
    // model importer must both refuse them.
    Model model;
    onnx::TensorProto tensor;
    CHECK(tensor.ParseFromString(bytes));
    tensor.set_name("t");
    model.initializer(tensor).node("Identity", {"t"}, {"y"}).output("y");
    CHECK(outcome(model).starts_with("unreadable: initializer 't'"));
  }
}

TEST_CASE("ONNX import: files are checked before they are read") {
  ScratchFolder folder;
  SUBCASE("not a regular file") {
    const auto fifo = folder.path() / "fifo";
    // Opening a FIFO that has no writer blocks a plain read-only open, so a reader that opened it
    // without care would hang this test and not fail it. /dev/zero, in the table below, would
    // never reach an end.
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {"/dev/zero", "'/dev/zero' is not a regular file (a character device)"},
        {fifo, "is not a regular file (a FIFO)"},
        {folder.path(), "is a folder, not a file"},
        {folder.path() / "missing", "cannot open"},
    };
    // Each path goes through the plain file reader and the model importer, and both must report
    // the same cause.
    for (const auto& [path, message] : cases) {
      CAPTURE(path);
      auto read = graph::onnx::read_regular_file(path);
      REQUIRE_FALSE(read);
      CHECK(read.error().kind == ImportError::Kind::Unreadable);
      CHECK(read.error().message.find(message) != std::string::npos);
      auto imported = graph::onnx::import_model_file(path);
      REQUIRE_FALSE(imported);
      CHECK(imported.error().message.find(message) != std::string::npos);
    }
  }
  SUBCASE("more bytes than the limit") {
    const auto file = folder.write("ten", "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
    CHECK(graph::onnx::read_regular_file(file, 10) == "0123456789");
    auto read = graph::onnx::read_regular_file(file, 9);
    REQUIRE_FALSE(read);
    CHECK(read.error().message.find("holds 10 bytes, more than the 9 it may") != std::string::npos);
    // A file that says it is empty and reads longer (as /proc's do) is read
    // no further than one byte past the limit.
    auto grown = graph::onnx::read_regular_file("/proc/self/status", 16);
    REQUIRE_FALSE(grown);
    CHECK(grown.error().message.find("grew past 16 bytes while it was read") != std::string::npos);
  }
}

TEST_CASE("ONNX import: test data folders are read whole or not at all") {
  Model model;
  model.input("a", {2}, onnx::TensorProto::INT64).input("b", {2}, onnx::TensorProto::INT64);
  model.node("Add", {"a", "b"}, {"y"}).output("y");
  const std::string bytes = model.bytes();
  onnx::TensorProto tensor;
  tensor.set_data_type(onnx::TensorProto::INT64);
  tensor.add_dims(2);
  tensor.add_int64_data(4);
  tensor.add_int64_data(5);
  // The tensor has no name, so a value can be matched to its model input only by the number in its
  // file's name.
  const std::string value = tensor.SerializeAsString();

  ScratchFolder folder;
  // Reduces a result to one line, "read" with the number of values or the failure with its kind,
  // so that each layout below is checked by its text. The model's bytes are captured by reference
  // and only viewed.
  const auto read = [&](const std::filesystem::path& path) {
    auto values = graph::onnx::read_input_values(path, as_bytes(bytes));
    return values ? std::string("read ") + std::to_string(values->size())
                  : (values.error().kind == ImportError::Kind::Unreadable ? "unreadable: "
                                                                          : "refused: ") +
                        values.error().message;
  };
  SUBCASE("a folder laid out as ONNX's test data") {
    folder.write("input_0.pb", value);
    folder.write("input_1.pb", value);
    folder.write("output_0.pb", value);
    auto values = graph::onnx::read_input_values(folder.path(), as_bytes(bytes));
    REQUIRE(values);
    // input_1.pb fills the second input, and the result is keyed by the input's name in the model.
    // The output file beside it is no obstacle.
    CHECK(values->at("b").integers == std::vector<std::int64_t>{4, 5});
    CHECK(read(folder.path() / "none") == "unreadable: the values folder '" +
                                              (folder.path() / "none").string() +
                                              "' does not exist");
    CHECK(read(folder.path() / "input_0.pb") == "unreadable: the values folder '" +
                                                    (folder.path() / "input_0.pb").string() +
                                                    "' is not a folder");
  }
  SUBCASE("a gap, too many, a folder or an empty file as a tensor") {
    // The steps below change one folder in turn, each building on the state before it, so their
    // order matters. Files 0 and 2 leave a gap at 1; filling it gives three inputs for a model
    // that has two.
    folder.write("input_0.pb", value);
    folder.write("input_2.pb", value);
    CHECK(read(folder.path()).ends_with("holds input_2.pb but no input_1.pb"));
    folder.write("input_1.pb", value);
    CHECK(read(folder.path()).ends_with("holds 3 inputs; the model has 2"));
    std::filesystem::remove(folder.path() / "input_2.pb");
    std::filesystem::remove(folder.path() / "input_1.pb");
    // A folder can bear a tensor file's name, so matching the name is not enough to treat an entry
    // as a file.
    std::filesystem::create_directory(folder.path() / "input_1.pb");
    CHECK(read(folder.path()).ends_with("is a folder, not a file"));
    std::filesystem::remove(folder.path() / "input_1.pb");
    // Zero bytes parse as a valid protobuf message with every field at its default, so an empty
    // file has to be caught before parsing.
    folder.write("input_1.pb", "");
    CHECK(read(folder.path()).ends_with("input_1.pb' is empty, not a tensor"));
  }
}

// libFuzzer target for the ONNX importer: any bytes, read as a model and as
// a tensor, must come back as a graph or as an ImportError, never a crash,
// a hang, a sanitizer report or another exception. An imported graph must
// hold every output it lists, with a type for each of its values.
//
//   build/fuzz/fuzz/shapegraph-fuzz-onnx -max_total_time=60 CORPUS_DIR

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "graph/text/dot.hpp"
#include "onnx/import.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "onnx fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  graph::onnx::ImportOptions options;
  // A name that symbolic dimensions of seed models often use, so that
  // mutated models get past their inputs.
  options.dims["N"] = 2;
  // Budgets far below the defaults, so that a mutated bomb is refused in
  // a fraction of a second and a fraction of the memory limit, and the
  // refusals themselves are exercised.
  options.max_operations = 200'000;
  options.max_folded_elements = std::uint64_t{1} << 23;
  options.max_extents = std::uint64_t{1} << 23;
  auto imported = graph::onnx::import_model(bytes, options);
  if (imported) {
    for (const auto& output : imported->outputs) {
      if (imported->graph.value_shape(output.value) == nullptr ||
          !imported->graph.value_type(output.value)) {
        fault("an output names a value the graph does not hold");
      }
      (void)imported->describe(output.value);
    }
    if (imported->graph.operations().size() < 64) {
      (void)graph::to_dot(imported->graph);
    }
  } else if (imported.error().message.empty()) {
    fault("a refusal without a message");
  }
  (void)graph::onnx::input_names(bytes);
  (void)graph::onnx::read_tensor(bytes);
  return 0;
}

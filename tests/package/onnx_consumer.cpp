// What an outside project does with the ONNX importer: reads the model
// named first on the command line, each further NAME=VALUE argument the
// value of a symbolic dimension, and prints one line per graph output, its
// name and type (`y f32[3, 4, 5]`), then the count of operations. A model
// the importer turns away is reported with its message and exit status 1.

#include <cstdint>
#include <iostream>
#include <shapegraph/onnx/import.hpp>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: onnx_consumer MODEL.onnx [NAME=VALUE]...\n";
    return 2;
  }
  graph::onnx::ImportOptions options;
  for (int i = 2; i < argc; ++i) {
    const std::string_view given = argv[i];
    const auto equals = given.find('=');
    if (equals == std::string_view::npos) {
      std::cerr << "onnx_consumer: '" << given << "' is not NAME=VALUE\n";
      return 2;
    }
    options.dims[std::string(given.substr(0, equals))] =
        static_cast<std::uint32_t>(std::stoul(std::string(given.substr(equals + 1))));
  }
  const auto model = graph::onnx::import_model_file(argv[1], options);
  if (!model) {
    std::cerr << "onnx_consumer: " << model.error().message << '\n';
    return 1;
  }
  for (const auto& output : model->outputs) {
    std::cout << output.name << ' ' << model->describe(output.value) << '\n';
  }
  std::cout << "operations " << model->graph.operations().size() << '\n';
}

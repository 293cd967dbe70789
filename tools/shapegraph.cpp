// The shapegraph command: imports ONNX models and reports what the graph
// made of them.
//
//   shapegraph import model.onnx --dim batch=8 --outputs
//
// Exit status: 0 success; 1 the model is refused (a node without an
// equivalent, a symbolic dimension without a value; the message names it);
// 2 the file is unreadable or not a valid ONNX model, or the command line is
// wrong.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dot_option.hpp"
#include "graph/analysis/summary.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/reading/parse_text.hpp"
#include "graph/text/dot.hpp"
#include "graph/text/graph_listing.hpp"
#include "graph/text/text_form.hpp"
#include "onnx/import.hpp"
#include "onnx/text.hpp"

namespace {

using graph::onnx::fill;

constexpr int exit_refused = 1;
constexpr int exit_unreadable = 2;
constexpr int exit_usage = 2;

constexpr std::string_view version = "0.1.0";

constexpr std::string_view usage = R"(usage:
  shapegraph import MODEL.onnx [--values DIR] [--dim NAME=VALUE]... [--outputs]
                               [--text OUT] [--dot OUT [DOT OPTION]...] [--summary]
                               [--weights]
  shapegraph check FILE
  shapegraph dot FILE [DOT OPTION]...
  shapegraph summary FILE
  shapegraph --help | --version

import    reads an ONNX model into a graph, every operation shape-checked.
  --values DIR      reads DIR/input_K.pb (a serialized TensorProto) as the value of
                    the model's K-th input, as ONNX's test data lays them out
  --dim NAME=VALUE  gives a symbolic input dimension a value: NAME is the
                    dimension's name in the model, or INPUT:AXIS (repeatable)
  --outputs         prints one line per graph output: its name and `f32[3, 4]`
  --text OUT        writes the graph's text form (graph::to_text) to OUT
  --dot OUT         writes the graph as Graphviz DOT to OUT
  --summary         prints the graph's summary: parameters, bytes, peak live
                    bytes and FLOPs per kind
  --weights         prints one line per parameter: its name, `f32[3, 4]`,
                    where the file stores its bytes (`at FILE:OFFSET+LENGTH`,
                    or `decoded` from ONNX's typed fields) and the FNV-1a
                    hash of its bytes (`fnv1a64 0x...`)

check     reads a text form (FILE) and prints its listing, or its first error
          as FILE:LINE:COLUMN: message
dot       reads a text form and prints it as Graphviz DOT
summary   reads a text form and prints its summary

DOT options, for big models (dot, and import with --dot):
  --fold-parameters       draws a parameter that one node reads as a line of
                          that node ("w": f32[64, 3, 7, 7]) instead of a box
  --fold-parameters=all   folds every parameter into each node that reads it
  --fold-host-inputs      draws a host input that one node reads as a line of
                          that node (Host "x": f32[2, 3]) instead of a box
  --fold-host-inputs=all  folds every host input into each node that reads it
  --body-depth N          draws N levels of repeat bodies as clusters, deeper
                          repeats as one box each (0: every repeat a box)
  --no-shapes             leaves shapes out of the labels
  --label-line N          abbreviates label lines over N bytes (100 to 1000;
                          1000 unless given)

exit status: 0 success; 1 the model or text is refused (the message names the
node, or the line); 2 the file is unreadable or not a valid ONNX model or text
form, or a wrong command line.
)";

struct UsageError {
  std::string message;
};

// Reads the DOT option at args[i], and its value, into `options`, leaving
// i at the last argument it read; false when args[i] is not a DOT option.
bool read_dot_option(std::span<const std::string_view> args, std::size_t& i,
                     graph::DotOptions& options) {
  const auto read = graph::command_line::read_dot_option(args, i, options);
  if (!read) {
    throw UsageError{read.error()};
  }
  return *read;
}

std::expected<std::string, std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(fill("cannot open '{}'", path.string()));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return std::unexpected(fill("cannot read '{}'", path.string()));
  }
  return std::move(text).str();
}

std::span<const std::byte> as_bytes(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

int report(const graph::onnx::ImportError& error, std::string_view model) {
  std::cerr << "shapegraph: " << model << ": " << error.message << '\n';
  return error.kind == graph::onnx::ImportError::Kind::Refused ? exit_refused : exit_unreadable;
}

// Reads DIR/input_K.pb for K = 0, 1, ... while they exist, each the value of
// the K-th input.
std::expected<void, graph::onnx::ImportError> read_values(const std::filesystem::path& directory,
                                                          std::span<const std::string> names,
                                                          graph::onnx::ImportOptions& options) {
  using graph::onnx::ImportError;
  for (std::size_t position = 0;; ++position) {
    const auto path = directory / fill("input_{}.pb", position);
    if (!std::filesystem::exists(path)) {
      return {};
    }
    if (position >= names.size()) {
      return std::unexpected(
          ImportError{ImportError::Kind::Unreadable,
                      fill("{} has no input {} to give it to", path.string(), position)});
    }
    if (names[position].empty()) {
      continue;  // not a tensor: the import refuses that input itself
    }
    auto bytes = read_bytes(path);
    if (!bytes) {
      return std::unexpected(ImportError{ImportError::Kind::Unreadable, bytes.error()});
    }
    auto tensor = graph::onnx::read_tensor(as_bytes(*bytes));
    if (!tensor) {
      return std::unexpected(
          ImportError{tensor.error().kind, fill("{}: {}", path.string(), tensor.error().message)});
    }
    options.input_values[names[position]] = std::move(*tensor);
  }
}

void print_counts(const graph::onnx::Imported& imported) {
  const auto& g = imported.graph;
  std::size_t hosts = 0;
  for (const auto& input : g.inputs()) {
    hosts += input.kind == graph::GraphInputKind::Host ? 1 : 0;
  }
  std::map<std::string_view, std::size_t> kinds;
  for (const auto& operation : g.operations()) {
    ++kinds[graph::op::name(operation.kind.tag())];
  }
  std::cout << fill("inputs {}, parameters {}, operations {}, outputs {}\n", hosts,
                    g.inputs().size() - hosts, g.operations().size(), imported.outputs.size());
  for (const auto& [kind, count] : kinds) {
    std::cout << fill("  {} {}\n", kind, count);
  }
}

// The 64-bit FNV-1a hash of `bytes`.
std::uint64_t fnv1a64(std::span<const std::byte> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (const std::byte b : bytes) {
    hash = (hash ^ std::to_integer<std::uint64_t>(b)) * 0x100000001b3U;
  }
  return hash;
}

void print_weights(const graph::onnx::Imported& imported) {
  for (const auto& weight : imported.weights) {
    std::ostringstream hash;
    hash << std::hex << fnv1a64(weight.bytes);
    const std::string where = weight.location
                                  ? fill("at {}:{}+{}", weight.location->file.string(),
                                         weight.location->offset, weight.location->length)
                                  : std::string("decoded");
    std::cout << fill("{} {} {} fnv1a64 0x{}\n", weight.name,
                      graph::onnx::describe(weight.type, weight.shape), where, hash.str());
  }
}

int run_import(std::span<const std::string_view> args) {
  std::string model;
  std::string values;
  std::string dot;
  std::string text;
  bool outputs = false;
  bool summary = false;
  bool weights = false;
  graph::onnx::ImportOptions options;
  graph::DotOptions dot_options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (read_dot_option(args, i, dot_options)) {
      continue;
    }
    auto next = [&]() -> std::string_view {
      if (i + 1 >= args.size()) {
        throw UsageError{fill("{} needs a value", arg)};
      }
      return args[++i];
    };
    if (arg == "--values") {
      values = next();
    } else if (arg == "--dim") {
      const std::string_view given = next();
      const auto equals = given.rfind('=');
      std::uint32_t extent = 0;
      const char* end = given.data() + given.size();
      if (equals == std::string_view::npos || equals == 0 ||
          std::from_chars(given.data() + equals + 1, end, extent) !=
              std::from_chars_result{end, std::errc{}}) {
        throw UsageError{
            fill("--dim takes NAME=VALUE with VALUE in 0 to 2^32 - 1, not '{}'", given)};
      }
      options.dims[std::string(given.substr(0, equals))] = extent;
    } else if (arg == "--outputs") {
      outputs = true;
    } else if (arg == "--summary") {
      summary = true;
    } else if (arg == "--weights") {
      weights = true;
    } else if (arg == "--dot") {
      dot = next();
    } else if (arg == "--text") {
      text = next();
    } else if (arg.starts_with("-")) {
      throw UsageError{fill("unknown option '{}'", arg)};
    } else if (model.empty()) {
      model = arg;
    } else {
      throw UsageError{fill("a second model '{}'", arg)};
    }
  }
  if (model.empty()) {
    throw UsageError{"import needs a model file"};
  }
  if (!values.empty()) {
    auto names = graph::onnx::input_names_file(model);
    if (!names) {
      return report(names.error(), model);
    }
    if (auto read = read_values(values, *names, options); !read) {
      return report(read.error(), model);
    }
  }
  auto imported = graph::onnx::import_model_file(model, options);
  if (!imported) {
    return report(imported.error(), model);
  }
  if (outputs) {
    for (const auto& output : imported->outputs) {
      std::cout << output.name << ' ' << imported->describe(output.value) << '\n';
    }
  }
  if (weights) {
    print_weights(*imported);
  }
  if (summary) {
    print_counts(*imported);
    std::cout << graph::summary(imported->graph);
  }
  // Writes the text that `written` makes, when `path` names a file.
  const auto write = [&imported](const std::string& path, const auto& written) {
    if (path.empty()) {
      return true;
    }
    std::ofstream out(path, std::ios::binary);
    out << written(imported->graph);
    if (!out) {
      std::cerr << "shapegraph: cannot write '" << path << "'\n";
      return false;
    }
    return true;
  };
  if (!write(dot, [&](const graph::ComputeGraph& g) { return graph::to_dot(g, dot_options); }) ||
      !write(text, [](const graph::ComputeGraph& g) { return graph::to_text(g); })) {
    return exit_unreadable;
  }
  return 0;
}

// The graph in the text form FILE, which the one argument names; or the
// exit status after reporting why there is none: FILE:LINE:COLUMN: message.
// A line the builder refused makes 1, anything else the reader could not
// read 2.
std::expected<graph::ComputeGraph, int> read_text_form(std::span<const std::string_view> args) {
  if (args.size() != 1) {
    throw UsageError{"the command takes one text file"};
  }
  const std::string path(args[0]);
  auto bytes = read_bytes(path);
  if (!bytes) {
    std::cerr << "shapegraph: " << bytes.error() << '\n';
    return std::unexpected(exit_unreadable);
  }
  auto parsed = graph::parse_text(*bytes);
  if (!parsed) {
    std::cerr << path << ':' << parsed.error() << '\n';
    return std::unexpected(
        parsed.error().kind == graph::ParseError::Kind::Refused ? exit_refused : exit_unreadable);
  }
  return std::move(*parsed);
}

int run_check(std::span<const std::string_view> args) {
  auto graph = read_text_form(args);
  if (!graph) {
    return graph.error();
  }
  std::cout << *graph;
  return 0;
}

int run_dot(std::span<const std::string_view> args) {
  graph::DotOptions options;
  std::vector<std::string_view> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!read_dot_option(args, i, options)) {
      if (args[i].starts_with("--")) {
        throw UsageError{fill("unknown option '{}'", args[i])};
      }
      files.push_back(args[i]);
    }
  }
  auto graph = read_text_form(files);
  if (!graph) {
    return graph.error();
  }
  std::cout << graph::to_dot(*graph, options);
  return 0;
}

int run_summary(std::span<const std::string_view> args) {
  auto graph = read_text_form(args);
  if (!graph) {
    return graph.error();
  }
  std::cout << graph::summary(*graph);
  return 0;
}

// The commands, one entry each.
struct Command {
  std::string_view name;
  int (*run)(std::span<const std::string_view>);
};

constexpr Command commands[] = {
    {"import", run_import},
    {"check", run_check},
    {"dot", run_dot},
    {"summary", run_summary},
};

int run(std::span<const std::string_view> args) {
  if (args.empty()) {
    throw UsageError{"a command is needed"};
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << usage;
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "shapegraph " << version << '\n';
    return 0;
  }
  for (const auto& command : commands) {
    if (command.name == args[0]) {
      return command.run(args.subspan(1));
    }
  }
  throw UsageError{fill("unknown command '{}'", args[0])};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return run(args);
  } catch (const UsageError& error) {
    std::cerr << "shapegraph: " << error.message << "\n\n" << usage;
    return exit_usage;
  } catch (const std::bad_alloc&) {
    std::cerr << "shapegraph: out of memory\n";
    return exit_unreadable;
  } catch (const std::exception& error) {
    std::cerr << "shapegraph: " << error.what() << '\n';
    return exit_unreadable;
  }
}

// The shapegraph command: imports ONNX models and reports what the graph
// made of them.
//
//   shapegraph import model.onnx --dim batch=8 --outputs
//
// Exit status: 0 success; 1 the model is refused (a node without an
// equivalent, a symbolic dimension without a value; the message names it);
// 2 the file is unreadable or not a valid ONNX model, the command line is
// wrong, or an output cannot be written. Everything the command prints goes
// through one Output (output.hpp), checked before the command exits.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dot_option.hpp"
#include "graph/analysis/summary.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/reading/parse_text.hpp"
#include "graph/text/dot.hpp"
#include "graph/text/graph_listing.hpp"
#include "graph/text/text_form.hpp"
#include "onnx/text.hpp"
#include "output.hpp"
#include "shapegraph/onnx/import.hpp"

namespace {

using graph::onnx::fill;

constexpr int exit_refused = 1;
constexpr int exit_unreadable = 2;
constexpr int exit_usage = 2;
constexpr int exit_unwritable = 2;

constexpr std::string_view version = "0.1.0";

// The usage text: each command's synopsis and description, then what some
// or all of them share.
constexpr std::string_view import_synopsis =
    R"(  shapegraph import MODEL.onnx [--values DIR] [--dim NAME=VALUE]... [--outputs]
                               [--text OUT] [--dot OUT [DOT OPTION]...] [--summary]
                               [--weights] [--max-operations N]
                               [--max-folded-elements N] [--max-extents N]
)";
constexpr std::string_view import_description = R"(
import    reads an ONNX model into a graph, every operation shape-checked.
  --values DIR      reads DIR/input_K.pb (a serialized TensorProto) as the value of
                    the model's K-th input, as ONNX's test data lays them out
  --dim NAME=VALUE  gives a symbolic input dimension a value: NAME is the
                    dimension's name in the model, or INPUT:AXIS of an input's
                    open dimension (repeatable, once per NAME)
  --outputs         prints one line per graph output: its name and `f32[3, 4]`
  --text OUT        writes the graph's text form (graph::to_text) to OUT
  --dot OUT         writes the graph as Graphviz DOT to OUT
  --summary         prints the graph's summary: parameters, bytes, peak live
                    bytes and FLOPs per kind
  --weights         prints one line per parameter: its name, `f32[3, 4]`,
                    where the file stores its bytes (`at FILE:OFFSET+LENGTH`,
                    or `decoded` from ONNX's typed fields) and the FNV-1a
                    hash of its bytes (`fnv1a64 0x...`)
  OUT is a file, or - for standard output, which nothing else may then print
  to; --text and --dot name different files. Each option is given once, but
  --dim once per dimension.
)";

// The import's budgets, with the defaults ImportOptions declares.
std::string import_budgets() {
  using graph::onnx::ImportOptions;
  return fill(R"(  --max-operations N
                    refuses a model that makes more than N operations
                    ({} unless given)
  --max-folded-elements N
                    refuses a model whose values known while reading (shape
                    arithmetic, constants) take more than N elements to
                    compute ({} unless given)
  --max-extents N   refuses a model whose values and operations record shapes
                    of more than N axes in all ({} unless given)
)",
              ImportOptions::default_max_operations, ImportOptions::default_max_folded_elements,
              ImportOptions::default_max_extents);
}
constexpr std::string_view check_synopsis = R"(  shapegraph check FILE
)";
constexpr std::string_view check_description = R"(
check     reads a text form (FILE) and prints its listing, or its first error
          as FILE:LINE:COLUMN: message
)";
constexpr std::string_view dot_synopsis = R"(  shapegraph dot FILE [DOT OPTION]...
)";
constexpr std::string_view dot_description = R"(
dot       reads a text form and prints it as Graphviz DOT
)";
constexpr std::string_view summary_synopsis = R"(  shapegraph summary FILE
)";
constexpr std::string_view summary_description = R"(
summary   reads a text form and prints its summary
)";
constexpr std::string_view help_synopsis = R"(  shapegraph help [COMMAND] | --help | --version
  shapegraph COMMAND --help
)";

constexpr std::string_view dot_options_text = R"(
DOT options, for big models (dot, and import with --dot), each given once:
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
)";

constexpr std::string_view exit_status_text = R"(
exit status: 0 success; 1 the model or text is refused (the message names the
node, or the line); 2 the file is unreadable or not a valid ONNX model or text
form, a wrong command line, or an output that cannot be written (a full disk,
a closed standard output): the message on standard error says which.
)";

// A wrong command line: the message, and the command whose usage follows
// it (empty: the whole usage).
struct UsageError {
  std::string message;
  std::string_view command = {};
};

// Reads the DOT option at args[i], and its value, into `options`, leaving
// i at the last argument it read; false when args[i] is not a DOT option.
bool read_dot_option(std::span<const std::string_view> args, std::size_t& i,
                     graph::DotOptions& options, std::string_view command) {
  const auto read = graph::command_line::read_dot_option(args, i, options);
  if (!read) {
    throw UsageError{read.error(), command};
  }
  return *read;
}

// The bytes of the file at `path`, bounded as the importer bounds its files.
std::expected<std::string, std::string> read_bytes(const std::filesystem::path& path) {
  auto bytes = graph::onnx::read_regular_file(path);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error().message));
  }
  return std::move(*bytes);
}

// Returns the exit status so that callers can report and return in one statement. Every kind other
// than Refused maps to 2.
int report(const graph::onnx::ImportError& error, std::string_view model) {
  std::cerr << "shapegraph: " << model << ": " << error.message << '\n';
  return error.kind == graph::onnx::ImportError::Kind::Refused ? exit_refused : exit_unreadable;
}

void print_counts(std::ostream& out, const graph::onnx::Imported& imported) {
  const auto& g = imported.graph;
  std::size_t hosts = 0;
  for (const auto& input : g.inputs()) {
    hosts += input.kind == graph::GraphInputKind::Host ? 1 : 0;
  }
  std::map<std::string_view, std::size_t> kinds;
  for (const auto& operation : g.operations()) {
    ++kinds[graph::op::name(operation.kind.tag())];
  }
  out << fill("inputs {}, parameters {}, operations {}, outputs {}\n", hosts,
              g.inputs().size() - hosts, g.operations().size(), imported.outputs.size());
  for (const auto& [kind, count] : kinds) {
    out << fill("  {} {}\n", kind, count);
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

void print_weights(std::ostream& out, const graph::onnx::Imported& imported) {
  for (const auto& weight : imported.weights) {
    std::ostringstream hash;
    hash << std::hex << fnv1a64(weight.bytes);
    const std::string where = weight.location
                                  ? fill("at {}:{}+{}", weight.location->file.string(),
                                         weight.location->offset, weight.location->length)
                                  : std::string("decoded");
    out << fill("{} {} {} fnv1a64 0x{}\n", weight.name,
                graph::onnx::describe(weight.type, weight.shape), where, hash.str());
  }
}

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// The options a command line has given so far, so that a second one is
// refused rather than silently kept: an option's name is the word up to any
// '=' (--fold-parameters and --fold-parameters=all are one option).
class GivenOnce {
 public:
  explicit GivenOnce(std::string_view command) : command_(command) {}
  void note(std::string_view option) {
    const std::string_view name = option.substr(0, option.find('='));
    if (std::ranges::find(given_, name) != given_.end()) {
      throw UsageError{fill("{} is given twice", name), command_};
    }
    given_.push_back(name);
  }

 private:
  std::string_view command_;
  std::vector<std::string_view> given_;
};

// The OUT that names standard output.
constexpr std::string_view standard_output = "-";

// Whether `a` and `b` name one file: the same existing file, however named
// (links, different spellings), or the same path once made absolute and
// normal.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) {
    return true;
  }
  std::error_code left_error;
  std::error_code right_error;
  const auto left = std::filesystem::weakly_canonical(a, left_error);
  const auto right = std::filesystem::weakly_canonical(b, right_error);
  return !left_error && !right_error && left == right;
}

// What an import command line asks for.
struct ImportRequest {
  std::string model;
  std::optional<std::string> values;
  std::optional<std::string> text;  // an OUT: a file, or standard_output
  std::optional<std::string> dot;   // an OUT
  bool outputs = false;
  bool summary = false;
  bool weights = false;
  graph::onnx::ImportOptions options;
  graph::DotOptions dot_options;
};

// Reads a --dim value, NAME=VALUE, into `dims`.
void read_dim(std::string_view given, std::map<std::string, std::uint32_t, std::less<>>& dims) {
  const auto equals = given.rfind('=');
  std::uint32_t extent = 0;
  const char* end = given.data() + given.size();
  if (equals == std::string_view::npos || equals == 0 ||
      std::from_chars(given.data() + equals + 1, end, extent) !=
          std::from_chars_result{end, std::errc{}}) {
    throw UsageError{fill("--dim takes NAME=VALUE with VALUE in 0 to 2^32 - 1, not '{}'", given),
                     "import"};
  }
  const std::string_view name = given.substr(0, equals);
  if (!dims.try_emplace(std::string(name), extent).second) {
    throw UsageError{fill("--dim gives '{}' twice", name), "import"};
  }
}

// The import command line's request; none when it asks for --help.
std::optional<ImportRequest> read_import_line(std::span<const std::string_view> args) {
  ImportRequest request;
  GivenOnce given("import");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (is_help(arg)) {
      return std::nullopt;
    }
    if (arg.starts_with("-") && arg != "--dim") {
      given.note(arg);
    }
    if (read_dot_option(args, i, request.dot_options, "import")) {
      continue;
    }
    auto next = [&]() -> std::string_view {
      if (i + 1 >= args.size()) {
        throw UsageError{fill("{} needs a value", arg), "import"};
      }
      return args[++i];
    };
    auto next_path = [&]() -> std::string {
      const std::string_view path = next();
      if (path.empty()) {
        throw UsageError{fill("{} needs a path, not an empty word", arg), "import"};
      }
      return std::string(path);
    };
    if (arg == "--values") {
      request.values = next_path();
    } else if (arg == "--dim") {
      read_dim(next(), request.options.dims);
    } else if (arg == "--max-operations" || arg == "--max-folded-elements" ||
               arg == "--max-extents") {
      const std::string_view count = next();
      std::uint64_t budget = 0;
      const char* end = count.data() + count.size();
      if (std::from_chars(count.data(), end, budget) != std::from_chars_result{end, std::errc{}}) {
        throw UsageError{fill("{} takes a count, not '{}'", arg, count), "import"};
      }
      auto& options = request.options;
      (arg == "--max-operations"        ? options.max_operations
       : arg == "--max-folded-elements" ? options.max_folded_elements
                                        : options.max_extents) = budget;
    } else if (arg == "--outputs") {
      request.outputs = true;
    } else if (arg == "--summary") {
      request.summary = true;
    } else if (arg == "--weights") {
      request.weights = true;
    } else if (arg == "--dot") {
      request.dot = next_path();
    } else if (arg == "--text") {
      request.text = next_path();
    } else if (arg.starts_with("-")) {
      throw UsageError{fill("unknown option '{}'", arg), "import"};
    } else if (request.model.empty()) {
      request.model = arg;
    } else {
      throw UsageError{fill("a second model '{}'", arg), "import"};
    }
  }
  if (request.model.empty()) {
    throw UsageError{"import needs a model file", "import"};
  }
  // Two outputs must not land in one place: neither two texts on standard
  // output, nor the text form and the DOT in one file, nor either over the
  // model it was read from.
  const std::pair<std::string_view, const std::optional<std::string>*> outs[] = {
      {"--text", &request.text}, {"--dot", &request.dot}};
  for (const auto& [option, out] : outs) {
    if (!*out) {
      continue;
    }
    if (**out == standard_output) {
      for (const auto& [printer, prints] :
           {std::pair{"--outputs", request.outputs}, std::pair{"--summary", request.summary},
            std::pair{"--weights", request.weights}}) {
        if (prints) {
          throw UsageError{fill("{} - and {} both write to standard output", option, printer),
                           "import"};
        }
      }
    } else if (same_file(**out, request.model)) {
      throw UsageError{fill("{} '{}' would overwrite the model", option, **out), "import"};
    }
  }
  if (request.text && request.dot &&
      (*request.text == standard_output) == (*request.dot == standard_output) &&
      (*request.text == standard_output || same_file(*request.text, *request.dot))) {
    throw UsageError{*request.text == standard_output
                         ? std::string("--text - and --dot - both write to standard output")
                         : fill("--text and --dot name the same file '{}'", *request.dot),
                     "import"};
  }
  return request;
}

// The --dim keys that name no open dimension of the model, with the
// message that says so and lists what they could have named; empty when
// every key names one.
std::string unmatched_dims(const ImportRequest& request,
                           std::span<const graph::onnx::OpenDimension> open) {
  std::vector<std::string> keys;
  for (const auto& dimension : open) {
    if (!dimension.name.empty()) {
      keys.push_back(dimension.name);
    }
    keys.push_back(fill("{}:{}", dimension.input, dimension.axis));
  }
  std::ranges::sort(keys);
  const auto [duplicates, keys_end] = std::ranges::unique(keys);
  keys.erase(duplicates, keys_end);
  for (const auto& [key, extent] : request.options.dims) {
    if (std::ranges::binary_search(keys, key)) {
      continue;
    }
    if (keys.empty()) {
      return fill("--dim '{}' names nothing in '{}': its inputs have no open dimension", key,
                  request.model);
    }
    constexpr std::size_t listed = 8;
    std::string names;
    for (std::size_t k = 0; k < std::min(keys.size(), listed); ++k) {
      names += (k == 0 ? "" : ", ") + keys[k];
    }
    if (keys.size() > listed) {
      names += fill(" and {} more", keys.size() - listed);
    }
    return fill("--dim '{}' names no open dimension of '{}' (it has {})", key, request.model,
                names);
  }
  return {};
}

// Writes `text` to `target`: standard output (`out`) for "-", else the file,
// checked; false after saying why it could not.
bool write_to(const std::string& target, std::string_view text, std::ostream& out) {
  if (target == standard_output) {
    out << text;
    return true;
  }
  auto file = graph::command_line::Output::file(target);
  if (!file) {
    std::cerr << "shapegraph: " << file.error() << '\n';
    return false;
  }
  (*file)->stream() << text;
  if (const auto done = (*file)->finish(); !done) {
    std::cerr << "shapegraph: " << done.error() << '\n';
    return false;
  }
  return true;
}

void print_usage(std::ostream& out, std::string_view command);

int run_import(std::span<const std::string_view> args, std::ostream& out) {
  auto request = read_import_line(args);
  if (!request) {
    print_usage(out, "import");
    return 0;
  }
  const std::string& model = request->model;
  auto& options = request->options;
  if (!options.dims.empty()) {
    auto open = graph::onnx::open_dimensions_file(model);
    if (!open) {
      return report(open.error(), model);
    }
    if (const auto unmatched = unmatched_dims(*request, *open); !unmatched.empty()) {
      std::cerr << "shapegraph: " << unmatched << '\n';
      return exit_usage;
    }
  }
  if (request->values) {
    auto given = graph::onnx::read_input_values_file(*request->values, model);
    if (!given) {
      return report(given.error(), model);
    }
    options.input_values = std::move(*given);
  }
  auto imported = graph::onnx::import_model_file(model, options);
  if (!imported) {
    return report(imported.error(), model);
  }
  if (request->outputs) {
    for (const auto& output : imported->outputs) {
      out << output.name << ' ' << imported->describe(output.value) << '\n';
    }
  }
  if (request->weights) {
    print_weights(out, *imported);
  }
  if (request->summary) {
    print_counts(out, *imported);
    out << graph::summary(imported->graph);
  }
  if ((request->dot &&
       !write_to(*request->dot, graph::to_dot(imported->graph, request->dot_options), out)) ||
      (request->text && !write_to(*request->text, graph::to_text(imported->graph), out))) {
    return exit_unwritable;
  }
  return 0;
}

// The one text file that a check, dot or summary command line names, its
// DOT options read into `dot_options` when it takes them; none when it asks
// for --help.
std::optional<std::string_view> read_text_line(std::span<const std::string_view> args,
                                               std::string_view command,
                                               graph::DotOptions* dot_options) {
  GivenOnce given(command);
  std::optional<std::string_view> file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (is_help(arg)) {
      return std::nullopt;
    }
    if (arg.starts_with("-")) {
      given.note(arg);
      if (dot_options == nullptr || !read_dot_option(args, i, *dot_options, command)) {
        throw UsageError{fill("unknown option '{}'", arg), command};
      }
    } else if (file) {
      throw UsageError{fill("{} takes one text file, not also '{}'", command, arg), command};
    } else {
      file = arg;
    }
  }
  if (!file) {
    throw UsageError{fill("{} needs a text file", command), command};
  }
  return file;
}

// The graph in the text form at `path`; or the exit status after reporting
// why there is none: FILE:LINE:COLUMN: message. A line the builder refused
// makes 1, anything else the reader could not read 2.
std::expected<graph::ComputeGraph, int> read_text_form(std::string_view file) {
  const std::string path(file);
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

// Runs a command that reads one text form and prints what `print` makes
// of its graph.
template <class Print>
int run_on_text(std::span<const std::string_view> args, std::ostream& out, std::string_view command,
                graph::DotOptions* dot_options, const Print& print) {
  const auto file = read_text_line(args, command, dot_options);
  if (!file) {
    print_usage(out, command);
    return 0;
  }
  auto graph = read_text_form(*file);
  if (!graph) {
    return graph.error();
  }
  print(out, *graph);
  return 0;
}

int run_check(std::span<const std::string_view> args, std::ostream& out) {
  return run_on_text(args, out, "check", nullptr,
                     [](std::ostream& to, const graph::ComputeGraph& g) { to << g; });
}

int run_dot(std::span<const std::string_view> args, std::ostream& out) {
  graph::DotOptions options;
  return run_on_text(args, out, "dot", &options,
                     [&options](std::ostream& to, const graph::ComputeGraph& g) {
                       to << graph::to_dot(g, options);
                     });
}

int run_summary(std::span<const std::string_view> args, std::ostream& out) {
  return run_on_text(
      args, out, "summary", nullptr,
      [](std::ostream& to, const graph::ComputeGraph& g) { to << graph::summary(g); });
}

// The commands, one entry each: what the usage says of it, and what runs it.
struct Command {
  std::string_view name;
  std::string_view synopsis;
  std::string_view description;
  bool takes_dot_options;
  int (*run)(std::span<const std::string_view>, std::ostream&);
  // What the description goes on with that is computed (defaults), if any.
  std::string (*details)() = nullptr;
};

constexpr Command commands[] = {
    {"import", import_synopsis, import_description, true, run_import, import_budgets},
    {"check", check_synopsis, check_description, false, run_check},
    {"dot", dot_synopsis, dot_description, true, run_dot},
    {"summary", summary_synopsis, summary_description, false, run_summary},
};

const Command* find_command(std::string_view name) {
  const auto found = std::ranges::find(commands, name, &Command::name);
  return found == std::ranges::end(commands) ? nullptr : &*found;
}

// The usage of `command`, or of them all when it is empty.
void print_usage(std::ostream& out, std::string_view command) {
  out << "usage:\n";
  const Command* one = find_command(command);
  if (one != nullptr) {
    out << one->synopsis << one->description << (one->details ? one->details() : "")
        << (one->takes_dot_options ? dot_options_text : "") << exit_status_text;
    return;
  }
  for (const auto& each : commands) {
    out << each.synopsis;
  }
  out << help_synopsis;
  for (const auto& each : commands) {
    out << each.description << (each.details ? each.details() : "");
  }
  out << dot_options_text << exit_status_text;
}

int run(std::span<const std::string_view> args, std::ostream& out) {
  if (args.empty()) {
    throw UsageError{"a command is needed"};
  }
  if (is_help(args[0]) || args[0] == "help") {
    if (args.size() > 2 || (args.size() == 2 && find_command(args[1]) == nullptr)) {
      throw UsageError{
          fill("{} takes at most the name of a command, not '{}'", args[0], args.back())};
    }
    print_usage(out, args.size() == 2 ? args[1] : std::string_view());
    return 0;
  }
  if (args[0] == "--version") {
    if (args.size() > 1) {
      throw UsageError{fill("--version takes nothing more, not '{}'", args[1])};
    }
    out << "shapegraph " << version << '\n';
    return 0;
  }
  if (const Command* command = find_command(args[0]); command != nullptr) {
    return command->run(args.subspan(1), out);
  }
  throw UsageError{fill("unknown command '{}'", args[0])};
}

// Runs the command line, turning what it throws into the message and exit
// status.
int run_reporting(std::span<const std::string_view> args, std::ostream& out) {
  try {
    return run(args, out);
  } catch (const UsageError& error) {
    std::ostringstream usage;
    print_usage(usage, error.command);
    std::cerr << "shapegraph: " << error.message << "\n\n" << std::move(usage).str();
    return exit_usage;
  } catch (const std::bad_alloc&) {
    std::cerr << "shapegraph: out of memory\n";
    return exit_unreadable;
  } catch (const std::exception& error) {
    std::cerr << "shapegraph: " << error.what() << '\n';
    return exit_unreadable;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto out = graph::command_line::Output::standard_output();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const int status = run_reporting(args, out->stream());
    if (const auto done = out->finish(); !done) {
      std::cerr << "shapegraph: " << done.error() << '\n';
      return status == 0 ? exit_unwritable : status;
    }
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "shapegraph: out of memory\n";
    return exit_unreadable;
  }
}

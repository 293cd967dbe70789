// shapegraph-models: builds the models of the zoo (GPT-2 small, Llama-2-7B,
// BERT-base, ViT-B/16, Mistral-7B, T5-small, a Mixtral-8x7B mixture-of-experts
// layer, ResNet-50, Whisper-tiny's encoder), prints each one's listing, and
// writes each one's Graphviz DOT picture to a directory:
//
//   shapegraph-models pictures                # all nine: pictures/gpt2.dot, ...
//   shapegraph-models pictures gpt2 vit_b16   # only these
//   dot -Tsvg pictures/gpt2.dot -o gpt2.svg
//
// Options of the pictures (graph::DotOptions), for big models:
//
//   shapegraph-models pictures --fold-parameters gpt2   # weights as lines of their readers
//   shapegraph-models pictures --body-depth 0 gpt2      # each repeat as one box
//
// --fold-parameters=all folds shared parameters too, --fold-host-inputs
// (=all) folds host inputs the same way (ResNet-50's running statistics),
// --no-shapes leaves shapes out, --label-line N abbreviates label lines
// over N bytes.
//
// With --summary in place of the directory, it prints each model's summary
// instead (parameters, bytes, peak live bytes and FLOPs per kind; see
// graph/analysis/summary.hpp) and writes nothing:
//
//   shapegraph-models --summary llama2_7b
//
// With --text it writes each model's text form (graph::to_text) instead,
// and prints nothing; that is how the golden texts are made:
//
//   shapegraph-models --text models/golden    # models/golden/gpt2.text, ...
//
// A model that the graph refuses stops the command with the point it was
// building and the graph's error.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dot_option.hpp"
#include "graph_models.hpp"

namespace {

int usage() {
  std::cerr << "usage: shapegraph-models [--text] <directory> [model...]\n"
               "       shapegraph-models --summary [model...]\n"
               "  picture options: --fold-parameters[=all] --fold-host-inputs[=all]\n"
               "                   --body-depth N --no-shapes --label-line N\n"
               "  models:";
  for (const graph::models::ZooEntry& entry : graph::models::zoo()) {
    std::cerr << ' ' << entry.name;
  }
  std::cerr << '\n';
  return 2;
}

const graph::models::ZooEntry* find_model(std::string_view name) {
  for (const graph::models::ZooEntry& entry : graph::models::zoo()) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

// The arguments without the picture options, which go to `options`; false
// if an option lacks its value.
bool take_dot_options(std::span<char*> args, std::vector<char*>& rest, graph::DotOptions& options) {
  const std::vector<std::string_view> words(args.begin(), args.end());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto read = graph::command_line::read_dot_option(words, i, options);
    if (!read) {
      return false;
    }
    if (!*read) {
      rest.push_back(args[i]);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  graph::DotOptions dot_options;
  std::vector<char*> arguments;
  if (!take_dot_options(std::span(argv, static_cast<std::size_t>(argc)), arguments, dot_options)) {
    return usage();
  }
  std::span<char*> args(arguments);
  const bool summary = args.size() > 1 && std::string_view(args[1]) == "--summary";
  const bool text_forms = args.size() > 1 && std::string_view(args[1]) == "--text";
  if (text_forms) {
    args = args.subspan(1);
  }
  if (args.size() < 2 || (!summary && std::string_view(args[1]).starts_with('-'))) {
    return usage();
  }
  std::vector<const graph::models::ZooEntry*> chosen;
  for (const char* name : args.subspan(2)) {
    const graph::models::ZooEntry* entry = find_model(name);
    if (entry == nullptr) {
      std::cerr << "shapegraph-models: no model named " << name << '\n';
      return usage();
    }
    chosen.push_back(entry);
  }
  if (chosen.empty()) {
    for (const graph::models::ZooEntry& entry : graph::models::zoo()) {
      chosen.push_back(&entry);
    }
  }

  if (summary) {
    for (const graph::models::ZooEntry* entry : chosen) {
      const auto model = entry->build(graph::models::Layers::Repeat);
      if (!model) {
        std::cerr << "shapegraph-models: " << entry->name << " refused at " << model.error()
                  << '\n';
        return 1;
      }
      std::cout << "# " << model->name << '\n' << graph::summary(model->graph) << '\n';
    }
    return 0;
  }

  const std::filesystem::path directory(args[1]);
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::cerr << "shapegraph-models: cannot create " << directory.string() << ": "
              << error.message() << '\n';
    return 1;
  }
  for (const graph::models::ZooEntry* entry : chosen) {
    const auto model = entry->build(graph::models::Layers::Repeat);
    if (!model) {
      std::cerr << "shapegraph-models: " << entry->name << " refused at " << model.error() << '\n';
      return 1;
    }
    if (!text_forms) {
      std::cout << "# " << model->name << '\n' << model->graph << '\n';
    }
    const std::filesystem::path path = directory / (model->name + (text_forms ? ".text" : ".dot"));
    std::ofstream file(path, std::ios::binary);
    file << (text_forms ? graph::to_text(model->graph) : graph::to_dot(model->graph, dot_options));
    if (!file.flush()) {
      std::cerr << "shapegraph-models: cannot write " << path.string() << '\n';
      return 1;
    }
    std::cerr << "wrote " << path.string() << '\n';
  }
  return 0;
}

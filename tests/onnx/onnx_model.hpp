#pragma once

// Small ONNX models built in the tests with the generated message classes,
// and what the tests read back from importing them.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "graph/analysis/verify.hpp"
#include "graph/text/text_form.hpp"
#include "onnx.pb.h"
#include "onnx/import.hpp"

namespace onnx_test {

using graph::onnx::ImportError;

// A dimension: a number, or a symbolic name.
using Dim = std::variant<std::int64_t, std::string>;

// Builds a one-graph model of the default operator set.
class Model {
 public:
  explicit Model(std::int64_t opset = 17) {
    model_.set_ir_version(8);
    auto* entry = model_.add_opset_import();
    entry->set_domain("");
    entry->set_version(opset);
  }

  Model& input(const std::string& name, std::initializer_list<Dim> dims,
               int type = onnx::TensorProto::FLOAT) {
    auto* value = model_.mutable_graph()->add_input();
    value->set_name(name);
    auto* tensor = value->mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(type);
    auto* shape = tensor->mutable_shape();
    for (const Dim& dim : dims) {
      auto* entry = shape->add_dim();
      if (const auto* number = std::get_if<std::int64_t>(&dim)) {
        entry->set_dim_value(*number);
      } else {
        entry->set_dim_param(std::get<std::string>(dim));
      }
    }
    return *this;
  }

  // An int64 initializer of shape [values.size()], or of `dims` when given.
  Model& ints(const std::string& name, std::vector<std::int64_t> values,
              std::vector<std::int64_t> dims = {-1}) {
    auto* tensor = model_.mutable_graph()->add_initializer();
    tensor->set_name(name);
    tensor->set_data_type(onnx::TensorProto::INT64);
    if (dims == std::vector<std::int64_t>{-1}) {
      dims = {static_cast<std::int64_t>(values.size())};
    }
    for (const auto dim : dims) {
      tensor->add_dims(dim);
    }
    for (const auto value : values) {
      tensor->add_int64_data(value);
    }
    return *this;
  }

  // A float initializer of shape `dims`.
  Model& floats(const std::string& name, std::vector<float> values,
                std::vector<std::int64_t> dims) {
    auto* tensor = model_.mutable_graph()->add_initializer();
    tensor->set_name(name);
    tensor->set_data_type(onnx::TensorProto::FLOAT);
    for (const auto dim : dims) {
      tensor->add_dims(dim);
    }
    for (const auto value : values) {
      tensor->add_float_data(value);
    }
    return *this;
  }

  // An initializer as given: raw or typed data, stored in the file or not.
  Model& tensor(onnx::TensorProto tensor) {
    *model_.mutable_graph()->add_initializer() = std::move(tensor);
    return *this;
  }

  Model& node(
      const std::string& op, std::initializer_list<std::string> inputs,
      std::initializer_list<std::string> outputs,
      std::initializer_list<std::pair<
          std::string, std::variant<std::int64_t, float, std::vector<std::int64_t>, std::string>>>
          attributes = {}) {
    auto* node = model_.mutable_graph()->add_node();
    node->set_op_type(op);
    node->set_name(op + std::to_string(model_.graph().node_size()));
    for (const auto& name : inputs) {
      node->add_input(name);
    }
    for (const auto& name : outputs) {
      node->add_output(name);
    }
    for (const auto& [name, value] : attributes) {
      auto* attribute = node->add_attribute();
      attribute->set_name(name);
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        attribute->set_type(onnx::AttributeProto::INT);
        attribute->set_i(*integer);
      } else if (const auto* real = std::get_if<float>(&value)) {
        attribute->set_type(onnx::AttributeProto::FLOAT);
        attribute->set_f(*real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        attribute->set_type(onnx::AttributeProto::STRING);
        attribute->set_s(*text);
      } else {
        attribute->set_type(onnx::AttributeProto::INTS);
        for (const auto entry : std::get<std::vector<std::int64_t>>(value)) {
          attribute->add_ints(entry);
        }
      }
    }
    return *this;
  }

  // Puts the last node in operator domain `domain`.
  Model& domain(const std::string& domain) {
    auto* nodes = model_.mutable_graph()->mutable_node();
    nodes->Mutable(nodes->size() - 1)->set_domain(domain);
    return *this;
  }

  // An initializer given whole, of any type and contents.
  Model& initializer(onnx::TensorProto tensor) {
    *model_.mutable_graph()->add_initializer() = std::move(tensor);
    return *this;
  }

  // The message itself, for a test that damages it in ways the builder
  // does not offer.
  [[nodiscard]] onnx::ModelProto& proto() noexcept { return model_; }

  // Names the last node `name`; "" leaves it without a name.
  Model& named(const std::string& name) {
    auto* nodes = model_.mutable_graph()->mutable_node();
    nodes->Mutable(nodes->size() - 1)->set_name(name);
    return *this;
  }

  Model& output(const std::string& name) {
    model_.mutable_graph()->add_output()->set_name(name);
    return *this;
  }

  [[nodiscard]] std::string bytes() const { return model_.SerializeAsString(); }

  [[nodiscard]] std::expected<graph::onnx::Imported, ImportError> import(
      const graph::onnx::ImportOptions& options = {}) const {
    const std::string text = bytes();
    auto imported =
        graph::onnx::import_model(std::as_bytes(std::span(text.data(), text.size())), options);
    // Every graph an import builds holds what its kinds' rules give.
    if (imported) {
      const auto verified = graph::verify(imported->graph);
      CHECK_MESSAGE(verified.has_value(), graph::to_string(verified.error()));
    }
    return imported;
  }

 private:
  onnx::ModelProto model_;
};

// The first output's type and shape, or the refusal's message.
inline std::string first_output(const Model& model) {
  auto imported = model.import();
  if (!imported) {
    return (imported.error().kind == ImportError::Kind::Refused ? "refused: " : "unreadable: ") +
           imported.error().message;
  }
  return imported->describe(imported->outputs.at(0).value);
}

// Every output's type and shape, or the refusal's message.
inline std::vector<std::string> all_outputs(const Model& model) {
  auto imported = model.import();
  if (!imported) {
    return {"refused: " + imported.error().message};
  }
  std::vector<std::string> described;
  for (const auto& output : imported->outputs) {
    described.push_back(imported->describe(output.value));
  }
  return described;
}

inline std::size_t operation_count(const Model& model) {
  auto imported = model.import();
  REQUIRE(imported);
  return imported->graph.operations().size();
}

// The imported graph's text form (graph::to_text), whose operation lines
// show every option each operation recorded; or the refusal's message.
//
// The names the importer gives operations (after their nodes) are left out,
// so that a row states the options alone; tests/onnx/names_test.cpp checks
// the names. A graph input's name stays.
inline std::string without_operation_names(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    // "%3 = KEYWORD "NAME" ...": the name is a quoted literal right after a
    // keyword that is not an input's or a sequence's.
    const std::size_t equals = line.find(" = ");
    const std::size_t keyword = equals == std::string_view::npos ? equals : equals + 3;
    const std::size_t space = keyword == std::string_view::npos ? keyword : line.find(' ', keyword);
    if (space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '"') {
      const std::string_view word = line.substr(keyword, space - keyword);
      if (word != "host_input" && word != "parameter" && word != "sequence") {
        std::size_t close = space + 2;
        while (close < line.size() && line[close] != '"') {
          close += line[close] == '\\' ? 2 : 1;
        }
        kept.append(line.substr(0, space));
        line.remove_prefix(std::min(close + 1, line.size()));
      }
    }
    kept.append(line);
  }
  return kept;
}

inline std::string imported_text(const Model& model,
                                 const graph::onnx::ImportOptions& options = {}) {
  auto imported = model.import(options);
  if (!imported) {
    return (imported.error().kind == ImportError::Kind::Refused ? "refused: " : "unreadable: ") +
           imported.error().message;
  }
  return without_operation_names(graph::to_text(imported->graph));
}

}  // namespace onnx_test

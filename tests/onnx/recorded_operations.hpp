#pragma once

// What an import recorded, for the tests that check a mapping's options
// and attribute defaults: the operation lines of the imported graph's text
// form, which show every option each operation recorded.

#include <doctest/doctest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "onnx/onnx_model.hpp"

namespace onnx_test {

// One attribute of a node, as Model::node takes it.
using Attribute =
    std::pair<std::string,
              std::variant<std::int64_t, float, std::vector<std::int64_t>, std::string>>;
using Attributes = std::initializer_list<Attribute>;
using Ints = std::vector<std::int64_t>;

// The imported graph's operation lines, one a line, without its inputs and
// outputs; only those that contain `only` when it is given. A refused or
// unreadable model gives "refused: " or "unreadable: " and the message.
inline std::string recorded(const Model& model, std::string_view only = {}) {
  const std::string text = imported_text(model);
  if (!text.starts_with("shapegraph-text")) {
    return text;
  }
  std::istringstream lines(text);
  std::string line;
  std::string kept;
  while (std::getline(lines, line)) {
    const bool operation = line.starts_with('%') && !line.contains("= host_input ");
    if (operation && (only.empty() || line.contains(only))) {
      kept += kept.empty() ? "" : "\n";
      kept += line;
    }
  }
  return kept;
}

// A row of a table of mappings: the model, and the operation lines it
// records (those that contain `only`, when given). An expected refusal is
// written "refused: " (or "unreadable: ") and the end of its message.
struct Recorded {
  std::string_view name;
  Model model;
  std::string_view expected;
  std::string_view only = {};
};

inline void check_recorded(std::span<const Recorded> rows) {
  for (const Recorded& row : rows) {
    CAPTURE(row.name);
    const std::string got = recorded(row.model, row.only);
    for (const std::string_view failure : {"refused: ", "unreadable: "}) {
      if (row.expected.starts_with(failure)) {
        CHECK(got.starts_with(failure));
        CHECK_MESSAGE(got.ends_with(row.expected.substr(failure.size())), got);
      }
    }
    if (!row.expected.starts_with("refused: ") && !row.expected.starts_with("unreadable: ")) {
      CHECK(got == row.expected);
    }
  }
}

}  // namespace onnx_test

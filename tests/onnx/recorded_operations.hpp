#pragma once

// What an import recorded, for the tests that check a mapping's options
// and attribute defaults: the operation lines of the imported graph's text
// form, which show every option each operation recorded.

#include <doctest/doctest.h>

#include <algorithm>
#include <cstddef>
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

// The values a line of the text form names, in order: "%3, %4 = split %2
// {...}" gives 3, 4 and 2.
inline std::vector<std::size_t> value_numbers(std::string_view line) {
  std::vector<std::size_t> numbers;
  for (std::size_t at = line.find('%'); at != std::string_view::npos; at = line.find('%', at + 1)) {
    std::size_t number = 0;
    std::size_t end = at + 1;
    for (; end < line.size() && line[end] >= '0' && line[end] <= '9'; ++end) {
      number = number * 10 + static_cast<std::size_t>(line[end] - '0');
    }
    if (end > at + 1) {
      numbers.push_back(number);
    }
  }
  return numbers;
}

// The text form's lines with the operations in one order whatever order
// they were appended in (the order in which a compiler evaluates the
// arguments of nested appends differs): the inputs first, then the
// operations as a walk from each output through its operands, left to
// right, reaches them after their operands; the values renumbered so.
inline std::vector<std::string> canonical_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  // The line that defines each value, and what each line reads and defines.
  std::vector<std::size_t> defined_by;
  std::vector<std::vector<std::size_t>> reads(lines.size());
  std::vector<std::vector<std::size_t>> defines(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t equals = line.find(" = ");
    if (!line.starts_with('%') || equals == std::string_view::npos) {
      continue;
    }
    defines[i] = value_numbers(line.substr(0, equals));
    reads[i] = value_numbers(line.substr(equals));
    for (const std::size_t value : defines[i]) {
      defined_by.resize(std::max(defined_by.size(), value + 1), lines.size());
      defined_by[value] = i;
    }
  }
  std::vector<std::size_t> order;
  std::vector<bool> placed(lines.size(), false);
  const auto place = [&](auto& self, std::size_t i) -> void {
    if (placed[i]) {
      return;
    }
    placed[i] = true;
    for (const std::size_t value : reads[i]) {
      if (value < defined_by.size() && defined_by[value] < lines.size()) {
        self(self, defined_by[value]);
      }
    }
    order.push_back(i);
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].contains("= host_input ")) {
      place(place, i);
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("output ")) {
      for (const std::size_t value : value_numbers(lines[i])) {
        if (value < defined_by.size() && defined_by[value] < lines.size()) {
          place(place, defined_by[value]);
        }
      }
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!defines[i].empty()) {
      place(place, i);
    }
  }
  std::vector<std::size_t> renumbered(defined_by.size(), 0);
  std::size_t next = 0;
  for (const std::size_t i : order) {
    for (const std::size_t value : defines[i]) {
      renumbered[value] = next++;
    }
  }
  std::vector<std::string> result;
  for (const std::size_t i : order) {
    std::string line;
    const std::string& from = lines[i];
    for (std::size_t at = 0; at < from.size(); ++at) {
      line += from[at];
      if (from[at] != '%') {
        continue;
      }
      std::size_t end = at + 1;
      std::size_t number = 0;
      for (; end < from.size() && from[end] >= '0' && from[end] <= '9'; ++end) {
        number = number * 10 + static_cast<std::size_t>(from[end] - '0');
      }
      if (end > at + 1 && number < renumbered.size()) {
        line += std::to_string(renumbered[number]);
        at = end - 1;
      }
    }
    result.push_back(std::move(line));
  }
  return result;
}

// The imported graph's operation lines in canonical_lines' order, one a
// line, without its inputs and outputs; only those that contain `only`
// when it is given. A refused or unreadable model gives "refused: " or
// "unreadable: " and the message.
inline std::string recorded(const Model& model, std::string_view only = {}) {
  const std::string text = imported_text(model);
  if (!text.starts_with("shapegraph-text")) {
    return text;
  }
  std::string kept;
  for (const std::string& line : canonical_lines(text)) {
    if (!line.contains("= host_input ") && (only.empty() || line.contains(only))) {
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

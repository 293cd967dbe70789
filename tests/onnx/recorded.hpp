#pragma once

// What an import recorded, for the tests that check each operator's
// translation operation by operation: the imported graph's text form
// (graph::to_text) without its first line and its graph inputs (which the
// model itself gives), its operations put in an order of their own: from
// the first output to the last, each operation after its operands, which
// are visited first to last, and numbered in that order. A composition's
// steps are appended in the order its calls' arguments are evaluated,
// which one compiler takes right to left and another left to right; the
// order here depends on what each operation takes, not on that.
//
// Each line ends in a newline and the whole starts with one, so that a
// table writes it as a raw string whose lines stand at the margin:
//
//   R"(
//   %1 = unary %0 {op: leaky_relu, alpha: 0.01} : f32[2, 3]
//   output %1
//   )"

#include <doctest/doctest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "onnx/onnx_model.hpp"

namespace onnx_test {

namespace recorded_detail {

// The values (%k) a line names, in the order it names them.
inline std::vector<std::size_t> values_named(std::string_view line) {
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size() &&
        std::isdigit(static_cast<unsigned char>(line[i + 1])) != 0) {
      std::size_t number = 0;
      while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])) != 0) {
        number = number * 10 + static_cast<std::size_t>(line[++i] - '0');
      }
      named.push_back(number);
    }
  }
  return named;
}

// `line` with each value it names renumbered by `numbers`.
inline std::string renumbered(std::string_view line,
                              const std::map<std::size_t, std::size_t>& numbers) {
  std::string out;
  const std::vector<std::size_t> named = values_named(line);
  std::size_t next = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    out.push_back(line[i]);
    if (line[i] == '%' && i + 1 < line.size() &&
        std::isdigit(static_cast<unsigned char>(line[i + 1])) != 0) {
      while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])) != 0) {
        ++i;
      }
      out += std::to_string(numbers.at(named[next++]));
    }
  }
  return out;
}

}  // namespace recorded_detail

inline std::string recorded(const Model& model) {
  using recorded_detail::renumbered;
  using recorded_detail::values_named;
  const std::string text = imported_text(model);
  if (!text.starts_with("shapegraph-text ")) {
    return text;  // the refusal
  }
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // Each value's defining line; graph inputs keep their numbers.
  std::map<std::size_t, std::string_view> defining;
  std::map<std::size_t, std::size_t> numbers;
  std::vector<std::size_t> outputs;
  for (const std::string_view line :
       lines.size() > 1 ? std::span(lines).subspan(1) : std::span<std::string_view>()) {
    const std::vector<std::size_t> named = values_named(line);
    if (line.ends_with("{") || named.empty()) {
      return text;  // a repeat: kept as it is
    }
    if (line.starts_with("output ")) {
      outputs.push_back(named.front());
    } else if (line.find(" = host_input ") != std::string_view::npos) {
      const std::size_t number = numbers.size();
      numbers[named.front()] = number;
    } else {
      defining[named.front()] = line;
    }
  }
  std::string kept = "\n";
  const auto visit = [&](auto& self, std::size_t value) -> void {
    if (numbers.contains(value)) {
      return;
    }
    const std::string_view line = defining.at(value);
    const std::vector<std::size_t> named = values_named(line);
    for (std::size_t i = 1; i < named.size(); ++i) {
      self(self, named[i]);
    }
    const std::size_t number = numbers.size();
    numbers[value] = number;
    kept.append(renumbered(line, numbers)).push_back('\n');
  };
  for (const std::size_t output : outputs) {
    visit(visit, output);
  }
  for (const auto& [value, line] : defining) {
    visit(visit, value);  // operations no output needs
  }
  for (const std::size_t output : outputs) {
    kept.append("output %").append(std::to_string(numbers.at(output))).push_back('\n');
  }
  return kept;
}

// A node's attributes, as Model::node takes them.
using AttributeValue = std::variant<std::int64_t, float, std::vector<std::int64_t>, std::string>;
using Attributes = std::initializer_list<std::pair<std::string, AttributeValue>>;

// A row of a table of translations: a model and what its import records
// (or the refusal's message).
struct Recorded {
  std::string_view name;
  Model model;
  std::string_view expected;
};

inline void check_recorded(std::span<const Recorded> rows) {
  for (const Recorded& row : rows) {
    CAPTURE(row.name);
    CHECK(recorded(row.model) == row.expected);
  }
}

}  // namespace onnx_test

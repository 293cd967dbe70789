#pragma once

// What an import recorded, for the tests that check each operator's
// translation operation by operation (recorded_in_order, and the rows of a
// table of translations): the imported graph's text form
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

// A value (%k) a line names: where it stands, and its number.
struct Named {
  std::size_t at = 0;
  std::size_t length = 0;
  std::size_t number = 0;
};

// The values a line names, in the order it names them; quoted names
// (a parameter's, say) are skipped.
inline std::vector<Named> values_named(std::string_view line) {
  const auto digit = [&](std::size_t i) {
    return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0;
  };
  std::vector<Named> named;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        i += line[i] == '\\' ? 1 : 0;
      }
    } else if (line[i] == '%' && digit(i + 1)) {
      Named value{.at = i};
      while (digit(i + 1)) {
        value.number = value.number * 10 + static_cast<std::size_t>(line[++i] - '0');
      }
      value.length = i + 1 - value.at;
      named.push_back(value);
    }
  }
  return named;
}

// `line` with each value it names renumbered by `numbers`.
inline std::string renumbered(std::string_view line,
                              const std::map<std::size_t, std::size_t>& numbers) {
  std::string out;
  std::size_t copied = 0;
  for (const Named& value : values_named(line)) {
    out.append(line.substr(copied, value.at - copied));
    out.append("%").append(std::to_string(numbers.at(value.number)));
    copied = value.at + value.length;
  }
  return out.append(line.substr(copied));
}

// How many values a line defines: those named before its " = ".
inline std::size_t results_of(std::string_view line, const std::vector<Named>& named) {
  const std::size_t equals = line.find(" = ");
  std::size_t count = 0;
  while (count < named.size() && named[count].at < equals) {
    ++count;
  }
  return count;
}

}  // namespace recorded_detail

inline std::string recorded_in_order(const Model& model) {
  using recorded_detail::Named;
  using recorded_detail::renumbered;
  using recorded_detail::results_of;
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
  // The line that defines each value; graph inputs keep their numbers.
  std::map<std::size_t, std::string_view> defining;
  std::map<std::size_t, std::size_t> numbers;
  std::vector<std::size_t> outputs;
  for (const std::string_view line :
       lines.size() > 1 ? std::span(lines).subspan(1) : std::span<std::string_view>()) {
    const std::vector<Named> named = values_named(line);
    if (line.ends_with("{") || named.empty()) {
      return text;  // a repeat: kept as it is
    }
    if (line.starts_with("output ")) {
      outputs.push_back(named.front().number);
    } else if (line.find(" = host_input ") != std::string_view::npos) {
      const std::size_t number = numbers.size();
      numbers[named.front().number] = number;
    } else {
      for (std::size_t i = 0; i < results_of(line, named); ++i) {
        defining[named[i].number] = line;
      }
    }
  }
  std::string kept = "\n";
  const auto visit = [&](auto& self, std::size_t value) -> void {
    if (numbers.contains(value)) {
      return;
    }
    const std::string_view line = defining.at(value);
    const std::vector<Named> named = values_named(line);
    const std::size_t results = results_of(line, named);
    for (std::size_t i = results; i < named.size(); ++i) {
      self(self, named[i].number);
    }
    for (std::size_t i = 0; i < results; ++i) {
      const std::size_t number = numbers.size();
      numbers[named[i].number] = number;
    }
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
struct Translation {
  std::string_view name;
  Model model;
  std::string_view expected;
};

inline void check_translations(std::span<const Translation> rows) {
  for (const Translation& row : rows) {
    CAPTURE(row.name);
    CHECK(recorded_in_order(row.model) == row.expected);
  }
}

}  // namespace onnx_test

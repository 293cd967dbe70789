#pragma once

// The picture options (graph::DotOptions) that the shapegraph command and
// the shapegraph-models example take, read by one function so that both
// accept the same words and say the same thing about a wrong value. A
// header of the command-line programs, not of the library.

#include <charconv>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "graph/text/dot.hpp"

namespace graph::command_line {

// `given` as a count, or the message naming `option` that refuses it.
inline std::expected<std::size_t, std::string> dot_count(std::string_view option,
                                                         std::string_view given) {
  std::size_t count = 0;
  const char* end = given.data() + given.size();
  if (given.empty() ||
      std::from_chars(given.data(), end, count) != std::from_chars_result{end, std::errc{}}) {
    return std::unexpected(std::string(option) + " takes a count, not '" + std::string(given) +
                           "'");
  }
  return count;
}

// Reads the DOT option at args[i], and its value, into `options`, leaving
// i at the last argument it read: false when args[i] is not a DOT option,
// the message when its value is missing or not a count.
inline std::expected<bool, std::string> read_dot_option(std::span<const std::string_view> args,
                                                        std::size_t& i,
                                                        graph::DotOptions& options) {
  const std::string_view arg = args[i];
  const auto count = [&]() -> std::expected<std::size_t, std::string> {
    if (i + 1 >= args.size()) {
      return std::unexpected(std::string(arg) + " needs a value");
    }
    return dot_count(arg, args[++i]);
  };
  if (arg == "--fold-parameters") {
    options.fold_parameters = graph::DotOptions::Fold::OnlyReader;
  } else if (arg == "--fold-parameters=all") {
    options.fold_parameters = graph::DotOptions::Fold::EveryReader;
  } else if (arg == "--fold-host-inputs") {
    options.fold_host_inputs = graph::DotOptions::Fold::OnlyReader;
  } else if (arg == "--fold-host-inputs=all") {
    options.fold_host_inputs = graph::DotOptions::Fold::EveryReader;
  } else if (arg == "--body-depth" || arg == "--label-line") {
    const auto value = count();
    if (!value) {
      return std::unexpected(value.error());
    }
    (arg == "--body-depth" ? options.body_depth : options.longest_label_line) = *value;
  } else if (arg == "--no-shapes") {
    options.shapes = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace graph::command_line

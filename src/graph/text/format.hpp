#pragma once

// std::format support: where the standard library has <format>, the
// identifiers, shapes, errors, operation kinds and graphs (the listing)
// format with exactly the text of their operator<< renderings, and accept
// the standard string options (fill, alignment, width, precision as
// truncation).
//
// Example:
//
//   std::format("{}", graph::TensorShape{4, 1, 32});   // TensorShape([4, 1, 32])
//   std::format("{:>12}|", graph::ValueId{7});          // "  ValueId(7)|"
//   std::format("refused: {}", result.error());          // refused: EmptyName
//
// Without <format> (libstdc++ before 13, for instance) this header declares
// nothing, so including it is always safe; operator<< and to_string are
// there either way.

#include <version>

#if defined(__cpp_lib_format)

#include <format>
#include <string_view>

#include "graph/building/compute_graph.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/text/graph_listing.hpp"
#include "graph/text/record_text.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::detail {

// Formats a T as its to_string rendering, laid out like a string. Building
// on the string_view formatter gives the standard string options for free.
template <class T>
struct RenderingFormatter : std::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const T& value, FormatContext& context) const {
    // Unqualified, so that a kind's to_string in graph::op is found too.
    using graph::to_string;
    return std::formatter<std::string_view>::format(to_string(value), context);
  }
};

}  // namespace graph::detail

template <>
struct std::formatter<graph::TensorShape> : graph::detail::RenderingFormatter<graph::TensorShape> {
};

template <>
struct std::formatter<graph::ValueId> : graph::detail::RenderingFormatter<graph::ValueId> {};

template <>
struct std::formatter<graph::OperationId> : graph::detail::RenderingFormatter<graph::OperationId> {
};

template <>
struct std::formatter<graph::ValueSequenceId>
    : graph::detail::RenderingFormatter<graph::ValueSequenceId> {};

template <>
struct std::formatter<graph::GraphError> : graph::detail::RenderingFormatter<graph::GraphError> {};

template <>
struct std::formatter<graph::op::OpKind> : graph::detail::RenderingFormatter<graph::op::OpKind> {};

template <>
struct std::formatter<graph::ComputeGraph>
    : graph::detail::RenderingFormatter<graph::ComputeGraph> {};

#endif  // defined(__cpp_lib_format)

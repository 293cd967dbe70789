#pragma once

// Composing one ONNX operator from several graph operations. A handler
// that needs a chain of appends (LogSoftmax as softmax then log, a loss as
// a dozen steps) writes it as straight-line calls on a Compose: each call
// appends one operation and returns its value; the first refusal is kept,
// every later call appends nothing, and `result` hands the refusal back.
//
//   Compose c(node);
//   const ValueId x = c.operand(0);
//   const ValueId y = c.unary(UnaryOp::Log, c.softmax(x, axis));
//   return c.result(0, y);   // defines output 0, or fails as the first step did

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "onnx/importer.hpp"

namespace graph::onnx::detail {

class Compose {
 public:
  explicit Compose(Node& node) noexcept : node_(node) {}

  [[nodiscard]] bool failed() const noexcept { return failure_.has_value(); }
  [[nodiscard]] Node& node() noexcept { return node_; }
  // Stops the composition with `failure`, unless one is kept already.
  void fail(Failure failure) {
    if (!failure_) {
      failure_ = std::move(failure);
    }
  }

  [[nodiscard]] ValueId operand(std::size_t index) {
    return ok() ? step(node_.operand(index)) : ValueId{};
  }
  [[nodiscard]] ValueId add(ValueId a, ValueId b) {
    return ok() ? step(node_.append(node_.graph().add(a, b))) : ValueId{};
  }
  [[nodiscard]] ValueId binary(BinaryOp op, ValueId a, ValueId b) {
    return ok() ? step(node_.append(node_.graph().binary(op, a, b))) : ValueId{};
  }
  [[nodiscard]] ValueId sub(ValueId a, ValueId b) { return binary(BinaryOp::Subtract, a, b); }
  [[nodiscard]] ValueId mul(ValueId a, ValueId b) { return binary(BinaryOp::Multiply, a, b); }
  [[nodiscard]] ValueId div(ValueId a, ValueId b) { return binary(BinaryOp::Divide, a, b); }
  [[nodiscard]] ValueId gemm(ValueId a, ValueId b, GemmOptions options = {}) {
    return ok() ? step(node_.append(node_.graph().gemm_with_options(a, b, options))) : ValueId{};
  }
  [[nodiscard]] ValueId gather(ValueId table, ValueId indices, std::uint32_t axis) {
    return ok() ? step(node_.append(node_.graph().gather(table, indices, axis))) : ValueId{};
  }
  [[nodiscard]] ValueId gather_elements(ValueId data, ValueId indices, std::uint32_t axis) {
    return ok() ? step(node_.append(node_.graph().gather_elements(data, indices, axis)))
                : ValueId{};
  }
  [[nodiscard]] ValueId scatter_add(ValueId data, ValueId indices, ValueId updates,
                                    std::uint32_t axis) {
    return ok() ? step(node_.append(node_.graph().scatter_add(data, indices, updates, axis)))
                : ValueId{};
  }
  [[nodiscard]] ValueId slice(ValueId x, SliceOptions options) {
    return ok() ? step(node_.append(node_.graph().slice(x, options))) : ValueId{};
  }
  [[nodiscard]] ValueId concat(std::span<const ValueId> values, std::uint32_t axis) {
    return ok() ? step(node_.append(node_.graph().concat(values, axis))) : ValueId{};
  }
  [[nodiscard]] ValueId unary(UnaryOp op, ValueId x) {
    return ok() ? step(node_.append(node_.graph().unary(op, x))) : ValueId{};
  }
  [[nodiscard]] ValueId compare(CompareOp op, ValueId a, ValueId b) {
    return ok() ? step(node_.append(node_.graph().compare(op, a, b))) : ValueId{};
  }
  [[nodiscard]] ValueId logical(LogicalOp op, ValueId a, ValueId b) {
    return ok() ? step(node_.append(node_.graph().logical(op, a, b))) : ValueId{};
  }
  [[nodiscard]] ValueId where(ValueId condition, ValueId a, ValueId b) {
    return ok() ? step(node_.append(node_.graph().where(condition, a, b))) : ValueId{};
  }
  // `x` as `type`; `x` itself when it is of that type.
  [[nodiscard]] ValueId cast(ValueId x, ElementType type) {
    if (!ok() || node_.type_of(x) == type) {
      return x;
    }
    return step(node_.append(node_.graph().cast(x, type)));
  }
  [[nodiscard]] ValueId softmax(ValueId x, std::uint32_t axis) {
    return ok() ? step(node_.append(node_.graph().softmax(x, axis))) : ValueId{};
  }
  [[nodiscard]] ValueId reduce(ValueId x, ReduceOp op, std::span<const std::uint32_t> axes,
                               bool keep_dims) {
    if (!ok()) {
      return ValueId{};
    }
    ReduceOptions options{op, {}, keep_dims};
    for (const std::uint32_t axis : axes) {
      options.axes.push_back(axis);
    }
    return step(node_.append(node_.graph().reduce(x, std::move(options))));
  }
  // `x` given the extents `shape` (itself when it has them already).
  [[nodiscard]] ValueId view(ValueId x, std::span<const std::uint32_t> shape) {
    if (!ok() || std::ranges::equal(node_.shape_of(x).dimensions, shape)) {
      return x;
    }
    return step(node_.append(node_.graph().view(x, shape)));
  }
  [[nodiscard]] ValueId permute(ValueId x, std::span<const std::uint32_t> axes) {
    return ok() ? step(node_.append(node_.graph().permute(x, axes))) : ValueId{};
  }
  [[nodiscard]] ValueId expand(ValueId x, std::span<const std::uint32_t> shape) {
    if (!ok() || std::ranges::equal(node_.shape_of(x).dimensions, shape)) {
      return x;
    }
    return step(node_.append(node_.graph().expand(x, shape)));
  }
  [[nodiscard]] ValueId iota(std::span<const std::uint32_t> shape, std::uint32_t axis,
                             ElementType type) {
    return ok() ? step(node_.append(node_.graph().iota(shape, axis, type))) : ValueId{};
  }
  // A value of `type` and `shape` whose every element is `number`.
  [[nodiscard]] ValueId literal(op::Number number, ElementType type,
                                const TensorShape& shape = {}) {
    return ok() ? step(node_.literal(number, type, shape)) : ValueId{};
  }

  // Defines result `index` as `value`, or fails as the composition did.
  [[nodiscard]] Outcome<> result(std::size_t index, ValueId value) {
    if (failure_) {
      return std::unexpected(*failure_);
    }
    return node_.define_graph(index, value);
  }
  // Whether the composition has failed so far, as an Outcome.
  [[nodiscard]] Outcome<> status() const {
    if (failure_) {
      return std::unexpected(*failure_);
    }
    return {};
  }

 private:
  [[nodiscard]] bool ok() const noexcept { return !failure_; }
  [[nodiscard]] ValueId step(Outcome<ValueId> made) {
    if (!made) {
      fail(std::move(made.error()));
      return ValueId{};
    }
    return *made;
  }

  Node& node_;
  std::optional<Failure> failure_;
};

}  // namespace graph::onnx::detail

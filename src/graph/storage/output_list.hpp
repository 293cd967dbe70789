#pragma once

// OutputList: the outputs of a graph, in the order of their first marking,
// each once.
//
// Beside the list, one bit per value number says which values are marked,
// so that marking is O(1) amortised however many outputs there are: a
// graph of 10^5 outputs marks them in linear time, where a scan of the list
// for each would take the square. The bits are a lookup aid, sized by the
// largest value marked so far; they are copied with the list but not
// compared: two lists are equal when they hold the same values in the same
// order. Not part of the public interface.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/vocabulary/ids.hpp"

namespace graph::detail {

class OutputList {
 public:
  // Adds `value` at the end unless it is marked already; true when it was
  // added. `first_value` is the graph's first value number, the same on
  // every call, and at most value.number, so that the bits start there.
  // Strong guarantee: on std::bad_alloc nothing changes.
  bool mark(ValueId value, std::uint32_t first_value);

  [[nodiscard]] std::span<const ValueId> values() const noexcept {
    return {order_.data(), order_.size()};
  }
  [[nodiscard]] std::size_t size() const noexcept { return order_.size(); }

  // Keeps the first `size` outputs and unmarks the rest, as if they had
  // never been marked; `first_value` as for mark.
  void truncate(std::size_t size, std::uint32_t first_value) noexcept;

  friend bool operator==(const OutputList& left, const OutputList& right) noexcept {
    return left.order_ == right.order_;
  }

 private:
  // The bits of one word of marked_.
  static constexpr std::size_t word_bits = 64;

  std::vector<ValueId> order_;
  // Bit i of word i / word_bits for the value number less the first i: in
  // words rather than a std::vector<bool>, whose class every includer of
  // the graph would otherwise instantiate.
  std::vector<std::uint64_t> marked_;
};

}  // namespace graph::detail

#pragma once

// ValueSet: the set of values a graph knows, in ValueId order.
//
// A graph hands out value numbers consecutively, so the set is always one
// unbroken run of numbers [first, end) and is stored as just those two
// bounds: membership is a comparison and nothing is allocated per value.
// Inserting anything but the next number breaks that representation and
// throws InvariantFailure("value numbers are consecutive").
//
// Example:
//
//   graph::ValueSet values;
//   values.insert(graph::ValueId{0});
//   values.insert(graph::ValueId{1});
//   values.contains(graph::ValueId{1});   // true
//   for (graph::ValueId v : values) {}    // ValueId(0), ValueId(1)

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "graph/vocabulary/ids.hpp"

namespace graph {

class ValueSet {
 public:
  class Iterator {
   public:
    using value_type = ValueId;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(std::uint32_t number) noexcept : number_(number) {}
    ValueId operator*() const noexcept { return ValueId{number_}; }
    Iterator& operator++() noexcept {
      ++number_;
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++number_;
      return before;
    }
    friend bool operator==(Iterator, Iterator) = default;

   private:
    std::uint32_t number_ = 0;
  };

  ValueSet() = default;
  ValueSet(const ValueSet&) = default;
  ValueSet& operator=(const ValueSet&) = default;
  // A moved-from set is empty, as a moved-from container is. Moving a set
  // onto itself keeps it as it was.
  ValueSet(ValueSet&& other) noexcept
      : first_(std::exchange(other.first_, 0)), end_(std::exchange(other.end_, 0)) {}
  ValueSet& operator=(ValueSet&& other) noexcept {
    const std::uint32_t first = std::exchange(other.first_, 0);
    const std::uint32_t end = std::exchange(other.end_, 0);
    first_ = first;
    end_ = end;
    return *this;
  }
  ~ValueSet() = default;

  // One comparison: below first_, the unsigned difference wraps past
  // every offset in the run.
  [[nodiscard]] bool contains(ValueId value) const noexcept {
    return value.number - first_ < end_ - first_;
  }
  [[nodiscard]] std::size_t size() const noexcept { return end_ - first_; }
  [[nodiscard]] bool empty() const noexcept { return end_ == first_; }

  [[nodiscard]] Iterator begin() const noexcept { return Iterator(first_); }
  [[nodiscard]] Iterator end() const noexcept { return Iterator(end_); }

  // Adds `value`, which must follow the largest member (any value when the
  // set is empty). Inline, since every append makes one; the throws are out
  // of line.
  void insert(ValueId value) {
    if (empty()) {
      first_ = value.number;
    } else if (value.number != end_) {
      not_consecutive();
    }
    // A ValueId of 4294967295 is never handed out, so end_ cannot wrap here
    // when values come from a graph's counter; guard it all the same.
    if (value.number == UINT32_MAX) {
      past_last_number();
    }
    end_ = value.number + 1;
  }

  // insert for a caller that hands out the numbers itself, in order, from
  // a counter that never reaches 4294967295 (a fragment's next_value):
  // `value` follows the largest member, so neither check of insert can
  // fail and neither is made.
  void insert_next(ValueId value) noexcept {
    if (empty()) {
      first_ = value.number;
    }
    end_ = value.number + 1;
  }

  friend bool operator==(const ValueSet& left, const ValueSet& right) noexcept {
    return left.size() == right.size() && (left.empty() || left.first_ == right.first_);
  }

 private:
  [[noreturn]] static void not_consecutive();
  [[noreturn]] static void past_last_number();

  std::uint32_t first_ = 0;
  std::uint32_t end_ = 0;
};

}  // namespace graph

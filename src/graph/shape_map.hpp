#pragma once

// ShapeMap: the shape of every value a graph knows, keyed and iterated in
// ValueId order.
//
// Value numbers are consecutive, so the map is a flat array of shapes
// indexed by number minus the first key: a lookup is an index, and with
// shapes stored inline up to rank 6, adding one allocates nothing beyond the
// array's amortised growth. Inserting any key but the next one throws
// InvariantFailure("value numbers are consecutive").
//
// Example:
//
//   graph::ShapeMap shapes;
//   shapes.insert(graph::ValueId{0}, graph::TensorShape{2, 3});
//   shapes.find(graph::ValueId{0});   // points at TensorShape([2, 3])
//   shapes.find(graph::ValueId{1});   // null
//   for (auto [value, shape] : shapes) {}

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "graph/ids.hpp"
#include "graph/tensor_shape.hpp"

namespace graph {

class ShapeMap {
 public:
  using Entry = std::pair<ValueId, const TensorShape&>;

  class Iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(std::uint32_t first, const TensorShape* at) noexcept : first_(first), at_(at) {}
    Entry operator*() const noexcept;
    Iterator& operator++() noexcept {
      ++at_;
      ++index_;
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& left, const Iterator& right) noexcept {
      return left.at_ == right.at_;
    }

   private:
    std::uint32_t first_ = 0;
    std::uint32_t index_ = 0;
    const TensorShape* at_ = nullptr;
  };

  // The shape stored for `value`, or null when there is none.
  // One comparison: below first_, the unsigned difference wraps past every
  // index the array can hold, since its keys all fit 32 bits.
  [[nodiscard]] const TensorShape* find(ValueId value) const noexcept {
    const std::uint32_t index = value.number - first_;
    return index < shapes_.size() ? &shapes_[index] : nullptr;
  }
  [[nodiscard]] bool contains(ValueId value) const noexcept { return find(value) != nullptr; }
  [[nodiscard]] std::size_t size() const noexcept { return shapes_.size(); }
  [[nodiscard]] bool empty() const noexcept { return shapes_.empty(); }

  [[nodiscard]] Iterator begin() const noexcept { return {first_, shapes_.data()}; }
  [[nodiscard]] Iterator end() const noexcept { return {first_, shapes_.data() + shapes_.size()}; }

  // Makes room for `count` more entries, growing geometrically, so that the
  // next `count` inserts cannot throw. May throw std::bad_alloc; the map is
  // unchanged then.
  [[gnu::always_inline]] void make_room(std::size_t count) {
    if (count > shapes_.capacity() - shapes_.size()) {
      grow(count);
    }
  }
  void reserve(std::size_t total) { shapes_.reserve(total); }

  // Adds `shape` under `value`, which must follow the largest key (any key
  // when the map is empty). Inline, since every append makes one.
  [[gnu::always_inline]] void insert(ValueId value, TensorShape&& shape) {
    take_key(value);
    shapes_.push_back(std::move(shape));
  }
  void insert(ValueId value, const TensorShape& shape) {
    take_key(value);
    shapes_.push_back(shape);
  }

  friend bool operator==(const ShapeMap& left, const ShapeMap& right) {
    return left.shapes_ == right.shapes_ && (left.empty() || left.first_ == right.first_);
  }

 private:
  // Checks that `value` is the next key, before anything is stored.
  [[gnu::always_inline]] void take_key(ValueId value) {
    if (shapes_.empty()) {
      first_ = value.number;
    } else if (value.number != std::uint64_t{first_} + shapes_.size()) {
      not_consecutive();
    }
  }

  // Grows the array geometrically to hold `count` more entries.
  void grow(std::size_t count);
  [[noreturn]] static void not_consecutive();

  std::uint32_t first_ = 0;
  std::vector<TensorShape> shapes_;
};

inline ShapeMap::Entry ShapeMap::Iterator::operator*() const noexcept {
  return {ValueId{first_ + index_}, *at_};
}

}  // namespace graph

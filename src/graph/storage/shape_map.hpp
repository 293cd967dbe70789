#pragma once

// ShapeMap: the shape and element type of every value a graph knows, keyed
// and iterated in ValueId order.
//
// Value numbers are consecutive, so a key is found by its index, its number
// minus the first key. The shapes live in blocks that never move once
// allocated: the first holds 8 shapes and each next one twice as many as
// the one before, so index i lies in block bit_width(i + 8) - 4, and finding
// it takes a few instructions. Each slot keeps its value's element type
// right after the shape, in one 32-byte entry (a 28-byte shape, the type
// byte and padding), so that one address reaches both. Growing adds a block
// and leaves the stored shapes where they are: a pointer or reference to a
// stored shape stays valid until the map is destroyed or assigned to, and a
// move hands the blocks over, so such a pointer then refers into the map
// moved to.
// Iterators are positions, valid as long as the map holds their entry.
//
// With shapes stored inline up to rank 6, adding one allocates nothing
// beyond the occasional new block. Inserting any key but the next one throws
// InvariantFailure("value numbers are consecutive").
//
// Example:
//
//   graph::ShapeMap shapes;
//   shapes.insert(graph::ValueId{0}, graph::TensorShape{2, 3});
//   shapes.find(graph::ValueId{0});   // points at TensorShape([2, 3])
//   shapes.type(graph::ValueId{0});   // ElementType::F32, the default
//   shapes.find(graph::ValueId{1});   // null
//   for (auto [value, shape] : shapes) {}

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

class ShapeMap {
  // One value's entry: its shape (28 bytes), then its element type, padded
  // to 32 bytes, so that a slot's address is its offset shifted. Built in
  // place when the value is inserted, destroyed with the map (or by
  // truncate).
  struct Slot {
    template <class Shape>
    Slot(Shape&& from, ElementType of) noexcept(std::is_nothrow_constructible_v<TensorShape, Shape>)
        : shape(std::forward<Shape>(from)), type(of) {}
    TensorShape shape;
    ElementType type;
  };
  static_assert(sizeof(Slot) == 32, "a shape and its type in 32 bytes, a shift apart");

 public:
  using Entry = std::pair<ValueId, const TensorShape&>;

  class Iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(const ShapeMap* map, std::uint32_t index) noexcept : map_(map), index_(index) {}
    Entry operator*() const noexcept { return {ValueId{map_->first_ + index_}, map_->at(index_)}; }
    Iterator& operator++() noexcept {
      ++index_;
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator& left, const Iterator& right) noexcept {
      return left.map_ == right.map_ && left.index_ == right.index_;
    }

   private:
    const ShapeMap* map_ = nullptr;
    std::uint32_t index_ = 0;
  };

  ShapeMap() noexcept = default;
  ShapeMap(const ShapeMap& other);
  // A moved-from map is empty; moving a map onto itself keeps it as it was.
  ShapeMap(ShapeMap&& other) noexcept;
  // Strong guarantee: if a copy throws, this map is unchanged.
  ShapeMap& operator=(const ShapeMap& other);
  ShapeMap& operator=(ShapeMap&& other) noexcept;
  ~ShapeMap();

  // The most entries a map can hold: one per 32-bit value number.
  [[nodiscard]] static constexpr std::size_t max_size() noexcept {
    return std::numeric_limits<std::uint32_t>::max();
  }

  // The shape stored for `value`, or null when there is none.
  // One comparison: below first_, the unsigned difference wraps past every
  // index the map holds, since its keys all fit 32 bits.
  [[nodiscard]] const TensorShape* find(ValueId value) const noexcept {
    const std::uint32_t index = value.number - first_;
    return index < size_ ? &at(index) : nullptr;
  }
  // find, also writing the value's element type into `type` when the map
  // holds it (one lookup for both).
  [[nodiscard]] const TensorShape* find(ValueId value, ElementType& type) const noexcept {
    return holds(value) ? &known_shape(value, type) : nullptr;
  }
  // Whether the map holds `value`: find's comparison alone.
  [[nodiscard]] bool holds(ValueId value) const noexcept { return value.number - first_ < size_; }
  // The shape of `value`, which the map must hold (holds says so), and its
  // element type written into `type`: the lookup of find without the
  // comparison, and a reference that a caller need not test for null.
  [[nodiscard]] const TensorShape& known_shape(ValueId value, ElementType& type) const noexcept {
    const Slot& slot = slot_at(value.number - first_);
    type = slot.type;
    return slot.shape;
  }
  [[nodiscard]] bool contains(ValueId value) const noexcept { return find(value) != nullptr; }

  // The element type stored for `value`, or nothing when there is none.
  [[nodiscard]] std::optional<ElementType> type(ValueId value) const noexcept {
    const std::uint32_t index = value.number - first_;
    if (index >= size_) {
      return std::nullopt;
    }
    return type_at(index);
  }
  // The element type of `value`, which the map must hold (found by find).
  [[nodiscard]] ElementType known_type(ValueId value) const noexcept {
    return type_at(value.number - first_);
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  [[nodiscard]] Iterator begin() const noexcept { return {this, 0}; }
  [[nodiscard]] Iterator end() const noexcept { return {this, size_}; }

  // Makes room for `count` more entries, so that the next `count` inserts
  // cannot throw. Throws std::bad_alloc, or std::length_error beyond
  // max_size(); the entries are unchanged then.
  void make_room(std::size_t count) {
    if (count > capacity_ - size_) {
      grow(count);
    }
  }
  // Makes room for `total` entries in all; as make_room.
  void reserve(std::size_t total) {
    if (total > capacity_) {
      grow(total - size_);
    }
  }

  // Adds `shape` and `type` under `value`, which must follow the largest key
  // (any key when the map is empty). Cannot throw after make_room, unless
  // copying the shape does; otherwise it may add a block first. Inline,
  // since every append makes one.
  void insert(ValueId value, TensorShape&& shape, ElementType type = ElementType::F32) {
    Slot* slot = next_slot(value);
    count_heap(&std::construct_at(slot, std::move(shape), type)->shape);
    ++size_;
  }
  // insert for a caller that has just made room (make_room) and hands out
  // the keys itself, in order (a fragment, from its next_value): neither
  // the capacity nor the key is checked.
  // insert_next_inline copies `shape`, whose extents the caller knows to be
  // inline (rank 6 at most), so that the copy cannot throw and adds nothing
  // on the heap.
  void insert_next(ValueId value, TensorShape&& shape, ElementType type) noexcept {
    count_heap(&emplace_next(value, std::move(shape), type));
  }
  void insert_next_inline(ValueId value, const TensorShape& shape, ElementType type) noexcept {
    emplace_next(value, shape, type);
  }
  void insert(ValueId value, const TensorShape& shape, ElementType type = ElementType::F32) {
    Slot* slot = next_slot(value);
    count_heap(&std::construct_at(slot, shape, type)->shape);
    ++size_;
  }

  // Keeps the first `count` entries and removes the rest (nothing when the
  // map holds no more); the room stays. Undoes inserts, such as those of a
  // repeat body that appended to the graph enclosing it.
  void truncate(std::size_t count) noexcept;

  friend bool operator==(const ShapeMap& left, const ShapeMap& right) noexcept;

 private:
  // The first block holds 2^first_block_bits shapes, and each next one
  // twice as many, up to the one whose sum exceeds max_size().
  static constexpr unsigned first_block_bits = 3;
  static constexpr std::uint64_t first_block_size = std::uint64_t{1} << first_block_bits;
  static constexpr unsigned last_block_bits = 32;

  // The position of the highest bit set in `position`, which is not 0:
  // bit_width(position) - 1, written as g++ turns it into one instruction
  // (bsr) wherever it is inlined.
  [[nodiscard]] static unsigned highest_bit(std::uint64_t position) noexcept {
    return 63U ^ static_cast<unsigned>(std::countl_zero(position));
  }

  // The slot of index `index`, which must lie below capacity_. Counting
  // from first_block_size, the block of 2^b slots starts at position 2^b,
  // so the position's highest bit names the block and the bits below it
  // are the offset. blocks_ is indexed by that bit directly (its first
  // entries stay unused), which saves a subtraction on every lookup.
  [[nodiscard]] Slot& slot_at(std::uint32_t index) const noexcept {
    const std::uint64_t position = std::uint64_t{index} + first_block_size;
    const unsigned highest = highest_bit(position);
    return blocks_[highest][position ^ (std::uint64_t{1} << highest)];
  }
  [[nodiscard]] TensorShape& at(std::uint32_t index) const noexcept { return slot_at(index).shape; }
  [[nodiscard]] ElementType type_at(std::uint32_t index) const noexcept {
    return slot_at(index).type;
  }

  // The slot for `value`, after checking that it is the next key and making
  // room for it, before anything is stored.
  Slot* next_slot(ValueId value) {
    if (size_ == capacity_) [[unlikely]] {
      grow(1);
    }
    return key_slot(value);
  }

  // The slot for `value`, in room already made, after checking that it is
  // the next key.
  Slot* key_slot(ValueId value) {
    if (size_ == 0) {
      first_ = value.number;
    } else if (value.number != std::uint64_t{first_} + size_) {
      not_consecutive();
    }
    return &slot_at(size_);
  }

  // The slots of the block numbered `block` from 0, the first one.
  [[nodiscard]] static std::size_t block_size(std::uint32_t block) noexcept {
    return static_cast<std::size_t>(first_block_size << block);
  }
  [[nodiscard]] Slot*& block(std::uint32_t number) noexcept {
    return blocks_[first_block_bits + number];
  }

  // The next entry, `value` of `type`, built from `shape`; as insert_next.
  template <class Shape>
  TensorShape& emplace_next(ValueId value, Shape&& shape, ElementType type) noexcept {
    if (size_ == 0) {
      first_ = value.number;
    }
    Slot* slot = std::construct_at(&slot_at(size_), std::forward<Shape>(shape), type);
    ++size_;
    return slot->shape;
  }

  // Counts `stored`, just stored, in heap_shapes_ when its extents are on
  // the heap.
  void count_heap(const TensorShape* stored) noexcept {
    heap_shapes_ += stored->dimensions.is_inline() ? 0U : 1U;
  }

  // Adds blocks until `count` more entries fit.
  void grow(std::size_t count);
  void steal(ShapeMap& other) noexcept;
  void release() noexcept;
  [[noreturn]] static void not_consecutive();

  std::uint32_t first_ = 0;
  std::uint32_t size_ = 0;
  // How many stored shapes keep their extents on the heap (beyond rank 6).
  // While none does, no shape's destructor would do anything, so the map is
  // freed block by block without visiting its shapes.
  std::uint32_t heap_shapes_ = 0;
  std::size_t capacity_ = 0;  // the slots in the blocks held
  std::uint32_t blocks_held_ = 0;
  std::array<Slot*, last_block_bits + 1> blocks_{};
};

}  // namespace graph

/*
 * Copies, moves, grows and frees the blocks behind the map. Slots below size_ hold built entries,
 * and those from there to capacity_ are raw memory, so each path here keeps the two counts in step
 * with what is built and allocated. Both assignments end in release followed by steal.
 */
#include "graph/storage/shape_map.hpp"

#include <algorithm>
#include <stdexcept>

#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

// Starts from the empty map, so that its destructor frees what was built
// if a shape's copy throws half-way.
ShapeMap::ShapeMap(const ShapeMap& other) : ShapeMap() {
  if (other.empty()) {
    return;
  }
  make_room(other.size_);
  first_ = other.first_;
  // size_ rises only after a slot is built, so a throwing copy leaves exactly the built slots for
  // the destructor.
  for (std::uint32_t index = 0; index < other.size_; ++index) {
    const Slot& from = other.slot_at(index);
    count_heap(&std::construct_at(&slot_at(index), from.shape, from.type)->shape);
    ++size_;
  }
}

ShapeMap::ShapeMap(ShapeMap&& other) noexcept { steal(other); }

ShapeMap& ShapeMap::operator=(const ShapeMap& other) {
  if (this != &other) {
    ShapeMap copy(other);
    release();
    steal(copy);
  }
  return *this;
}

ShapeMap& ShapeMap::operator=(ShapeMap&& other) noexcept {
  if (this != &other) {
    release();
    steal(other);
  }
  return *this;
}

ShapeMap::~ShapeMap() { release(); }

bool operator==(const ShapeMap& left, const ShapeMap& right) noexcept {
  if (left.size_ != right.size_ || (!left.empty() && left.first_ != right.first_)) {
    return false;
  }
  for (std::uint32_t index = 0; index < left.size_; ++index) {
    if (left.type_at(index) != right.type_at(index) || left.at(index) != right.at(index)) {
      return false;
    }
  }
  return true;
}

void ShapeMap::truncate(std::size_t count) noexcept {
  while (size_ > count) {
    --size_;
    Slot& removed = slot_at(size_);
    // Reads the shape, so it has to come before the slot is destroyed.
    heap_shapes_ -= removed.shape.dimensions.is_inline() ? 0U : 1U;
    std::destroy_at(&removed);
  }
}

void ShapeMap::grow(std::size_t count) {
  if (count > max_size() - size_) {
    throw std::length_error("ShapeMap cannot hold that many shapes");
  }
  const std::size_t wanted = size_ + count;
  std::allocator<Slot> allocator;
  // An empty map asked for 20 entries adds blocks of 8 and 16, for a capacity of 24. Each block is
  // counted once allocated, so if a later allocation throws, the map still owns and frees the
  // earlier ones.
  while (capacity_ < wanted) {
    const std::size_t slots = block_size(blocks_held_);
    block(blocks_held_) = allocator.allocate(slots);
    ++blocks_held_;
    capacity_ += slots;
  }
}

// The target must hold no blocks, being new or just released, since its pointers are overwritten
// without being freed.
void ShapeMap::steal(ShapeMap& other) noexcept {
  first_ = std::exchange(other.first_, 0);
  size_ = std::exchange(other.size_, 0);
  heap_shapes_ = std::exchange(other.heap_shapes_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  blocks_held_ = std::exchange(other.blocks_held_, 0);
  blocks_ = std::exchange(other.blocks_, {});
}

void ShapeMap::release() noexcept {
  std::allocator<Slot> allocator;
  std::size_t left = size_;
  for (std::uint32_t number = 0; number < blocks_held_; ++number) {
    const std::size_t slots = block_size(number);
    // With 10 entries in blocks of 8 and 16, this gives 8, then 2; a block with no entries gives
    // 0.
    const std::size_t used = std::min(left, slots);
    if (heap_shapes_ != 0) {
      std::destroy_n(block(number), used);
    }
    left -= used;
    allocator.deallocate(block(number), slots);
  }
  first_ = 0;
  size_ = 0;
  heap_shapes_ = 0;
  capacity_ = 0;
  blocks_held_ = 0;
  blocks_ = {};
}

void ShapeMap::not_consecutive() { throw InvariantFailure("value numbers are consecutive"); }

}  // namespace graph

#include "graph/storage/output_list.hpp"

#include <algorithm>
#include <cstddef>

#include "graph/support/room.hpp"

namespace graph::detail {

bool OutputList::mark(ValueId value, std::uint32_t first_value) {
  const std::size_t index = value.number - first_value;
  const std::size_t word = index / word_bits;
  const std::uint64_t bit = std::uint64_t{1} << (index % word_bits);
  if (word < marked_.size() && (marked_[word] & bit) != 0) {
    return false;
  }
  // Both allocations come first. Growing the bits alone changes nothing a
  // caller can observe: the new bits are clear.
  make_room_for_one(order_);
  if (word >= marked_.size()) {
    // Geometric, so that marking values in rising order stays linear.
    marked_.resize(std::max(word + 1, marked_.size() * 2));
  }
  marked_[word] |= bit;
  order_.push_back(value);
  return true;
}

void OutputList::truncate(std::size_t size, std::uint32_t first_value) noexcept {
  while (order_.size() > size) {
    const std::size_t index = order_.back().number - first_value;
    marked_[index / word_bits] &= ~(std::uint64_t{1} << (index % word_bits));
    order_.pop_back();
  }
}

}  // namespace graph::detail

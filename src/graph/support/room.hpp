#pragma once

// Growing a list (a std::vector or a SmallVector) ahead of a change, so that
// the append that follows cannot throw and a failed allocation happens
// before anything is modified.

#include <algorithm>
#include <cstddef>

namespace graph::detail {

// Grows `list` geometrically, like push_back, to hold one more element.
template <class List>
void grow_for_one(List& list) {
  list.reserve(std::max<std::size_t>(list.capacity() * 2, 8));
}

// Ensures room for one more element. The check is inline, since every
// append makes it; the growth is a call of its own.
template <class List>
inline void make_room_for_one(List& list) {
  if (list.size() == list.capacity()) [[unlikely]] {
    grow_for_one(list);
  }
}

}  // namespace graph::detail

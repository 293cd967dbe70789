#pragma once

// Growing a std::vector ahead of a change, so that the push_back that
// follows cannot throw and a failed allocation happens before anything is
// modified.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace graph::detail {

// Ensures room for one more element, growing geometrically like push_back.
template <class T>
void make_room_for_one(std::vector<T>& list) {
  if (list.size() == list.capacity()) {
    list.reserve(std::max<std::size_t>(list.capacity() * 2, 8));
  }
}

}  // namespace graph::detail

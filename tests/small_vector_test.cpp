#include "graph/small_vector.hpp"

#include <doctest/doctest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using Small = graph::SmallVector<std::uint32_t, 3>;

TEST_CASE("a small vector keeps its elements across the move from inline to heap") {
  Small list;
  std::vector<std::uint32_t> expected;
  for (std::uint32_t i = 0; i < 100; ++i) {
    list.push_back(i * 7);
    expected.push_back(i * 7);
    REQUIRE(list.size() == expected.size());
    CHECK(list.is_inline() == (list.size() <= 3));
    CHECK(std::vector<std::uint32_t>(list.begin(), list.end()) == expected);
  }
  // Copies and moves of heap-backed lists are deep and leave the source valid.
  Small copy = list;
  copy[0] = 1;
  CHECK(list[0] == 0);
  Small moved = std::move(copy);
  CHECK(moved.size() == 100);
  CHECK(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  copy = moved;
  CHECK(copy == moved);
  copy.resize(2);
  CHECK(copy == Small{1, 7});
  copy.clear();
  CHECK(copy.empty());
}

TEST_CASE("a small vector appends an element of itself while growing") {
  Small list{1, 2, 3};
  list.push_back(list[0]);  // the argument lives in the storage being replaced
  CHECK(list == Small{1, 2, 3, 1});

  graph::SmallVector<std::string, 1> names;
  names.push_back("a long string that does not fit the small buffer");
  names.push_back(names.front());
  CHECK(names[1] == names[0]);
}

TEST_CASE("a small vector is a contiguous range") {
  const Small list{4, 5, 6};
  const std::span<const std::uint32_t> view = list;
  CHECK(view.size() == 3);
  CHECK(view[2] == 6);
  CHECK(Small(view) == list);
}

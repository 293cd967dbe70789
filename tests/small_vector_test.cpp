/*
 * Exercises `graph::SmallVector`, a contiguous list that holds up to its inline count of elements
 * inside the object and moves them to a heap block once they no longer fit. The cases drive lists
 * across that boundary by pushing, reserving, resizing, assigning, copying and moving. They then
 * compare contents, `is_inline`, `capacity` and `data()`, where an unchanged address shows that
 * nothing was reallocated. Strings, one- and two-byte integers and a move-counting type cover
 * elements that are costly, tiny or sensitive to extra moves.
 */
#include "graph/support/small_vector.hpp"

#include <doctest/doctest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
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
    // Three inline slots: sizes 1 to 3 stay in the object, and the fourth push goes to the heap.
    CHECK(list.is_inline() == (list.size() <= 3));
    CHECK(std::vector<std::uint32_t>(list.begin(), list.end()) == expected);
  }
  // Copies and moves of heap-backed lists are deep and leave the source valid.
  Small copy = list;
  copy[0] = 1;
  // The first element pushed was 0 * 7 = 0, so still reading 0 here shows that the write to `copy`
  // went to separate storage.
  CHECK(list[0] == 0);
  Small moved = std::move(copy);
  CHECK(moved.size() == 100);
  CHECK(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  copy = moved;
  CHECK(copy == moved);
  copy.resize(2);
  // The 1 is the value written above and the 7 is 1 * 7; `resize` cuts from the end.
  CHECK(copy == Small{1, 7});
  copy.clear();
  CHECK(copy.empty());
}

TEST_CASE("a small vector of elements smaller than its capacity count grows on the heap") {
  // A heap block keeps its capacity before the elements: with one- and
  // two-byte elements the elements must not overwrite it.
  graph::SmallVector<std::uint8_t, 2> bytes;
  graph::SmallVector<std::uint16_t, 2> halves;
  for (std::uint32_t i = 0; i < 200; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(0xA0U + i));
    halves.push_back(static_cast<std::uint16_t>(0xBEE0U + i));
    REQUIRE(bytes.capacity() >= bytes.size());
    // If element bytes overwrote the stored capacity, it would read back as a number far above
    // this bound, which is 10 at size 1 and 408 at size 200.
    REQUIRE(bytes.capacity() <= 2 * bytes.size() + 8);
    REQUIRE(halves.capacity() <= 2 * halves.size() + 8);
  }
  // Read back only after all the growth, so that damage done by a later reallocation or capacity
  // write shows too.
  for (std::uint32_t i = 0; i < 200; ++i) {
    CHECK(bytes[i] == static_cast<std::uint8_t>(0xA0U + i));
    CHECK(halves[i] == static_cast<std::uint16_t>(0xBEE0U + i));
  }
  const graph::SmallVector<std::uint8_t, 2> copy = bytes;
  CHECK(copy == bytes);
}

TEST_CASE("a small vector appends an element of itself while growing") {
  // The inline slots are already full, so the next push has to grow.
  Small list{1, 2, 3};
  list.push_back(list[0]);  // the argument lives in the storage being replaced
  CHECK(list == Small{1, 2, 3, 1});

  graph::SmallVector<std::string, 1> names;
  names.push_back("a long string that does not fit the small buffer");
  // With one inline slot this push grows as well. If the old string were moved out before the
  // argument was copied, the new element would not match.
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

TEST_CASE("a small vector with no inline slot is a growable array") {
  graph::SmallVector<std::string, 0> names;
  CHECK(names.data() == nullptr);
  // Inline here means that there is no heap block, even though there is no slot to hold an
  // element.
  CHECK(names.is_inline());
  for (int i = 0; i < 20; ++i) {
    names.push_back(std::string(40, static_cast<char>('a' + i)));
  }
  CHECK(names.size() == 20);
  CHECK(names[19] == std::string(40, 't'));
  graph::SmallVector<std::string, 0> copy = names;
  CHECK(copy == names);
  const graph::SmallVector<std::string, 0> moved = std::move(copy);
  CHECK(moved == names);
  CHECK(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
}

TEST_CASE("unchecked_emplace_back appends into room made beforehand") {
  graph::SmallVector<std::string, 0> names;
  // `unchecked_emplace_back` relies on the caller for room, so the reserve must cover both
  // appends.
  names.reserve(2);
  const std::string* const storage = names.data();
  names.unchecked_emplace_back("first");
  names.unchecked_emplace_back(3, 'x');
  CHECK(names.data() == storage);  // nothing moved
  CHECK(names == graph::SmallVector<std::string, 0>{"first", "xxx"});
}

TEST_CASE("assign replaces the elements whichever storage either list is in") {
  const Small inline_source{1, 2};
  const Small heap_source{1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    Small target;
    const Small* source;
  };
  const std::vector<Case> cases = {
      {"inline over inline", Small{9, 9, 9}, &inline_source},
      {"heap over inline", Small{9}, &heap_source},
      {"inline over heap", Small{9, 9, 9, 9, 9, 9}, &inline_source},
      {"heap over heap", Small{9, 9, 9, 9, 9, 9, 9}, &heap_source},
  };
  // Each case is taken by value because `assign` changes the target while the table is const.
  for (Case c : cases) {
    CAPTURE(c.name);
    c.target.assign(*c.source);
    CHECK(c.target == *c.source);
    // Assigns a one-element view of the source, so a target that held more must also shrink.
    c.target.assign(std::span<const std::uint32_t>(*c.source).first(1));
    CHECK(c.target == Small{1});
  }
  Small self{7, 8};
  // Source and target share storage here, so clearing the target first would lose the elements.
  self.assign(self);
  CHECK(self == Small{7, 8});
}

TEST_CASE("resize_for_overwrite keeps the elements it already had") {
  Small list{1, 2};
  list.resize_for_overwrite(5);  // leaves the inline buffer
  REQUIRE(list.size() == 5);
  CHECK(list[0] == 1);
  CHECK(list[1] == 2);
  // The new places hold no promised values until they are written, so the test fills them before
  // comparing the whole list.
  for (std::uint32_t i = 2; i < 5; ++i) {
    list[i] = i + 1;
  }
  CHECK(list == Small{1, 2, 3, 4, 5});
  list.resize_for_overwrite(1);
  CHECK(list == Small{1});
}

TEST_CASE("unchecked_emplace_back_from builds the element and its parts in place") {
  struct Tracked {
    int moves = 0;
    Tracked() = default;
    // Each move adds one to the count of its source, so `moves` tells how many moves an element
    // went through to reach its place.
    Tracked(Tracked&& other) noexcept : moves(other.moves + 1) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(Tracked&&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() = default;
  };
  struct Record {
    Tracked part;
  };
  graph::SmallVector<Record, 0> records;
  // Room for both records up front: growing would move the first one and raise its count.
  records.reserve(2);
  // The lambda returns a prvalue, which initializes the element directly, so the count stays 0.
  records.unchecked_emplace_back_from([] { return Record{Tracked{}}; });
  records.unchecked_emplace_back(Tracked{});  // forwarded, so moved in once
  CHECK(records[0].part.moves == 0);
  CHECK(records[1].part.moves == 1);
}

// With inline slots the object is a 32-bit size and those slots: the
// capacity of a heap block lives in the block.
static_assert(sizeof(graph::SmallVector<std::uint32_t, 6>) == 28);
static_assert(sizeof(graph::SmallVector<std::uint32_t, 3>) == 16);
static_assert(sizeof(graph::SmallVector<std::uint32_t, 2>) == 12);

TEST_CASE("a small vector on the heap keeps its capacity through reserve, shrinking and moves") {
  Small list{1, 2, 3};
  CHECK(list.capacity() == 3);
  list.reserve(2);  // asks for less than it holds: nothing changes
  CHECK(list.is_inline());
  list.reserve(40);
  CHECK(!list.is_inline());
  // The block has exactly the room asked for, so the 37 pushes below fill it to the last place.
  CHECK(list.capacity() == 40);
  CHECK(list == Small{1, 2, 3});
  const std::uint32_t* const storage = list.data();
  for (std::uint32_t i = 4; i <= 40; ++i) {
    list.push_back(i);
  }
  CHECK(list.data() == storage);  // the room reserved was enough
  CHECK(list.size() == 40);
  list.resize(1);  // shrinking keeps the block
  CHECK(!list.is_inline());
  CHECK(list.capacity() == 40);
  CHECK(list == Small{1});
  list.push_back(2);
  CHECK(list.data() == storage);
  Small moved = std::move(list);
  // Moving a heap-backed list hands over its block, so the address and the capacity of 40 go with
  // it.
  CHECK(moved.data() == storage);
  CHECK(moved.capacity() == 40);
  CHECK(list.is_inline());  // NOLINT(bugprone-use-after-move): moved-from is empty
  CHECK(list.capacity() == 3);
  list = moved;
  CHECK(list == Small{1, 2});
  CHECK(list.is_inline());  // a copy of two fits inline
  CHECK(Small::max_size() == 2147483647U);
  // 2^31 is one more than `max_size`; the request must throw and leave the list as it was.
  CHECK_THROWS_AS(list.reserve(std::size_t{1} << 31U), std::length_error);
  CHECK(list == Small{1, 2});
}

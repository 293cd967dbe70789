/*
 * Checks a graph shape as a plain value: the product of its extents with overflow caught,
 * equality, rendering, and storage that copies do not share. A table of extents drives the product
 * check through the free function and the member together, so the two cannot drift apart. The
 * later cases need no graph either, and the last one fixes how the identifier types render and
 * order.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph.hpp"

using graph::TensorShape;

TEST_CASE("element count multiplies the extents and guards every step") {
  struct Case {
    std::vector<std::uint32_t> extents;
    std::optional<std::uint64_t> count;  // nothing: beyond 64 bits
  };
  // The rows sit at the edges of the arithmetic: 65536 * 65536 is one past 32 bits, 4294967295
  // squared still fits 64 bits, and one more factor of 2 does not. No extents at all give the
  // empty product, 1.
  const std::vector<Case> cases = {
      {{}, 1},
      {{0}, 0},
      {{4, 1, 32}, 128},
      {{65536, 65536}, 4294967296ULL},
      {{4294967295, 4294967295}, 18446744065119617025ULL},
      {{4294967295, 4294967295, 2}, std::nullopt},
      // The overflow happens before the 0 is reached.
      {{4294967295, 4294967295, 2, 0}, std::nullopt},
      // A running product of 0 never overflows afterwards.
      {{0, 4294967295, 4294967295, 4294967295}, 0},
  };
  for (const Case& c : cases) {
    const TensorShape shape(c.extents);
    CAPTURE(graph::to_string(shape));
    CHECK(graph::checked_element_count(c.extents) == c.count);
    // One overflow has two faces: checked_element_count gives nothing, while elements() throws
    // InvariantFailure.
    if (c.count) {
      CHECK(shape.elements() == *c.count);
    } else {
      CHECK_THROWS_WITH_AS(static_cast<void>(shape.elements()), "attempt to multiply with overflow",
                           graph::InvariantFailure);
    }
  }
}

TEST_CASE("shapes compare extent by extent and render their extents") {
  CHECK(TensorShape{2, 3} != TensorShape{3, 2});
  CHECK(TensorShape{} == TensorShape{});
  CHECK(TensorShape{1} != TensorShape{});
  // Equal counts do not make equal shapes: both hold one element, yet the ranks are 1 and 0.
  CHECK(TensorShape{1}.elements() == TensorShape{}.elements());

  CHECK(graph::to_string(TensorShape{4, 1, 32}) == "TensorShape([4, 1, 32])");
  CHECK(graph::to_string(TensorShape{}) == "TensorShape([])");
  CHECK(graph::to_string(TensorShape{0}) == "TensorShape([0])");
  CHECK(TensorShape{}.rank() == 0);
  CHECK(TensorShape{4, 1, 32}.rank() == 3);
}

TEST_CASE("a copied shape is independent of its original, inline or on the heap") {
  for (const std::size_t rank : {std::size_t{3}, std::size_t{6}, std::size_t{7}, std::size_t{40}}) {
    CAPTURE(rank);
    std::vector<std::uint32_t> extents(rank);
    for (std::size_t i = 0; i < rank; ++i) {
      // Extent i is i + 1, so dimension 0 starts at 1 and the 99 written through the copy would
      // show up in the original if they shared storage.
      extents[i] = static_cast<std::uint32_t>(i + 1);
    }
    TensorShape original(extents);
    TensorShape copy = original;
    copy.dimensions[0] = 99;
    CHECK(original.dimensions[0] == 1);
    CHECK(original != copy);

    TensorShape moved = std::move(copy);
    CHECK(moved.dimensions[0] == 99);
    CHECK(moved.rank() == rank);
    // Assigns over a shape that already holds extents of the same rank, a different path from
    // constructing a new one.
    original = moved;
    CHECK(original == moved);
  }
}

TEST_CASE("identifiers render with their type name") {
  CHECK(graph::to_string(graph::ValueId{7}) == "ValueId(7)");
  CHECK(graph::to_string(graph::ValueSequenceId{2}) == "ValueSequenceId(2)");
  CHECK(graph::to_string(graph::OperationId{3}) == "OperationId(3)");
  CHECK(graph::ValueId{1} < graph::ValueId{2});
  CHECK(graph::to_string(graph::ValueId{4294967295}) == "ValueId(4294967295)");
}

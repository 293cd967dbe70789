/*
 * Runs the steps by which a graph gains an operation one at a time: checking a name, validating
 * inputs, working out result shapes, handing out numbers and appending. The tests keep the tables
 * and counters themselves, so they can see what a step took and that a refusal took nothing.
 * Mistakes a caller can make come back as errors in a Result, while a broken assumption between
 * steps throws InvariantFailure. The value set and the shape map must receive the same numbers,
 * each one above the last.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph.hpp"

using graph::GraphError;
using graph::TensorShape;
using graph::ValueId;

namespace {

// The parts of a graph, handed to the pipeline steps one by one.
struct Parts {
  // values and shapes describe the same set of numbers and have to grow together. Each counter
  // holds the next number to hand out, not the last one used.
  graph::OperationList operations;
  graph::ValueSet values;
  graph::ShapeMap shapes;
  std::uint32_t next_operation = 0;
  std::uint32_t next_value = 0;

  // Adds a value that no operation produced, as an input would be, and enters it in both tables
  // under the number the counter had before the call.
  ValueId add_value(TensorShape shape) {
    const ValueId value{next_value++};
    values.insert(value);
    shapes.insert(value, std::move(shape));
    return value;
  }
};

}  // namespace

TEST_CASE("nonempty copies a name exactly and refuses only the empty one") {
  using namespace std::string_literals;
  // The suffix s keeps "\0" a string of one character; as a plain literal it would end at the NUL
  // and turn into the empty name.
  for (const std::string& name : {" "s, "a b"s, "\0"s, "\xff"s}) {
    CHECK(*graph::nonempty(name) == name);
  }
  CHECK(graph::nonempty("").error() == GraphError(GraphError::EmptyName{}));
}

TEST_CASE("input validation reports the first unknown value in input order") {
  Parts parts;
  const ValueId a = parts.add_value({2});
  // Only a, which is ValueId(0), is known. Both 9 and 12 are missing, and 9 is reported because it
  // comes first.
  const std::vector<ValueId> inputs = {a, ValueId{9}, ValueId{12}};
  CHECK(graph::to_string(graph::validate_inputs(parts.values, inputs).error()) ==
        "UnknownValue(ValueId(9))");
  // Shape inference looks the inputs up itself and names the same value. It does so although gelu
  // is given three inputs here, so the unknown value is reported ahead of their number.
  CHECK(graph::to_string(
            graph::result_shapes(graph::op::OpKind::gelu(), inputs, parts.shapes).error()) ==
        "UnknownValue(ValueId(9))");
  const std::vector<ValueId> known = {a, a};
  CHECK(graph::validate_inputs(parts.values, known).has_value());
  // Each mention of a value contributes its shape.
  const auto shapes = graph::result_shapes(graph::op::OpKind::add({}), known, parts.shapes);
  REQUIRE(shapes.has_value());
  CHECK((*shapes)[0] == TensorShape{2});
}

TEST_CASE("allocate_values hands out consecutive numbers and advances the counter") {
  // Starting at 5, three values take 5, 6 and 7 and leave the counter at 8. Asking for none leaves
  // it there.
  std::uint32_t next_value = 5;
  CHECK(graph::allocate_values(next_value, 3) ==
        graph::ResultList{ValueId{5}, ValueId{6}, ValueId{7}});
  CHECK(next_value == 8);
  CHECK(graph::allocate_values(next_value, 0).empty());
  CHECK(next_value == 8);
}

TEST_CASE("append_operation records one operation and a value per result shape") {
  Parts parts;
  const ValueId a = parts.add_value({2, 3});
  graph::ShapeList shapes;
  // A gelu of [2, 3] would not give these two shapes. The append records the shapes it is handed
  // and does not work them out again, so the caller must have done that.
  shapes.push_back(TensorShape{6});
  shapes.push_back(TensorShape{3, 2});
  const auto results = graph::append_operation(
      parts.operations, parts.values, parts.shapes, parts.next_operation, parts.next_value,
      graph::op::OpKind::gelu(), graph::InputList{a}, shapes);
  REQUIRE(results.has_value());
  CHECK(*results == graph::ResultList{ValueId{1}, ValueId{2}});
  CHECK(*parts.shapes.find(ValueId{1}) == TensorShape{6});
  CHECK(*parts.shapes.find(ValueId{2}) == TensorShape{3, 2});
  // The input a and the two results.
  CHECK(parts.values.size() == 3);
  REQUIRE(parts.operations.size() == 1);
  CHECK(parts.operations[0].results == *results);
  CHECK(parts.next_operation == 1);

  // An unknown input is refused before anything is taken.
  const auto refused = graph::append_operation(
      parts.operations, parts.values, parts.shapes, parts.next_operation, parts.next_value,
      graph::op::OpKind::gelu(), graph::InputList{ValueId{7}}, shapes);
  CHECK(graph::to_string(refused.error()) == "UnknownValue(ValueId(7))");
  // Tables and counters are both compared, since a number taken by a refused call would leave a
  // gap that the next insert rejects.
  CHECK(parts.operations.size() == 1);
  CHECK(parts.next_operation == 1);
  CHECK(parts.next_value == 3);
  CHECK(parts.values.size() == 3);
  CHECK(parts.shapes.size() == 3);
}

TEST_CASE("the states that validation rules out are invariant failures") {
  CHECK_THROWS_WITH_AS(static_cast<void>(graph::first_result({})), "one result was requested",
                       graph::InvariantFailure);
  const graph::ShapeMap empty;
  // The lookup expects that validation has already run, so a missing value here is a fault in the
  // order of steps and not an error to return.
  CHECK_THROWS_WITH_AS(static_cast<void>(graph::validated_shape(empty, ValueId{0})),
                       "inputs were validated", graph::InvariantFailure);
  const std::vector<ValueId> results = {ValueId{4}, ValueId{5}};
  CHECK(graph::first_result(results) == ValueId{4});
}

TEST_CASE("the value set and shape map accept only the next value number") {
  Parts parts;
  parts.add_value({1});
  // After ValueId(0) only 1 may follow: 5 would leave a gap, and inserting 0 again would be a
  // duplicate. Neither failed insert changes its table.
  CHECK_THROWS_WITH_AS(parts.values.insert(ValueId{5}), "value numbers are consecutive",
                       graph::InvariantFailure);
  CHECK_THROWS_WITH_AS(parts.shapes.insert(ValueId{0}, TensorShape{}),
                       "value numbers are consecutive", graph::InvariantFailure);
  CHECK(parts.values.size() == 1);
  CHECK(parts.shapes.size() == 1);
  std::vector<ValueId> seen;
  for (const auto [value, shape] : parts.shapes) {
    seen.push_back(value);
    CHECK(shape == TensorShape{1});
  }
  CHECK(seen == std::vector<ValueId>{ValueId{0}});
}

TEST_CASE("membership and lookup are exact when the first value is not 0") {
  graph::ValueSet values;
  graph::ShapeMap shapes;
  // The first insert decides where the numbers start, and each later one must be the next.
  for (const std::uint32_t number : {5U, 6U}) {
    values.insert(ValueId{number});
    shapes.insert(ValueId{number}, TensorShape{number});
  }
  struct Case {
    std::uint32_t number;
    bool known;
  };
  // 4 and 7 lie just outside the range, 0 and 4294967295 at the far ends. Taking the start 5 away
  // from 4 wraps round in 32 bits, and the result must still count as outside.
  const std::vector<Case> cases = {
      {0, false}, {4, false}, {5, true}, {6, true}, {7, false}, {4294967295, false},
  };
  for (const Case c : cases) {
    CAPTURE(c.number);
    CHECK(values.contains(ValueId{c.number}) == c.known);
    const TensorShape* shape = shapes.find(ValueId{c.number});
    CHECK((shape != nullptr) == c.known);
    if (shape != nullptr) {
      CHECK(*shape == TensorShape{c.number});
    }
  }
  // With 5 and 6 held, 8 skips a number and 4 lies before the first. The map still takes 7 after
  // both failures, which makes three entries.
  CHECK_THROWS_WITH_AS(shapes.insert(ValueId{8}, TensorShape{}), "value numbers are consecutive",
                       graph::InvariantFailure);
  CHECK_THROWS_WITH_AS(shapes.insert(ValueId{4}, TensorShape{}), "value numbers are consecutive",
                       graph::InvariantFailure);
  shapes.insert(ValueId{7}, TensorShape{});
  CHECK(shapes.size() == 3);
}

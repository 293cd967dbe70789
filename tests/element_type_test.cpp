// Element types: renderings, sizes and the predicates that typing rules use,
// each type against a row written out by hand; names read back; values
// outside the enumeration answer as unknown rather than as some type.

#include <doctest/doctest.h>

#include <sstream>
#include <string_view>
#include <vector>

#include "graph/graph.hpp"

namespace {

using graph::ElementType;

struct Row {
  ElementType type;
  std::string_view name;
  std::uint32_t bits;
  bool is_float;
  bool is_integer;
  bool is_signed;
};

}  // namespace

TEST_CASE("each element type's name, width and class") {
  const std::vector<Row> rows = {
      {ElementType::F64, "f64", 64, true, false, true},
      {ElementType::F32, "f32", 32, true, false, true},
      {ElementType::F16, "f16", 16, true, false, true},
      {ElementType::BF16, "bf16", 16, true, false, true},
      {ElementType::F8E4M3FN, "f8e4m3fn", 8, true, false, true},
      {ElementType::F8E5M2, "f8e5m2", 8, true, false, true},
      {ElementType::I64, "i64", 64, false, true, true},
      {ElementType::I32, "i32", 32, false, true, true},
      {ElementType::I16, "i16", 16, false, true, true},
      {ElementType::I8, "i8", 8, false, true, true},
      {ElementType::U64, "u64", 64, false, true, false},
      {ElementType::U32, "u32", 32, false, true, false},
      {ElementType::U16, "u16", 16, false, true, false},
      {ElementType::U8, "u8", 8, false, true, false},
      {ElementType::Bool, "bool", 8, false, false, false},
  };
  for (const Row& row : rows) {
    CAPTURE(row.name);
    CHECK(graph::name(row.type) == row.name);
    CHECK(graph::to_string(row.type) == row.name);
    std::ostringstream out;
    out << row.type;
    CHECK(out.str() == row.name);
    CHECK(graph::bits(row.type) == row.bits);
    CHECK(graph::is_float(row.type) == row.is_float);
    CHECK(graph::is_integer(row.type) == row.is_integer);
    CHECK(graph::is_signed(row.type) == row.is_signed);
    CHECK(graph::is_known(row.type));
    CHECK(graph::element_type_named(row.name) == row.type);
  }
}

TEST_CASE("text that names no type, and values outside the enumeration") {
  for (const std::string_view text : {"", "F32", "float", "f32 ", "i1", "bool8"}) {
    CAPTURE(text);
    CHECK_FALSE(graph::element_type_named(text).has_value());
  }
  const auto stray = static_cast<ElementType>(15);
  CHECK_FALSE(graph::is_known(stray));
  CHECK(graph::name(stray) == "unknown");
  CHECK(graph::bits(stray) == 0);
  CHECK_FALSE(graph::is_float(stray));
  CHECK_FALSE(graph::is_integer(stray));
  CHECK_FALSE(graph::is_signed(stray));
}

// Element types: renderings, widths and the predicates that typing rules
// use. Each type's width and class are derived here from its name (the
// letters say the class, the first digits the width), independently of the
// library's table; names read back; values outside the enumeration answer
// as unknown rather than as some type.

#include <doctest/doctest.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.hpp"

namespace {

using graph::ElementType;

// The width written in a name: the first run of digits ("bf16" 16,
// "f8e4m3fn" 8); bool is stored one byte per element.
std::uint32_t width_in_name(std::string_view name) {
  if (name == "bool") {
    return 8;
  }
  std::size_t at = 0;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) == 0) {
    ++at;
  }
  std::uint32_t width = 0;
  for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) != 0; ++at) {
    width = width * 10 + static_cast<std::uint32_t>(name[at] - '0');
  }
  return width;
}

}  // namespace

TEST_CASE("each element type's name, width and class") {
  const std::vector<std::string_view> names = {"f64",    "f32", "f16", "bf16", "f8e4m3fn",
                                               "f8e5m2", "i64", "i32", "i16",  "i8",
                                               "u64",    "u32", "u16", "u8",   "bool"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto type = static_cast<ElementType>(i);
    const std::string_view name = names[i];
    CAPTURE(name);
    CHECK(graph::name(type) == name);
    CHECK(graph::to_string(type) == name);
    std::ostringstream out;
    out << type;
    CHECK(out.str() == name);
    CHECK(graph::element_type_named(name) == type);
    CHECK(graph::is_known(type));

    const bool is_float = name.starts_with('f') || name.starts_with("bf");
    const bool is_integer = name.starts_with('i') || name.starts_with('u');
    CHECK(graph::is_float(type) == is_float);
    CHECK(graph::is_integer(type) == is_integer);
    CHECK(graph::is_signed(type) == (is_float || name.starts_with('i')));
    CHECK(graph::bits(type) == width_in_name(name));
  }
  CHECK(graph::name(ElementType::Bool) == "bool");
  CHECK(graph::name(ElementType::F8E4M3FN) == "f8e4m3fn");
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

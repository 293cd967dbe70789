#pragma once

// The awkward arguments that the model test and the fuzzer both feed the
// builder: names, extents and attention scales chosen to sit on the edges
// of what the graph must accept or refuse.
//
//   hostile_names()[i]          "", " ", "a\0b", "\xff", a 300-byte name, ...
//   hostile_extents()[i]        0, 1, 65536, 4294967295, ...
//   hostile_scale_bits()[i]     +0, -0, subnormals, infinities, NaN payloads, ...
//   hostile_numbers()[i]        127, 128, 65520.0, 464.0, 0.5, 2^63, NaN, ...

#include <cstdint>
#include <span>
#include <string>

#include "model/builder_call.hpp"

namespace graph::model {

// Empty, one space, short and repeated names, long names, names holding a
// NUL byte, invalid UTF-8 (stray, overlong, surrogate and too-large code
// points) and valid multi-byte UTF-8.
[[nodiscard]] std::span<const std::string> hostile_names();

// Extents worth hitting on purpose: 0, 1, small ones, 2^16 and its
// neighbours, the 32-bit extremes.
[[nodiscard]] std::span<const std::uint32_t> hostile_extents();

// Bit patterns of 32-bit floats across the whole space: signed zeros,
// subnormals, normals of both signs, the largest finite, infinities, quiet
// and signalling NaNs with payloads.
[[nodiscard]] std::span<const std::uint32_t> hostile_scale_bits();

// Constants' values at the edges of the element types: each integer type's
// range and one past it, as integers and as doubles; fractions, signed
// zeros, NaNs and infinities; each float type's largest value, the halfway
// point to the next step (which f8e4m3fn alone rounds down) and just past
// it; 2^63 and the other ends of 64 bits.
[[nodiscard]] std::span<const NumberArgument> hostile_numbers();

}  // namespace graph::model

#pragma once

// Text forms of a floating-point number, for the renderings of options that
// hold one (an attention scale, a normalization's epsilon, a constant's
// value).
//
// Example:
//
//   write_float(out, 1e-5F);               // 1e-05
//   write_float(out, -0.0F);               // -0
//   write_float_bits(out, std::nanf(""));  // ValueBits(0x7fc00000)

#include <iosfwd>

namespace graph {

// The shortest decimal that reads back to the same float, as std::to_chars
// writes it: 0.125, 1e-05, -0, inf, -inf. A NaN comes out as nan or -nan,
// without its payload; use write_exact_float where that matters.
void write_float(std::ostream& out, float value);

// The float's bit pattern as ValueBits(0x...), in lower-case hexadecimal
// without leading zeros: ValueBits(0x7fc00000) for the usual quiet NaN.
void write_float_bits(std::ostream& out, float value);

// write_float for a number, write_float_bits for a NaN, so that the text
// tells apart every float that compares unequal bit for bit.
void write_exact_float(std::ostream& out, float value);

// The same three for a double: write_double(out, 0.1) writes 0.1, and a NaN
// comes out as ValueBits(0x7ff8000000000000) from write_double_bits.
void write_double(std::ostream& out, double value);
void write_double_bits(std::ostream& out, double value);
void write_exact_double(std::ostream& out, double value);

}  // namespace graph

// Tensors: ONNX element types, dimensions and the data of TensorProtos.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

#include "onnx/importer.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail {
namespace {

// ONNX's TensorProto.DataType numbers, with our type where we have one.
struct OnnxType {
  std::int32_t number;
  std::string_view name;
  // Empty for formats ONNX names but the graph has no type for. Keeping those rows lets an error
  // message name the format even though the tensor is refused.
  std::optional<ElementType> type;
};

constexpr std::array<OnnxType, 20> onnx_types{{
    {0, "undefined", std::nullopt},       {1, "float", ElementType::F32},
    {2, "uint8", ElementType::U8},        {3, "int8", ElementType::I8},
    {4, "uint16", ElementType::U16},      {5, "int16", ElementType::I16},
    {6, "int32", ElementType::I32},       {7, "int64", ElementType::I64},
    {8, "string", std::nullopt},          {9, "bool", ElementType::Bool},
    {10, "float16", ElementType::F16},    {11, "double", ElementType::F64},
    {12, "uint32", ElementType::U32},     {13, "uint64", ElementType::U64},
    {14, "complex64", std::nullopt},      {15, "complex128", std::nullopt},
    {16, "bfloat16", ElementType::BF16},  {17, "float8e4m3fn", ElementType::F8E4M3FN},
    {18, "float8e4m3fnuz", std::nullopt}, {19, "float8e5m2", ElementType::F8E5M2},
}};

// Returns a pointer into the constexpr table, so it stays valid for the whole run, or null for a
// number the table lacks. Callers must test for null before reading the row.
const OnnxType* find_type(std::int32_t number) noexcept {
  for (const auto& row : onnx_types) {
    if (row.number == number) {
      return &row;
    }
  }
  return nullptr;
}

// Bool counts as integral here because its elements are kept as the integers 0 and 1, which
// wrap_to enforces.
bool is_integral(ElementType type) noexcept {
  return is_integer(type) || type == ElementType::Bool;
}

// Reads `count` little-endian integers of `type` from raw bytes.
std::vector<std::int64_t> integers_from_raw(ElementType type, std::span<const std::byte> raw,
                                            std::uint64_t count) {
  // The caller must have checked that raw holds at least count * width bytes; the loop below does
  // no bounds check of its own.
  const std::size_t width = bits(type) / 8;
  std::vector<std::int64_t> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < width; ++b) {
      // The byte is widened to 64 bits before the shift, since shifts reach 56 and would overflow
      // an int. For I16, the bytes FE FF build 0xFFFE, which wrap_to then turns into -2.
      word |= std::uint64_t{std::to_integer<unsigned char>(raw[i * width + b])} << (8 * b);
    }
    // Sign-extends the signed types; U64 keeps its bit pattern.
    out.push_back(wrap_to(type, std::bit_cast<std::int64_t>(word)));
  }
  return out;
}

// Element `index` of raw bytes holding `T`s.
template <class T>
T raw_element(std::span<const std::byte> raw, std::uint64_t index) {
  // Copying into a local array first means the raw bytes need no particular alignment for T. The
  // index must be in range, as subspan does not check it.
  std::array<std::byte, sizeof(T)> bytes{};
  std::ranges::copy(raw.subspan(index * sizeof(T), sizeof(T)), bytes.begin());
  return std::bit_cast<T>(bytes);
}

// The `count` elements of a tensor of f32 or f64.
std::vector<double> floats_of(const ::onnx::TensorProto& tensor,
                              std::optional<std::span<const std::byte>> raw, ElementType type,
                              std::uint64_t count) {
  std::vector<double> out;
  out.reserve(count);
  // The typed fields are copied whole and count is not consulted, so this relies on
  // read_tensor_data having matched the field's size to the shape. F32 values widen to double
  // without loss.
  if (!raw) {
    if (type == ElementType::F32) {
      out.assign(tensor.float_data().begin(), tensor.float_data().end());
    } else {
      out.assign(tensor.double_data().begin(), tensor.double_data().end());
    }
    return out;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    out.push_back(type == ElementType::F32 ? double{raw_element<float>(*raw, i)}
                                           : raw_element<double>(*raw, i));
  }
  return out;
}

// The one element of a tensor of f32 or f64 that holds exactly one.
double single_float(const ::onnx::TensorProto& tensor,
                    std::optional<std::span<const std::byte>> raw, ElementType type) {
  if (raw) {
    return type == ElementType::F32 ? double{raw_element<float>(*raw, 0)}
                                    : raw_element<double>(*raw, 0);
  }
  return type == ElementType::F32 ? double{tensor.float_data(0)} : tensor.double_data(0);
}

}  // namespace

// Gives nullopt both for numbers missing from the table and for listed formats without a graph
// type, so callers need one test for "cannot be represented".
std::optional<ElementType> element_type_of(std::int32_t onnx_type) noexcept {
  const OnnxType* row = find_type(onnx_type);
  return row != nullptr ? row->type : std::nullopt;
}

// Falls back to the bare number when the table has no row: 8 gives "string", while 99 gives "99".
std::string onnx_type_name(std::int32_t onnx_type) {
  const OnnxType* row = find_type(onnx_type);
  return row != nullptr ? std::string(row->name) : std::to_string(onnx_type);
}

// Reduces a value to what `type` can hold, keeping the low bits and then sign- or zero-extending
// them to 64. For example, 200 becomes -56 as I8, and -1 becomes 255 as U8. Bool is the exception:
// it tests the whole value, so 256 becomes 1 and not 0.
std::int64_t wrap_to(ElementType type, std::int64_t value) noexcept {
  const auto word = std::bit_cast<std::uint64_t>(value);
  switch (type) {
    case ElementType::Bool: return value != 0 ? 1 : 0;
    case ElementType::I8: return static_cast<std::int8_t>(word & 0xFFU);
    case ElementType::U8: return static_cast<std::int64_t>(word & 0xFFU);
    case ElementType::I16: return static_cast<std::int16_t>(word & 0xFFFFU);
    case ElementType::U16: return static_cast<std::int64_t>(word & 0xFFFFU);
    case ElementType::I32: return static_cast<std::int32_t>(word & 0xFFFFFFFFU);
    case ElementType::U32: return static_cast<std::int64_t>(word & 0xFFFFFFFFU);
    // I64 needs no change, and U64 values above 2^63 - 1 stay as the negative number with the same
    // bits. Code that orders them must go through host_less.
    default: return value;
  }
}

// U64 elements are stored as signed bit patterns, so a plain comparison would misorder the large
// ones: 2^64 - 1 is held as -1, yet must not sort below 1.
bool host_less(ElementType type, std::int64_t a, std::int64_t b) noexcept {
  if (type == ElementType::U64) {
    return std::bit_cast<std::uint64_t>(a) < std::bit_cast<std::uint64_t>(b);
  }
  return a < b;
}

Outcome<TensorShape> extents_of(std::span<const std::int64_t> dims, std::string_view what) {
  Dimensions extents;
  for (const std::int64_t dim : dims) {
    // The range is tested while dim is still 64-bit; the narrowing cast below would otherwise turn
    // 2^32 into 0 without notice.
    if (dim < 0 || dim > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
      return refuse(fill("{} has dimension {}, outside 0 to 2^32 - 1", what, dim));
    }
    extents.push_back(static_cast<std::uint32_t>(dim));
  }
  return TensorShape(std::move(extents));
}

std::optional<std::uint64_t> element_count(const TensorShape& shape) noexcept {
  return checked_element_count(shape.dimensions);
}

// A shape whose element count overflows 64 bits yields no count and therefore is not host-sized.
bool host_sized(const TensorShape& shape) noexcept {
  const auto count = element_count(shape);
  return count && *count <= max_host_elements;
}

Outcome<Value> read_tensor_proto(const ::onnx::TensorProto& tensor) {
  if (tensor.data_location() == ::onnx::TensorProto::EXTERNAL) {
    return read_tensor_data(tensor, std::nullopt);  // the data lives in another file: shape only
  }
  // An unset span means "look in the typed fields", which differs from a set but empty one. A
  // present raw_data of zero bytes is taken as holding 0 elements, and so fits only a shape with 0
  // elements.
  std::optional<std::span<const std::byte>> raw;
  if (tensor.has_raw_data()) {
    raw = std::as_bytes(std::span(tensor.raw_data().data(), tensor.raw_data().size()));
  }
  return read_tensor_data(tensor, raw);
}

// Checks run from type to shape to element count, and only then is data decoded, because each step
// relies on the one before. An unset `raw` selects the typed fields, except for external tensors,
// where it means the data is not at hand.
Outcome<Value> read_tensor_data(const ::onnx::TensorProto& tensor,
                                std::optional<std::span<const std::byte>> raw) {
  const std::string what =
      tensor.name().empty() ? std::string("tensor") : fill("tensor '{}'", tensor.name());
  const auto type = element_type_of(tensor.data_type());
  if (!type) {
    return refuse(fill("{} has element type {}, which the graph lacks", what,
                       onnx_type_name(tensor.data_type())));
  }
  // A tensor's dimensions must describe the data it holds: negative ones,
  // ones past 2^32 - 1 or past 2^64 elements in all make an invalid file,
  // not a model the graph could not express. (Data kept in another file
  // could be that large: such a tensor is refused.)
  auto shape = extents_of(
      std::span(tensor.dims().data(), static_cast<std::size_t>(tensor.dims_size())), what);
  const bool external = tensor.data_location() == ::onnx::TensorProto::EXTERNAL;
  // Sorts the failure into two kinds. An inline tensor with a bad dimension is unreadable, and so
  // is an external one with a negative dimension; an external one that is merely too large falls
  // through to the refusal below.
  if (!shape &&
      (!external || std::ranges::any_of(tensor.dims(), [](std::int64_t dim) { return dim < 0; }))) {
    return unreadable(shape.error().message);
  }
  if (!shape) {
    return std::unexpected(shape.error());
  }
  const auto count = element_count(*shape);
  if (!count) {
    return unreadable(fill("{} has more than 2^64 elements", what));
  }
  // The shape is moved out here, so later code must read value.shape. The three empty optionals
  // stay empty unless data is decoded below.
  Value value{*type, std::move(*shape), std::nullopt, std::nullopt, std::nullopt};
  // Returns before the held-elements check, which would otherwise compare the shape against empty
  // typed fields.
  if (tensor.data_location() == ::onnx::TensorProto::EXTERNAL && !raw) {
    return value;
  }

  // How many elements the proto holds, in whichever field it uses.
  const std::size_t width = bits(*type) / 8;
  std::uint64_t held = 0;
  if (raw) {
    // Without this test the division would round down: 10 bytes of F32 would pass as 2 elements.
    if (raw->size() % width != 0) {
      return unreadable(
          fill("{} has {} bytes of raw data, not a multiple of {}", what, raw->size(), width));
    }
    held = raw->size() / width;
  } else {
    switch (*type) {
      case ElementType::F32: held = static_cast<std::uint64_t>(tensor.float_data_size()); break;
      case ElementType::F64: held = static_cast<std::uint64_t>(tensor.double_data_size()); break;
      case ElementType::I64: held = static_cast<std::uint64_t>(tensor.int64_data_size()); break;
      case ElementType::U32:
      case ElementType::U64: held = static_cast<std::uint64_t>(tensor.uint64_data_size()); break;
      // The remaining types, from Bool and the small integers to the 8- and 16-bit floats, share
      // int32_data with one element per entry.
      default: held = static_cast<std::uint64_t>(tensor.int32_data_size()); break;
    }
  }
  // Everything below depends on this equality: the decoders index raw data, and single_float reads
  // element 0, without further checks.
  if (held != *count) {
    return unreadable(fill("{} holds {} elements, but its shape {} has {}", what, held,
                           describe(*type, value.shape), *count));
  }
  if (*type == ElementType::F32 || *type == ElementType::F64) {
    // Set independently of the float limit below, so a one-element tensor can carry both splat and
    // floats.
    if (*count == 1) {
      value.splat = single_float(tensor, raw, *type);
    }
    if (*count <= max_host_floats) {
      value.floats = floats_of(tensor, raw, *type, *count);
    }
    return value;
  }
  // Other element types and oversized tensors keep just their type and shape, though their data
  // has already been checked against the shape.
  if (!is_integral(*type) || *count > max_host_elements) {
    return value;
  }
  if (raw) {
    value.integers = integers_from_raw(*type, *raw, *count);
    return value;
  }
  std::vector<std::int64_t> integers;
  integers.reserve(*count);
  switch (*type) {
    case ElementType::I64:
      integers.assign(tensor.int64_data().begin(), tensor.int64_data().end());
      break;
    case ElementType::U32:
    case ElementType::U64:
      for (const std::uint64_t element : tensor.uint64_data()) {
        integers.push_back(wrap_to(*type, std::bit_cast<std::int64_t>(element)));
      }
      break;
    default:
      for (const std::int32_t element : tensor.int32_data()) {
        // Entries are 32 bits wide whatever the element type, so they are cut down to it: 300
        // stored for a U8 tensor becomes 44.
        integers.push_back(wrap_to(*type, element));
      }
      break;
  }
  value.integers = std::move(integers);
  return value;
}

// Expands row-major `values` from one shape to another, lining axes up from the last. `from` must
// not have more axes than `to`, each of its extents must be 1 or equal the target's, and the
// target's element count must fit in 64 bits.
std::vector<std::int64_t> broadcast_values(std::span<const std::int64_t> values,
                                           const TensorShape& from, const TensorShape& to) {
  const std::size_t rank = to.dimensions.size();
  const std::size_t offset = rank - from.dimensions.size();
  // Stride of each target axis in the source; 0 where the source stretches.
  std::vector<std::uint64_t> strides(rank, 0);
  std::uint64_t stride = 1;
  for (std::size_t axis = rank; axis-- > offset;) {
    const std::uint32_t extent = from.dimensions[axis - offset];
    // A zero stride makes every index along a stretched axis read the same source element. Going
    // from [3, 1] to [2, 3, 4] gives strides 0, 1, 0, so target index [1, 2, 3] reads values[2].
    strides[axis] = extent == 1 ? 0 : stride;
    stride *= extent;
  }
  const std::uint64_t count = *element_count(to);
  std::vector<std::int64_t> out;
  out.reserve(count);
  std::vector<std::uint32_t> index(rank, 0);
  for (std::uint64_t n = 0; n < count; ++n) {
    std::uint64_t source = 0;
    for (std::size_t axis = 0; axis < rank; ++axis) {
      source += index[axis] * strides[axis];
    }
    out.push_back(values[source]);
    // Steps the index like an odometer, last axis fastest: an axis that reaches its extent resets
    // to 0 and carries into the one before it. This keeps the output in row-major order.
    for (std::size_t axis = rank; axis-- > 0;) {
      if (++index[axis] < to.dimensions[axis]) {
        break;
      }
      index[axis] = 0;
    }
  }
  return out;
}

}  // namespace graph::onnx::detail

namespace graph::onnx::detail {
namespace {

// Appends the low `width` bytes of `word`, least significant first.
void put_word(std::vector<std::byte>& out, std::uint64_t word, std::size_t width) {
  // With width 2, the word 0x1234 is appended as 34 12; higher bytes are dropped.
  for (std::size_t b = 0; b < width; ++b) {
    out.push_back(static_cast<std::byte>((word >> (8 * b)) & 0xFFU));
  }
}

}  // namespace

// Lays the typed fields out in the little-endian form integers_from_raw reads. It does not look at
// raw_data or check the count against the shape, and `type` must match the tensor's own, since it
// picks both the field and the element width.
std::vector<std::byte> typed_bytes(const ::onnx::TensorProto& tensor, ElementType type) {
  const std::size_t width = bits(type) / 8;
  std::vector<std::byte> out;
  const auto put_all = [&](const auto& elements) {
    out.reserve(static_cast<std::size_t>(elements.size()) * width);
    for (const auto element : elements) {
      if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(element)>>) {
        using Bits = std::conditional_t<sizeof(element) == 4, std::uint32_t, std::uint64_t>;
        // Takes the bit pattern, not the numeric value: 1.0f is written as 00 00 80 3F, where a
        // plain cast would write the integer 1.
        put_word(out, std::bit_cast<Bits>(element), width);
      } else {
        // Negative entries sign-extend to 64 bits, and put_word keeps the low bytes, so -2 as I8
        // is written as FE. The 16-bit floats in int32_data likewise keep their low two bytes.
        put_word(out, static_cast<std::uint64_t>(element), width);
      }
    }
  };
  switch (type) {
    case ElementType::F32: put_all(tensor.float_data()); break;
    case ElementType::F64: put_all(tensor.double_data()); break;
    case ElementType::I64: put_all(tensor.int64_data()); break;
    case ElementType::U32:
    case ElementType::U64: put_all(tensor.uint64_data()); break;
    default: put_all(tensor.int32_data()); break;
  }
  return out;
}

}  // namespace graph::onnx::detail

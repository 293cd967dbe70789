#include "call_decoder.hpp"

#include <limits>

#include "model/hostile_values.hpp"

namespace graph::fuzz {

namespace {

constexpr std::uint32_t id_limit = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::uint8_t CallDecoder::byte() noexcept { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

std::uint32_t CallDecoder::u32() noexcept {
  std::uint32_t value = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    value |= std::uint32_t{byte()} << shift;
  }
  return value;
}

model::StartingCounters CallDecoder::start() {
  const auto near_limit = [&] { return id_limit - (byte() % 16U); };
  switch (byte() % 8) {
    case 5: return {near_limit(), 0};
    case 6: return {0, near_limit()};
    case 7: {
      const std::uint32_t value = near_limit();
      return {value, near_limit()};
    }
    default: return {};
  }
}

std::string CallDecoder::name() {
  const std::uint8_t length = byte();
  if (length >= 128) {
    const std::span<const std::string> names = model::hostile_names();
    return names[length % names.size()];
  }
  std::string text;
  for (std::uint8_t i = 0; i < length && at_ < bytes_.size(); ++i) {
    text += static_cast<char>(byte());
  }
  return text;
}

std::uint32_t CallDecoder::extent() {
  const std::uint8_t code = byte();
  if (code < 128) {
    return code;
  }
  if (code < 240) {
    return model::hostile_extents()[code % model::hostile_extents().size()];
  }
  return u32();
}

std::vector<std::uint32_t> CallDecoder::extents() {
  const std::uint8_t code = byte();
  if (code == 253) {
    const std::uint32_t rank = 16U + byte();
    std::vector<std::uint32_t> pattern(1U + byte() % 8U);
    for (std::uint32_t& e : pattern) {
      e = extent();
    }
    std::vector<std::uint32_t> result(rank);
    for (std::uint32_t axis = 0; axis < rank; ++axis) {
      result[axis] = pattern[axis % pattern.size()];
    }
    return result;
  }
  if (code == 254) {
    return std::vector<std::uint32_t>(10000, extent());
  }
  if (code == 255) {
    const std::uint32_t rank = (std::uint32_t{byte()} | (std::uint32_t{byte()} << 8U)) % 10001U;
    return std::vector<std::uint32_t>(rank, 1U);
  }
  std::vector<std::uint32_t> result(code % 16U);
  for (std::uint32_t& e : result) {
    e = extent();
  }
  return result;
}

ValueId CallDecoder::operand(const model::ReferenceModel& model) {
  const std::uint8_t code = byte();
  const std::uint32_t next = model.next_value();
  if (code < 240) {
    // Wraps below the first value to an id the graph does not hold.
    const std::uint32_t held = next - model.first_value();
    return ValueId{next - 1 - static_cast<std::uint32_t>(code % (std::uint64_t{held} + 1))};
  }
  switch (code) {
    case 241: return ValueId{next == id_limit ? next : next + 1};
    case 242: return ValueId{id_limit};
    case 243: return ValueId{id_limit - 1};
    case 244: return ValueId{u32()};
    default: return ValueId{next};
  }
}

AttentionOptions CallDecoder::attention() {
  const std::uint8_t flags = byte();
  AttentionOptions options;
  options.causal = (flags & 1U) != 0;
  if ((flags & 2U) != 0) {
    options.scale = AttentionScale::inverse_sqrt_query_width();
    return options;
  }
  const std::uint8_t code = byte();
  const std::span<const std::uint32_t> bits = model::hostile_scale_bits();
  options.scale = AttentionScale::ValueBits{code < 224 ? bits[code % bits.size()] : u32()};
  return options;
}

model::BuilderCall CallDecoder::any_call(const model::ReferenceModel& model) {
  return call(static_cast<model::CallKind>(byte() % model::call_kind_count), model);
}

model::BuilderCall CallDecoder::call(model::CallKind kind, const model::ReferenceModel& model) {
  if (model::adds_input(kind)) {
    std::string chosen = name();
    return model::input_call(kind, std::move(chosen), extents());
  }
  model::BuilderCall call = model::operation_call(kind, {});
  for (std::size_t i = 0; i < model::operand_count(kind); ++i) {
    call.operands[i] = operand(model);
  }
  if (kind == model::CallKind::View) {
    call.extents = extents();
  } else if (kind == model::CallKind::GemmWithOptions) {
    const std::uint8_t flags = byte();
    call.gemm = GemmOptions{(flags & 1U) != 0, (flags & 2U) != 0};
  } else if (kind == model::CallKind::FlashAttentionWithOptions) {
    call.attention = attention();
  }
  return call;
}

}  // namespace graph::fuzz

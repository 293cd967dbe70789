/*
 * Turns a string of bytes into the arguments of builder calls. The readers share one cursor and
 * consume from it in turn, so the order of reads is the input format: moving one read changes what
 * existing inputs mean. Most readers take a leading code byte whose ranges choose between small
 * values, entries of the hostile tables and raw bits. A call is built by reading its operands and
 * then its options, with ids drawn relative to the counters of the model passed in, so that model
 * has to be up to date before each call. Repeats recurse through the same path with a model of
 * their body.
 */
#include "call_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#include "model/hostile_values.hpp"

namespace graph::fuzz {

namespace {

constexpr std::uint32_t id_limit = std::numeric_limits<std::uint32_t>::max();

// A rank from a u16 is at most 10,000.
constexpr std::uint32_t u16_count_limit = 10001;

// A list of values from a u16 count holds at most 1,024: a concat of that
// many inputs of rank 10,000 is about the most one input can afford.
constexpr std::uint32_t u16_values_limit = 1025;

// Deeper repeats get an empty body, so that one input stays fast.
constexpr int deepest_repeat = 64;

}  // namespace

// Past the end this yields 0 without moving the cursor, so a call cut off in the middle still
// decodes: code 0 gives an empty list, an empty name or extent 0.
std::uint8_t CallDecoder::byte() noexcept { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

std::uint32_t CallDecoder::u32() noexcept {
  std::uint32_t value = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    // The lowest byte comes first: 1, 2, 0, 0 reads as 513.
    value |= std::uint32_t{byte()} << shift;
  }
  return value;
}

std::uint64_t CallDecoder::u64() noexcept {
  // The low half needs its own statement, because the two operands of | may be evaluated in either
  // order and the halves could then swap.
  const std::uint64_t low = u32();
  return low | (std::uint64_t{u32()} << 32U);
}

std::uint32_t CallDecoder::u16() noexcept {
  const std::uint32_t low = byte();
  return low | (std::uint32_t{byte()} << 8U);
}

model::StartingCounters CallDecoder::start() {
  // Gives the largest id or one of the 15 below it, so a few added items are enough to reach the
  // limit.
  const auto near_limit = [&] { return id_limit - (byte() % 16U); };
  switch (byte() % 8) {
    case 4: return {0, 0, near_limit()};
    case 5: return {near_limit(), 0};
    case 6: return {0, near_limit()};
    // Two separate draws, so the two counters may start at different distances from the limit.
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
  // Without the check on the cursor, a length beyond the remaining input would pad the name with
  // zero bytes. Length 5 with two bytes left gives a name of two.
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

std::vector<std::uint32_t> CallDecoder::extents() { return extents_from(byte()); }

// Takes the code as a parameter because target() has already consumed it. Codes 0 to 252 give
// ranks 0 to 15; the last three give long shapes.
std::vector<std::uint32_t> CallDecoder::extents_from(std::uint8_t code) {
  if (code == 253) {
    // Ranks 16 to 271, filled by repeating a pattern of 1 to 8 extents: pattern 2, 3 at rank 17
    // runs 2, 3, 2, 3 and ends on 2.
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
    // The extent is drawn once and repeated, so a shape of rank 10,000 costs few input bytes.
    return std::vector<std::uint32_t>(10000, extent());
  }
  if (code == 255) {
    // Extents of 1 keep the element count at 1 whatever the rank, so rank is tested apart from
    // overflow. A u16 of 10,000 stays as it is, and 10,001 becomes 0.
    const std::uint32_t rank = u16() % u16_count_limit;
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
    // Counts back from the newest value. With ids 0 to 2 held, codes 0, 1 and 2 give 2, 1 and 0,
    // and code 3 gives 4294967295. The sum is 64 bits wide because held + 1 could wrap to 0 in 32
    // bits, and the remainder would then divide by zero.
    return ValueId{next - 1 - static_cast<std::uint32_t>(code % (std::uint64_t{held} + 1))};
  }
  switch (code) {
    // Stays at the limit rather than wrapping round to id 0, which the graph may hold.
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
  // This choice returns before the scale byte is read, so the flag also changes how many bytes the
  // options take.
  if ((flags & 2U) != 0) {
    options.scale = AttentionScale::inverse_sqrt_query_width();
    return options;
  }
  const std::uint8_t code = byte();
  const std::span<const std::uint32_t> bits = model::hostile_scale_bits();
  options.scale = AttentionScale::ValueBits{code < 224 ? bits[code % bits.size()] : u32()};
  return options;
}

ElementType CallDecoder::element_type() {
  constexpr std::uint8_t types = 15;
  const std::uint8_t code = byte();
  // Codes from 240 are cast unreduced, giving type numbers far beyond the 15 that lower codes
  // reach.
  return static_cast<ElementType>(code < 240 ? code % types : code);
}

model::NumberArgument CallDecoder::number() {
  const std::uint8_t code = byte();
  if (code < 128) {
    // Small integers from -64 to 63; code 64 gives 0.
    return {std::int64_t{code} - 64};
  }
  if (code < 224) {
    const std::span<const model::NumberArgument> numbers = model::hostile_numbers();
    return numbers[code % numbers.size()];
  }
  if (code < 240) {
    return {static_cast<std::int64_t>(u64())};
  }
  // Any bit pattern is allowed, so NaNs, infinities and subnormals can occur.
  return {std::bit_cast<double>(u64())};
}

std::uint32_t CallDecoder::axis() {
  const std::uint8_t code = byte();
  if (code < 240) {
    return code;
  }
  switch (code) {
    case 240: return id_limit;
    case 241: return id_limit - 1;
    case 242: return std::uint32_t{1} << 31U;
    case 243: return std::uint32_t{1} << 16U;
    default: return u32();
  }
}

// Codes from 224 leave their low five bits free as switches: bit 0 picks the source of the rank,
// bits 1 and 2 the arrangement, bit 3 overwrites an axis and bit 4 appends one. Code 226 with an
// input of rank 3 gives 2, 1, 0. A null input counts as rank 0.
std::vector<std::uint32_t> CallDecoder::axes(const std::vector<std::uint32_t>* input) {
  const std::uint8_t code = byte();
  if (code < 224) {
    std::vector<std::uint32_t> result(code % 16U);
    for (std::uint32_t& a : result) {
      a = axis();
    }
    return result;
  }
  const std::uint32_t rank = (code & 1U) != 0   ? u16() % u16_count_limit
                             : input != nullptr ? static_cast<std::uint32_t>(input->size())
                                                : 0;
  std::vector<std::uint32_t> result(rank);
  for (std::uint32_t i = 0; i < rank; ++i) {
    result[i] = i;
  }
  switch ((code >> 1U) & 3U) {
    case 1: std::ranges::reverse(result); break;
    case 2:
      if (rank > 0) {
        // The byte becomes the new first axis: rank 4 and byte 1 give 1, 2, 3, 0. The check on
        // rank guards the remainder against 0.
        std::ranges::rotate(result, result.begin() + static_cast<std::ptrdiff_t>(byte() % rank));
      }
      break;
    case 3:
      if (rank > 0) {
        // Read ahead of the swap so that the two bytes are taken in a fixed order. Equal picks
        // leave the list unchanged.
        const std::uint32_t first = byte() % rank;
        std::swap(result[first], result[byte() % rank]);
      }
      break;
    default: break;
  }
  if ((code & 8U) != 0 && !result.empty()) {
    // Spoils a single place of an otherwise regular list, which may leave a duplicate or an axis
    // out of range.
    const std::size_t at = byte() % result.size();
    result[at] = axis();
  }
  if ((code & 16U) != 0) {
    result.push_back(axis());
  }
  return result;
}

float CallDecoder::epsilon() {
  const std::uint8_t code = byte();
  if (code < 64) {
    return NormOptions{}.epsilon;
  }
  const std::span<const std::uint32_t> bits = model::hostile_scale_bits();
  return std::bit_cast<float>(code < 224 ? bits[code % bits.size()] : u32());
}

std::uint32_t CallDecoder::bound(std::uint32_t about) {
  const std::uint8_t code = byte();
  if (code < 128) {
    return code;
  }
  if (code < 224) {
    return model::hostile_extents()[code % model::hostile_extents().size()];
  }
  // Lands from 12 below to 11 above the given number: about 10 with code 224 gives 4294967294, and
  // with code 236 gives 10.
  if (code < 248) {
    // Unsigned arithmetic: below 0 and above 4294967295 wrap around.
    return about + code - 236U;
  }
  return u32();
}

std::vector<ValueId> CallDecoder::values(const model::ReferenceModel& model) {
  const std::uint8_t code = byte();
  if (code > 240) {
    const std::uint32_t count = u16() % u16_values_limit;
    // One operand is read and repeated, so a long list costs few bytes and holds the same value
    // throughout.
    return std::vector<ValueId>(count, operand(model));
  }
  const std::uint32_t count = code == 240 ? byte() : code % 9U;
  std::vector<ValueId> result(count);
  for (ValueId& value : result) {
    value = operand(model);
  }
  return result;
}

std::vector<std::uint32_t> CallDecoder::target(const std::vector<std::uint32_t>* input) {
  const std::uint8_t code = byte();
  if (code < 224 || code >= 240) {
    return extents_from(code);
  }
  // Puts up to 7 new extents in front of the input's shape, the form a broadcast target takes.
  // Code 226 and input 3, 4 give two drawn extents, then 3, 4. Codes 232 to 239 also replace one
  // extent, which may break the match.
  std::vector<std::uint32_t> result(code % 8U);
  for (std::uint32_t& e : result) {
    e = extent();
  }
  if (input != nullptr) {
    result.insert(result.end(), input->begin(), input->end());
  }
  if ((code & 8U) != 0 && !result.empty()) {
    const std::size_t at = byte() % result.size();
    result[at] = extent();
  }
  return result;
}

ValueSequenceId CallDecoder::sequence(const model::ReferenceModel& model) {
  const std::uint8_t code = byte();
  const std::uint32_t next = model.next_sequence();
  if (code < 240) {
    const std::uint32_t held = next - model.first_sequence();
    // Same scheme as operand(): newest first, then one id below the first, with the sum widened so
    // that it cannot wrap to 0.
    return ValueSequenceId{next - 1 - static_cast<std::uint32_t>(code % (std::uint64_t{held} + 1))};
  }
  switch (code) {
    case 240: return ValueSequenceId{next};
    case 241: return ValueSequenceId{id_limit};
    default: return ValueSequenceId{u32()};
  }
}

std::vector<ValueId> CallDecoder::yields(std::size_t carried, const model::ReferenceModel& body) {
  const std::uint8_t code = byte();
  std::vector<ValueId> result;
  // These lists ignore the carried count, so their length may disagree with it. Codes from 224
  // start from a list of the right length; bit 1 then drops the last entry and bit 2 adds a drawn
  // one. Code 225 with two carried values and a body whose next id is 7 yields 5 and 6.
  if (code < 224) {
    result.resize(code % 9U);
    for (ValueId& value : result) {
      value = operand(body);
    }
    return result;
  }
  // The newest values, or the arguments 0 to carried - 1; a body with fewer
  // values wraps below 0 to ids it does not hold.
  const std::uint32_t first =
      (code & 1U) != 0 ? body.next_value() - static_cast<std::uint32_t>(carried) : 0;
  for (std::size_t i = 0; i < carried; ++i) {
    result.push_back(ValueId{first + static_cast<std::uint32_t>(i)});
  }
  if ((code & 2U) != 0 && !result.empty()) {
    result.pop_back();
  }
  if ((code & 4U) != 0) {
    result.push_back(operand(body));
  }
  return result;
}

void CallDecoder::read_repeat(model::BuilderCall& call, const model::ReferenceModel& model) {
  const std::uint8_t count = byte();
  call.count = count < 240 ? count % 6U : u32();
  call.values = values(model);
  call.invariant = values(model);
  call.iterated.resize(byte() % 4U);
  for (ValueSequenceId& id : call.iterated) {
    id = sequence(model);
  }
  call.stop_at_refusal = (byte() & 1U) != 0;

  // The body's operands are read against a model of the body, which the
  // body's calls then change as they would change the body. For a request
  // the graph refuses, the body never runs; its arguments' shapes then only
  // number its values.
  std::vector<std::vector<std::uint32_t>> arguments;
  // Kept in step with arguments, one entry for each. An id the model does not hold still adds a
  // placeholder, so the later arguments keep their numbers.
  std::vector<ElementType> types;
  // The order fixes the body's ids: carried values come first, which is why yields() can name them
  // from 0, then invariants, then one argument for each iterated sequence.
  for (const std::vector<ValueId>* group : {&call.values, &call.invariant}) {
    for (const ValueId value : *group) {
      const std::vector<std::uint32_t>* shape = model.shape_of(value.number);
      arguments.push_back(shape != nullptr ? *shape : std::vector<std::uint32_t>{});
      types.push_back(model.type_of(value.number).value_or(ElementType::F32));
    }
  }
  for (const ValueSequenceId id : call.iterated) {
    const auto* iterated = model.sequence_of(id.number);
    // The body sees one entry of the sequence at a time, so the first entry supplies shape and
    // type; an empty sequence has none to read.
    const bool entries = iterated != nullptr && !iterated->values.empty();
    arguments.push_back(entries ? *model.shape_of(iterated->values.front())
                                : std::vector<std::uint32_t>{});
    types.push_back(entries ? *model.type_of(iterated->values.front()) : ElementType::F32);
  }
  model::ReferenceModel body = model::ReferenceModel::for_body(
      std::move(arguments), std::move(types), static_cast<std::uint32_t>(depth_ + 1));
  // At the depth limit no count byte is consumed, and the body stays empty.
  const std::size_t calls = depth_ < deepest_repeat ? byte() % 8U : 0;
  // Raised while the body's calls are read, since a nested repeat comes back through call() into
  // this method and checks the depth there.
  ++depth_;
  for (std::size_t i = 0; i < calls; ++i) {
    // A nested repeat, or an operation call: what a body's calls choose
    // from.
    const std::size_t pick = byte() % (model::operation_calls().size() + 1);
    const auto kind = pick == 0
                          ? model::CallKind::Repeat
                          : static_cast<model::CallKind>(model::first_operation_call + pick - 1);
    // Each call is applied to the body's model before the next is read, so later operands can name
    // its results. A refused call stays in the body too.
    call.body.push_back(this->call(kind, body));
    (void)body.apply(call.body.back());
  }
  --depth_;
  // Has to follow the body's calls, because the newest values depend on what they added.
  call.yields = yields(call.values.size(), body);
}

model::BuilderCall CallDecoder::any_call(const model::ReferenceModel& model) {
  return call(static_cast<model::CallKind>(byte() % model::call_kind_count), model);
}

model::BuilderCall CallDecoder::call(model::CallKind kind, const model::ReferenceModel& model) {
  if (model::adds_input(kind)) {
    // Name and shape are read in statements of their own, as the order in which function arguments
    // are evaluated is unspecified.
    std::string chosen = name();
    std::vector<std::uint32_t> shape = extents();
    return model::input_call(kind, std::move(chosen), std::move(shape), element_type());
  }
  model::BuilderCall call = model::operation_call(kind, {});
  for (std::size_t i = 0; i < model::operand_count(kind); ++i) {
    call.operands[i] = operand(model);
  }
  read_options(call, model);
  return call;
}

void CallDecoder::read_options(model::BuilderCall& call, const model::ReferenceModel& model) {
  // An operation's row in the table supplies its own draw function, which reads through this
  // decoder; only the remaining kinds need a case below.
  if (model::is_operation_call(call.kind)) {
    model::operation_row(call.kind).draw(*this, call, model);
    return;
  }
  switch (call.kind) {
    case model::CallKind::Sequence:
      call.name = name();
      call.values = values(model);
      break;
    case model::CallKind::Repeat: read_repeat(call, model); break;
    default: break;
  }
}

}  // namespace graph::fuzz

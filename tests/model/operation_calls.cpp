// The rows of the operation calls: one per CallKind from View on, in order.
// Each row is built by `row`, from a front door written once for both
// builders; the parts that several rows share (a braced list, the
// element-wise kinds' options) are the functions before the table.

#include "model/operation_calls.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <utility>
#include <variant>

#include "model/reference_kind_rules.hpp"
#include "model/reference_model.hpp"
#include "model/reference_window_rules.hpp"

namespace graph::model {

namespace {

using Inputs = std::span<const Extents* const>;
using Recorded = std::optional<op::OpKind>;

// --- Shared parts ---------------------------------------------------------

// The longest list that as_braced_list passes as a braced list.
constexpr std::size_t longest_braced_list = 8;

// Calls `front_door` with `items` as a std::initializer_list, the argument
// a braced list such as g.concat({a, b}, 0) becomes, so that the
// initializer_list overloads are the ones tested. Lists longer than
// longest_braced_list, which no caller writes out by hand, go through the
// span overload instead.
template <class T, std::size_t Size = 0, class FrontDoor>
Result<ValueId> as_braced_list(std::span<const T> items, FrontDoor&& front_door) {
  // Size counts up from 0 at compile time until it meets the length of `items`, which is known
  // only at run time. This test ends the chain: the instantiation for Size 9 has only the span
  // call in it, so the compiler never needs a tenth. Without it the template would instantiate
  // itself without end.
  if constexpr (Size > longest_braced_list) {
    return front_door(items);
  } else {
    // Three items pass through Size 0, 1 and 2 and become a list at Size 3; nine items pass every
    // Size up to 8 and end in the span call. An empty `items` matches at once and gives an empty
    // initializer_list.
    if (items.size() != Size) {
      return as_braced_list<T, Size + 1>(items, std::forward<FrontDoor>(front_door));
    }
    // An initializer_list can be made only from a fixed number of written elements, so the index
    // pack spells out items[0], items[1] and so on. The array behind the list lives only until
    // this return statement ends: `front_door` may read it during the call, but must not keep it.
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
      return front_door(std::initializer_list<T>{items[Index]...});
    }(std::make_index_sequence<Size>{});
  }
}

// An enumerator by the library's own rendering, e.g. "Subtract".
template <class Enum>
std::string streamed(Enum value) {
  // The value may lie outside its enumeration, because `enumerator` makes such values on purpose,
  // so operator<< is called with those too.
  std::ostringstream out;
  out << value;
  return out.str();
}

// The text is always ten characters, "0x" and eight digits padded with zeros, so it fits the 16
// bytes with its terminator: the bits of 1.0F give 0x3f800000.
std::string hex32(std::uint32_t bits) {
  std::array<char, 16> hex{};
  std::snprintf(hex.data(), hex.size(), "0x%08x", bits);
  return hex.data();
}

// A scale given by value is shown by its bits rather than as a decimal, so two floats that would
// round to the same text, or two different NaNs, stay apart. Whatever is not ValueBits is reported
// as the inverse square root form.
std::string describe_scale(const AttentionScale& scale) {
  if (const auto* bits = std::get_if<AttentionScale::ValueBits>(&scale.form())) {
    return "value(bits " + hex32(bits->bits) + ")";
  }
  return "inverse_sqrt_query_width";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// "[2, 3]" as "{2, 3}": the argument was a braced list.
std::string braced(std::string listed) {
  // `listed` must start with its opening bracket and hold a ']' somewhere, since neither is
  // checked here. The search runs from the back so that the closing bracket of the whole list is
  // the one replaced.
  listed.front() = '{';
  listed[listed.rfind(']')] = '}';
  return listed;
}

// The operands, "ValueId(1), ValueId(4)".
std::string operand_text(const BuilderCall& call, std::size_t count) {
  // `count` has to match the operands the row declares, because it alone decides how many entries
  // of call.operands are read. With a count of 0 the text is empty.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += (i == 0 ? "" : ", ") + to_string(call.operands[i]);
  }
  return text;
}

// Concat's values, "[ValueId(1), ValueId(4)]"; past 16 values only the first
// ones and the count.
std::string values_text(const BuilderCall& call) {
  // With 20 values the text holds the first 16 and then ", ... (20 values)", so a failure message
  // stays short however long the list is. Exactly 16 values are all shown, without the count.
  constexpr std::size_t shown = 16;
  std::string text = "[";
  for (std::size_t i = 0; i < call.values.size() && i < shown; ++i) {
    text += (i == 0 ? "" : ", ") + to_string(call.values[i]);
  }
  if (call.values.size() > shown) {
    text += ", ... (" + std::to_string(call.values.size()) + " values)";
  }
  return text + "]";
}

// The epsilon is printed through its bits for the same reason as an attention scale: a decimal
// could hide a NaN's payload or the last digits that decide a case.
std::string norm_text(const NormOptions& norm) {
  return "{axis: " + std::to_string(norm.axis) + ", epsilon: bits " +
         hex32(std::bit_cast<std::uint32_t>(norm.epsilon)) + "}";
}

// Gives the shape options of `view` and `expand` their type, so the expected records are built
// from the same extents that the front doors receive.
TensorShape shape_of(const Extents& extents) {
  return TensorShape(Dimensions(std::span<const std::uint32_t>(extents)));
}

// An enumerator from a byte: mostly one of `known`, but a byte from 240 on
// names a value outside the enumeration.
template <class Enum, std::size_t Count>
Enum enumerator(std::uint8_t code, const std::array<Enum, Count>& known) {
  // For the three pad modes, byte 7 picks known[1], since 7 % 3 is 1, and byte 240 is cast as it
  // stands. So 240 of the 256 byte values give a listed enumerator and 16 do not. `known` must not
  // be empty, or the remainder would divide by zero.
  return code < 240 ? known[code % Count] : static_cast<Enum>(code);
}

// The first three operands, for the rows that name them.
std::array<ValueId, 3> first_three(const BuilderCall& call) {
  // Reads three operands whatever the row, so it belongs only in rows that declare three.
  // Returning an array lets those rows bind the operands to names in the order the front door
  // takes them.
  return {call.operands[0], call.operands[1], call.operands[2]};
}

// The alpha that unary(op, x) gives LeakyRelu (0.01) and Elu (1), as the
// front door documents it; no other function has one.
float usual_alpha(UnaryOp op) {
  // The Unary row uses this twice, for the reference rule and for the expected record. Both must
  // see the alpha that the front door fills in by itself, so a change of that default has to be
  // made here as well.
  if (op == UnaryOp::LeakyRelu) {
    return 0.01F;
  }
  return op == UnaryOp::Elu ? 1.0F : 0.0F;
}

// The first operand's shape, or null when the model does not hold it.
const Extents* first_input(const BuilderCall& call, const ReferenceModel& model) {
  // Options are drawn before it is known whether the call is valid, so null is an ordinary answer
  // here. A caller that looks into the shape itself tests for null first, as `draw_split` and
  // `spatial_list` do; the others hand the pointer on to the source.
  return model.shape_of(call.operands[0].number);
}

// --- Pieces that several rows share ---------------------------------------

constexpr std::array pad_modes = {PadMode::Constant, PadMode::Reflect, PadMode::Edge};

// The two lists are drawn without a look at the operand, so their lengths can differ from its rank
// and from each other. The mode comes first, then `before`, then `after`: every draw takes from
// the same source, so another order would turn the same option bytes into another call.
void draw_pad(OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
  call.pad.mode = enumerator(source.byte(), pad_modes);
  const Extents before = source.extents();
  const Extents after = source.extents();
  call.pad.before = Dimensions(std::span<const std::uint32_t>(before));
  call.pad.after = Dimensions(std::span<const std::uint32_t>(after));
}

// Operands is 1 for plain `pad` and 2 for the row that also passes a fill value; the options are
// printed the same way for both.
template <std::size_t Operands>
std::string pad_arguments(const BuilderCall& call) {
  return operand_text(call, Operands) + ", {before: " + describe_extents(call.pad.before) +
         ", after: " + describe_extents(call.pad.after) + ", mode: " + streamed(call.pad.mode) +
         "}";
}

// Both pad rows share this record, because it is made from the options alone: whether a fill value
// was passed does not show in it.
Recorded recorded_pad(const BuilderCall& call) { return op::OpKind::of(op::pad_payload(call.pad)); }

// Rows whose front door takes nothing but operands still need a draw function. This one takes
// nothing from the source and leaves the call as it was.
void no_options(OptionSource& /*source*/, BuilderCall& /*call*/, const ReferenceModel& /*model*/) {}

template <std::size_t Operands>
std::string operands_only(const BuilderCall& call) {
  return operand_text(call, Operands);
}

// The form for one operand; `operands_then_axis_of` below does the same for the rows that have two
// or three.
std::string operands_then_axis(const BuilderCall& call) {
  return operand_text(call, 1) + ", " + std::to_string(call.axis);
}

template <std::size_t Operands>
std::string operands_then_axis_of(const BuilderCall& call) {
  return operand_text(call, Operands) + ", " + std::to_string(call.axis);
}

// Serves `view`, `tile` and `resize`, each of which reads call.extents in its own way. The list is
// drawn without regard to the input, so it need not suit the input's rank or size, and the
// reference rule has to answer for such lists too.
void draw_target_shape(OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
  call.extents = source.extents();
}

// Draws the axes against the first operand's shape, which may be null. Both permute rows use it,
// so the span form and the braced form are tried with the same kind of list.
void draw_axes(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.extents = source.axes(first_input(call, model));
}

// Some of a permutation's axes, often spoilt: a flip's.
void draw_flip_axes(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  // Starts from the same draw as a permutation and then shortens it. With 4 axes and a byte of 6,
  // 1 + 6 % 4 keeps the first 3. The length stays between 1 and the full list, so resize never has
  // to add an axis.
  call.extents = source.axes(first_input(call, model));
  // An empty list would make the remainder divide by zero, so it is left as it is, and no byte is
  // taken from the source for it.
  if (!call.extents.empty()) {
    call.extents.resize(1 + source.byte() % call.extents.size());
  }
}

void draw_expand_target(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.extents = source.target(first_input(call, model));
}

void draw_axis(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  call.axis = source.axis(first_input(call, model));
}

void draw_norm(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  // The axis is drawn ahead of the epsilon. Both norm rows depend on this function, so swapping
  // the draws would change what existing option bytes mean for each of them.
  const std::uint32_t axis = source.axis(first_input(call, model));
  call.norm = NormOptions{axis, source.epsilon()};
}

void draw_concat(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  // The values come first because the axis is drawn against the shape of the first of them. With
  // no values there is no shape to ask for, and the source gets null, as it does for an operand
  // the model does not hold.
  call.values = source.values(model);
  call.axis = source.axis(call.values.empty() ? nullptr : model.shape_of(call.values[0].number));
}

template <bool Braced>
std::string operand_and_extents(const BuilderCall& call) {
  // Braced changes only the printed text, "{2, 3}" in place of "[2, 3]", so that a reported call
  // shows which overload it went through.
  const std::string extents = describe_extents(call.extents);
  return operand_text(call, 1) + ", " + (Braced ? braced(extents) : extents);
}

template <bool Braced>
std::string concat_arguments(const BuilderCall& call) {
  const std::string values = values_text(call);
  return (Braced ? braced(values) : values) + ", " + std::to_string(call.axis);
}

// Hands back a copy of the first input's extents and never refuses; `gelu` and `cast` use it. It
// needs at least one input and does not test for it.
RuleAnswer same_shape(Inputs inputs, const BuilderCall& /*call*/) { return *inputs[0]; }

// The shape rule of `sub`, `mul` and `div`. Their operator is fixed by the row, so unlike the
// Binary row they have no operator to pass on.
RuleAnswer broadcast_rule(Inputs inputs, const BuilderCall& /*call*/) {
  return reference_broadcast(*inputs[0], *inputs[1]);
}

RuleAnswer view_rule(Inputs inputs, const BuilderCall& call) {
  return reference_view(*inputs[0], call.extents);
}

RuleAnswer permute_rule(Inputs inputs, const BuilderCall& call) {
  return reference_permute(*inputs[0], call.extents);
}

RuleAnswer flip_rule(Inputs inputs, const BuilderCall& call) {
  return reference_flip(*inputs[0], call.extents);
}

RuleAnswer concat_rule(Inputs inputs, const BuilderCall& call) {
  // reference_concat works on shapes held by value, so the pointers are followed and the extents
  // copied, in the order of the inputs. A call without values hands it an empty vector, which it
  // has to answer for.
  std::vector<Extents> shapes;
  for (const Extents* input : inputs) {
    shapes.push_back(*input);
  }
  return reference_concat(shapes, call.axis);
}

RuleAnswer expand_rule(Inputs inputs, const BuilderCall& call) {
  return reference_expand(*inputs[0], call.extents);
}

RuleAnswer norm_rule(Inputs inputs, const BuilderCall& call) {
  // The number of inputs tells the two norms apart: 3 means layer norm, anything else is read as
  // rms norm with two inputs. `norm_type` makes the same choice, so the two tests must be changed
  // together.
  return inputs.size() == 3 ? reference_layer_norm(*inputs[0], *inputs[1], *inputs[2], call.norm)
                            : reference_rms_norm(*inputs[0], *inputs[1], call.norm);
}

// The type rules that several rows share.
TypeAnswer kept_type(Types types, const BuilderCall& /*call*/) {
  // Used by the rows that only rearrange, repeat or cut their input, such as `view`, `permute`,
  // `slice`, `tile` and `flip`.
  return reference_kept_type(types);
}

TypeAnswer add_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Add", types, TypeGroup::Numeric);
}

TypeAnswer binary_type(Types types, const BuilderCall& /*call*/) {
  // The name given is that of the recorded kind and not of the front door, since `sub`, `mul` and
  // `div` share this function with `binary` and all four record op::Binary.
  return reference_one_type("Binary", types, TypeGroup::Numeric);
}

TypeAnswer attention_type(Types types, const BuilderCall& /*call*/) {
  // Covers the two attention rows that have only query, key and value. The extended row goes
  // through reference_attention_type instead, which is also given the options.
  return reference_one_type("FlashAttention", types, TypeGroup::Float);
}

TypeAnswer concat_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Concat", types, TypeGroup::Any);
}

TypeAnswer norm_type(Types types, const BuilderCall& /*call*/) {
  // Chooses the name by the same count of 3 that `norm_rule` tests, so that the shape rule and the
  // type rule speak of the same kind.
  return reference_norm_type(types.size() == 3 ? "LayerNorm" : "RmsNorm", types);
}

// A gemm's result type: none, f32, i32, or any type at all, from bits 2
// and 3 of its options byte.
std::optional<ElementType> result_type(OptionSource& source, std::uint8_t flags) {
  // Bits 0 and 1 of the same byte are the transpose flags, hence the shift by 2. A byte of 8 gives
  // (8 >> 2) & 3 = 2 and so I32, while 12 gives 3. Only that last case draws again from the
  // source; the others leave it where it was.
  switch ((flags >> 2U) & 3U) {
    case 1: return ElementType::F32;
    case 2: return ElementType::I32;
    case 3: return source.element_type();
    default: return std::nullopt;
  }
}

std::string result_text(const std::optional<ElementType>& result) {
  return result ? describe_type(*result) : "none";
}

Recorded recorded_permute(const BuilderCall& call) {
  return op::OpKind::of(op::Permute{Dimensions(std::span<const std::uint32_t>(call.extents))});
}

Recorded recorded_concat(const BuilderCall& call) { return op::OpKind::of(op::Concat{call.axis}); }

Recorded recorded_expand(const BuilderCall& call) {
  return op::OpKind::of(op::Expand{shape_of(call.extents)});
}

template <BinaryOp Op>
Recorded recorded_binary(const BuilderCall& /*call*/) {
  // The operator is a template argument, so each of `sub`, `mul` and `div` gets a plain function
  // that ignores the call and yet records its own operator.
  return op::OpKind::of(op::Binary{Op});
}

// The literal that a constant or a full of `call` stores: a double for a
// float type (or one outside the enumeration, which the rule refuses), an
// integer for an integer type or bool; none for a number that no integer
// holds, which the front door refuses before any record is built.
std::optional<op::Literal> recorded_literal(const BuilderCall& call) {
  // Bool counts as whole here, although it is tested apart from the integer group. A type outside
  // the enumeration is neither, and so takes the branch for real numbers below.
  const bool whole = in_group(call.type, TypeGroup::Integer) || call.type == ElementType::Bool;
  const auto& number = call.number.value;
  if (!whole) {
    // An integer given for a float type becomes a double as well, and may be rounded on the way:
    // 9007199254740993 (2 to the 53rd, plus 1) is stored as 9007199254740992.
    return op::Literal::real(
        std::visit([](auto value) { return static_cast<double>(value); }, number));
  }
  // The integer is taken as written. Whether it fits a narrow call.type is not tested here; that
  // question belongs to the type rule, which is given the number and the type together.
  if (const auto* integer = std::get_if<std::int64_t>(&number)) {
    return op::Literal::integer(*integer);
  }
  const double real = std::get<double>(number);
  // For 2.5 trunc gives 2, so the first test catches it, and a NaN is caught there too because it
  // differs from itself. An infinity equals its own trunc and falls to the range test. The upper
  // bound is exclusive: 2 to the 63rd is a double but no int64, while minus 2 to the 63rd is both.
  if (std::trunc(real) != real || !(real >= -0x1p63 && real < 0x1p63)) {
    return std::nullopt;  // a fraction, a NaN, an infinity, or past 64 bits
  }
  // The conversion is defined only because of the test above; for a double outside the range of
  // int64 it would be undefined behaviour. A -0.0 passes the test and becomes the integer 0.
  return op::Literal::integer(static_cast<std::int64_t>(real));
}

// Calls `door` with the number as the caller wrote it: an integer or a
// double, each through the template's own conversion.
template <class Door>
Result<ValueId> with_number(const BuilderCall& call, Door&& door) {
  // `door` must be a generic lambda, because visit instantiates it once for each type the number
  // can have. That is how both the integer form and the double form of `constant` and `full` are
  // called.
  return std::visit([&](auto value) { return door(value); }, call.number.value);
}

// The number and the type are drawn apart from each other, so pairs that do not go together, such
// as a fraction with an integer type, come up and have to be refused.
void draw_literal(OptionSource& source, BuilderCall& call) {
  call.number = source.number();
  call.type = source.element_type();
}

// The options an extended attention call passes: its drawn flags, with the
// bias and the mask (when it has them) named by its fourth and fifth
// values, which follow the query, key and value.
AttentionOptions extended_options(const BuilderCall& call) {
  // Works on a copy, so call.attention keeps its placeholder ids. The row calls this for both the
  // front door and the expected record, which therefore name the same bias and mask.
  AttentionOptions options = call.attention;
  std::size_t next = 3;
  // With both present the bias is value 3 and the mask value 4; a mask alone is value 3, because
  // `next` moves only when there is a bias. The checked access throws on a list that is too short,
  // which `draw_extended_attention` prevents by sizing the values to the options.
  if (options.bias) {
    options.bias = call.values.at(next++);
  }
  if (options.mask) {
    options.mask = call.values.at(next);
  }
  return options;
}

// An extended attention's options and values: the bias and the mask are
// named by flags, then the values are cut or padded (with the first) to
// query, key and value, then the bias and the mask.
void draw_extended_attention(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  // Draws the values, then the basic options, then one byte of flags, and a window only if bit 3
  // asks for it. A flags byte of 6 means a bias and a mask, neither grouped heads nor a window,
  // and so five values.
  call.values = source.values(model);
  AttentionOptions options = source.attention();
  const std::uint8_t flags = source.byte();
  options.grouped_heads = (flags & 1U) != 0;
  if ((flags & 2U) != 0) {
    // The empty ValueId only marks that a bias is there. The real id is filled in from the values
    // by `extended_options`, and the same goes for the mask.
    options.bias = ValueId{};
  }
  if ((flags & 4U) != 0) {
    options.mask = ValueId{};
  }
  if ((flags & 8U) != 0) {
    options.window = source.bound(2);
  }
  call.attention = options;
  // This has to come last: input_count() is asked of the finished options, and a bias or mask set
  // later would leave the list too short for `extended_options`. When no value was drawn there is
  // none to repeat, so the list is filled with the empty ValueId.
  call.values.resize(options.input_count(), call.values.empty() ? ValueId{} : call.values[0]);
}

AttentionOptions default_attention() {
  // Stands for what plain `flash_attention` does without options. The row's shape rule and its
  // expected record both start from it, so they cannot drift apart from each other.
  return AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()};
}

// The first result a door made, which the call hands out.
Result<ValueId> first_of(const Result<TopKResults>& made) {
  // A refusal is passed on with its error unchanged, so that a door with several results can be
  // compared like one with a single result.
  if (!made) {
    return std::unexpected(made.error());
  }
  return made->values;
}
Result<ValueId> first_of(const Result<std::vector<ValueId>>& made) {
  if (!made) {
    return std::unexpected(made.error());
  }
  // A success has to carry at least one id, since the front of an empty vector does not exist.
  return made->front();
}

// split's shapes, or its refusal.
std::expected<std::vector<Extents>, std::string> split_shapes(Inputs inputs,
                                                              const BuilderCall& call) {
  // The shape rule of `split` and its `further` function both come here, the first for shape 0 and
  // the second for the rest, so the two always describe the same cut.
  return reference_split(*inputs[0], call.axis, call.extents);
}

// split's sizes: mostly a cut of the extent along the axis into pieces (a
// zero among them now and then), sometimes spoilt, sometimes none at all.
void draw_split(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  // Take an extent of 10, a plan of 18 and then the bytes 3, 20 and 0. The plan asks for 1 + 18 %
  // 5 = 4 pieces. The first is 3 % 11 = 3, which leaves 7; the second 20 % 8 = 4, which leaves 3;
  // the third is 0; and the last takes what is left. The sizes are 3, 4, 0 and 3, with the sum 10.
  const Extents* input = first_input(call, model);
  call.axis = source.axis(input);
  const std::uint8_t plan = source.byte();
  call.extents.clear();
  // Sixteen of the 256 plans, the multiples of 16, end here. The clear above makes sure that the
  // list is then really empty and does not keep what the call held before.
  if (plan % 16 == 0) {
    return;  // no sizes
  }
  // Without a shape, or with an axis past its rank, there is no extent to cut, so a small number
  // from 0 to 6 stands in for it and sizes are still drawn.
  std::uint32_t left =
      input != nullptr && call.axis < input->size() ? (*input)[call.axis] : (plan % 7U);
  const std::size_t pieces = 1 + (plan % 5U);
  // The loop makes all pieces but the last and stops early once nothing is left. An extent of 0
  // skips it altogether, and the push after it gives the single size 0.
  for (std::size_t i = 0; i + 1 < pieces && left > 0; ++i) {
    // In 64 bits: an extent of 4294967295 plus one would wrap to 0.
    const auto piece = static_cast<std::uint32_t>(source.byte() % (std::uint64_t{left} + 1));
    call.extents.push_back(piece);
    left -= piece;
  }
  call.extents.push_back(left);
  // Plans such as 1, 9 and 17 come here. The sizes added up to the extent until now, so one more
  // on the last of them gives a sum that does not fit the axis.
  if (plan % 8 == 1) {
    call.extents.back() += 1;  // one too many
  }
}

// A per-axis list of a windowed kind from the option bytes: mostly empty
// (the default) or one entry per spatial axis of the first operand (three
// when it is unknown), now and then one entry too many; entries 0 to 3, so
// that a 0 stride or dilation comes up often.
Dimensions spatial_list(OptionSource& source, const Extents* input) {
  // The first two axes do not count as spatial: a shape of rank 4 gives 2 entries. A rank of 2 or
  // less is treated like an unknown shape and gives 3.
  const std::size_t axes = input != nullptr && input->size() > 2 ? input->size() - 2 : 3;
  const std::uint8_t code = source.byte();
  Dimensions list;
  // This test goes first, so a code that also fits the test below still gives an empty list: 33 is
  // 1 past a multiple of 16, but divisible by 3.
  if (code % 3 == 0) {
    return list;
  }
  // For an operand of rank 4, code 17 gives 3 entries, one more than it has spatial axes, and code
  // 20 gives 2. Each entry then takes one more byte from the source.
  const std::size_t length = code % 16 == 1 ? axes + 1 : axes;
  for (std::size_t i = 0; i < length; ++i) {
    list.push_back(source.byte() % 4U);
  }
  return list;
}

// Every list is drawn by its own call, so they can differ in length: the stride may be left out
// while the dilation has an entry per axis. The weights are not looked at.
void draw_convolution(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const Extents* input = first_input(call, model);
  ConvolutionOptions& options = call.convolution;
  options.stride = spatial_list(source, input);
  options.dilation = spatial_list(source, input);
  options.padding_before = spatial_list(source, input);
  options.padding_after = spatial_list(source, input);
  const std::uint8_t groups = source.byte();
  // Bytes below 160 give one group, which suits most shapes. From 160 on the remainder runs
  // through 0, 1, 2 and 3, so that a group count of 0 is tried as well.
  options.groups = groups < 160 ? 1U : groups % 4U;
}

// describe_extents writes a list in square brackets, so each one goes through `braced` to look
// like the option list a caller would write.
std::string convolution_text(const ConvolutionOptions& options) {
  return "{stride: " + braced(describe_extents(options.stride)) +
         ", dilation: " + braced(describe_extents(options.dilation)) +
         ", padding_before: " + braced(describe_extents(options.padding_before)) +
         ", padding_after: " + braced(describe_extents(options.padding_after)) +
         ", groups: " + std::to_string(options.groups) + "}";
}

template <std::size_t Operands>
std::string convolution_arguments(const BuilderCall& call) {
  return operand_text(call, Operands) + ", " + convolution_text(call.convolution);
}

template <std::size_t Operands>
RuleAnswer convolution_rule(Inputs inputs, const BuilderCall& call) {
  // A null third shape tells the rule that there is no bias. inputs[2] is evaluated only when
  // Operands is 3, so the row with two operands does not read past the end of its inputs.
  return reference_convolution(*inputs[0], *inputs[1], Operands == 3 ? inputs[2] : nullptr,
                               call.convolution);
}

TypeAnswer convolution_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("Convolution", types, TypeGroup::Float);
}

Recorded recorded_convolution(const BuilderCall& call) {
  // Serves the rows with and without a bias alike, since the payload holds the options only and
  // the bias is just one more operand.
  return op::OpKind::of(op::Convolution{call.convolution});
}

// The draws follow those of `draw_convolution`, with the output padding put between the padding
// and the groups. The same option bytes therefore mean the same in both up to that point.
void draw_transposed(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const Extents* input = first_input(call, model);
  TransposedConvolutionOptions& options = call.transposed;
  options.stride = spatial_list(source, input);
  options.dilation = spatial_list(source, input);
  options.padding_before = spatial_list(source, input);
  options.padding_after = spatial_list(source, input);
  options.output_padding = spatial_list(source, input);
  const std::uint8_t groups = source.byte();
  options.groups = groups < 160 ? 1U : groups % 4U;
}

template <std::size_t Operands>
std::string transposed_arguments(const BuilderCall& call) {
  const TransposedConvolutionOptions& options = call.transposed;
  return operand_text(call, Operands) + ", {stride: " + braced(describe_extents(options.stride)) +
         ", dilation: " + braced(describe_extents(options.dilation)) +
         ", padding_before: " + braced(describe_extents(options.padding_before)) +
         ", padding_after: " + braced(describe_extents(options.padding_after)) +
         ", output_padding: " + braced(describe_extents(options.output_padding)) +
         ", groups: " + std::to_string(options.groups) + "}";
}

template <std::size_t Operands>
RuleAnswer transposed_rule(Inputs inputs, const BuilderCall& call) {
  // The third shape is handled as in `convolution_rule`: null without a bias, and never read when
  // the row has only two operands.
  return reference_transposed_convolution(*inputs[0], *inputs[1],
                                          Operands == 3 ? inputs[2] : nullptr, call.transposed);
}

TypeAnswer transposed_type(Types types, const BuilderCall& /*call*/) {
  return reference_one_type("TransposedConvolution", types, TypeGroup::Float);
}

// The operator is drawn before the lists and may lie outside its enumeration. The window is drawn
// like the other lists, so it too can be empty, have an entry too many or contain a 0.
void draw_pool(OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
  const Extents* input = first_input(call, model);
  call.pool_op = enumerator(source.byte(), pool_ops);
  PoolOptions& options = call.pool;
  options.window = spatial_list(source, input);
  options.stride = spatial_list(source, input);
  options.dilation = spatial_list(source, input);
  options.padding_before = spatial_list(source, input);
  options.padding_after = spatial_list(source, input);
  options.ceil_mode = (source.byte() & 1U) != 0;
}

std::string pool_arguments(const BuilderCall& call) {
  const PoolOptions& options = call.pool;
  return streamed(call.pool_op) + ", " + operand_text(call, 1) +
         ", {window: " + braced(describe_extents(options.window)) +
         ", stride: " + braced(describe_extents(options.stride)) +
         ", dilation: " + braced(describe_extents(options.dilation)) +
         ", padding_before: " + braced(describe_extents(options.padding_before)) +
         ", padding_after: " + braced(describe_extents(options.padding_after)) +
         ", ceil_mode: " + flag(options.ceil_mode) + "}";
}

std::string group_norm_text(const GroupNormOptions& options) {
  return "{groups: " + std::to_string(options.groups) + ", epsilon: bits " +
         hex32(std::bit_cast<std::uint32_t>(options.epsilon)) + "}";
}

Recorded recorded_transposed(const BuilderCall& call) {
  return op::OpKind::of(op::TransposedConvolution{call.transposed});
}

// A row, its front door written once as a generic lambda (captureless, so
// that it can be rebuilt from its type) for both builders.
template <class Door>
constexpr OperationCall row(CallKind kind, op::KindTag records, std::string_view name,
                            std::size_t operands, decltype(OperationCall::draw) draw,
                            decltype(OperationCall::arguments) arguments,
                            decltype(OperationCall::reference) reference,
                            decltype(OperationCall::reference_type) reference_type,
                            decltype(OperationCall::recorded) recorded, Door /*door*/) {
  // Door{} makes the front door anew inside each adapter, which therefore captures nothing; only
  // the type of the last parameter is used. The one generic lambda is compiled for both builders,
  // so a row builds only if ComputeGraph and RegionBuilder both offer the method. The closing null
  // means that there are no results after the first.
  return OperationCall{
      kind,
      records,
      name,
      operands,
      draw,
      arguments,
      reference,
      reference_type,
      recorded,
      [](ComputeGraph& graph, const BuilderCall& call) { return Door{}(graph, call); },
      [](RegionBuilder& body, const BuilderCall& call) { return Door{}(body, call); },
      nullptr};
}

// A row of a kind with several results: its door returns every result
// (first_of picks the one the call hands out), and `further` gives the
// reference of the results after the first.
template <class Door>
constexpr OperationCall several_row(CallKind kind, op::KindTag records, std::string_view name,
                                    std::size_t operands, decltype(OperationCall::draw) draw,
                                    decltype(OperationCall::arguments) arguments,
                                    decltype(OperationCall::reference) reference,
                                    decltype(OperationCall::reference_type) reference_type,
                                    decltype(OperationCall::further) further,
                                    decltype(OperationCall::recorded) recorded, Door /*door*/) {
  // Wraps the door in a second lambda that keeps only the first result and passes that to `row`,
  // so all the rest is filled in as for any other row. Note the order of the parameters: `further`
  // stands before `recorded`.
  OperationCall made =
      row(kind, records, name, operands, draw, arguments, reference, reference_type, recorded,
          [](auto& builder, const BuilderCall& call) { return first_of(Door{}(builder, call)); });
  made.further = further;
  return made;
}

// --- The table ---------------------------------------------------------------

constexpr std::array rows = {
    row(
        CallKind::View, op::KindTag::View, "view", 1, draw_target_shape, operand_and_extents<false>, view_rule,
        kept_type,
        [](const BuilderCall& call) -> Recorded {
          // The record holds the target shape as it was asked for; the input's own shape has no
          // part in it.
          return op::OpKind::view(ViewOptions{shape_of(call.extents)});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.view(call.operands[0], call.extents);
        }),
    row(
        CallKind::GemmWithOptions, op::KindTag::Gemm, "gemm_with_options", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          // One byte holds all of the options, so it is read once and kept. A byte of 6 means no
          // transpose on the left, a transpose on the right and, from bits 2 and 3, an F32 result.
          const std::uint8_t flags = source.byte();
          call.gemm =
              GemmOptions{(flags & 1U) != 0, (flags & 2U) != 0, result_type(source, flags)};
        },
        [](const BuilderCall& call) {
          return operand_text(call, 2) + ", {transpose_left: " + flag(call.gemm.transpose_left) +
                 ", transpose_right: " + flag(call.gemm.transpose_right) +
                 ", result: " + result_text(call.gemm.result) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_gemm(*inputs[0], *inputs[1], call.gemm);
        },
        [](Types types, const BuilderCall& call) { return reference_gemm_type(types, call.gemm); },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::gemm(call.gemm); },
        [](auto& builder, const BuilderCall& call) {
          return builder.gemm_with_options(call.operands[0], call.operands[1], call.gemm);
        }),
    row(
        CallKind::FlashAttentionWithOptions, op::KindTag::FlashAttention, "flash_attention_with_options", 3,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.attention = source.attention();
        },
        [](const BuilderCall& call) {
          return operand_text(call, 3) + ", {causal: " + flag(call.attention.causal) +
                 ", scale: " + describe_scale(call.attention.scale) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          // Only the scale goes to the shape rule. Whether the attention is causal shows in the
          // arguments and in the record, but has no influence on the expected shape.
          return reference_attention(*inputs[0], *inputs[1], *inputs[2], call.attention.scale);
        },
        attention_type,
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::flash_attention(call.attention);
        },
        [](auto& builder, const BuilderCall& call) {
          const auto [query, key, value] = first_three(call);
          return builder.flash_attention_with_options(query, key, value, call.attention);
        }),
    row(
        CallKind::Gelu, op::KindTag::Gelu, "gelu", 1, no_options, operands_only<1>, same_shape,
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Gelu", types, TypeGroup::Float);
        },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::gelu(); },
        [](auto& builder, const BuilderCall& call) { return builder.gelu(call.operands[0]); }),
    row(
        CallKind::Add, op::KindTag::Add, "add", 2, no_options, operands_only<2>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_add(*inputs[0], *inputs[1]);
        },
        add_type, [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::add({}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.add(call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Gemm, op::KindTag::Gemm, "gemm", 2, no_options, operands_only<2>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          // This door takes no options, so the shape rule, the type rule and the expected record
          // all use a default GemmOptions. If the defaults change, the three change together.
          return reference_gemm(*inputs[0], *inputs[1], GemmOptions{});
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_gemm_type(types, GemmOptions{});
        },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::gemm({}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.gemm(call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::FlashAttention, op::KindTag::FlashAttention, "flash_attention", 3, no_options, operands_only<3>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          // The scale comes from the same function as the expected record below, which keeps the
          // rule in step with what the door records.
          return reference_attention(*inputs[0], *inputs[1], *inputs[2], default_attention().scale);
        },
        attention_type,
        [](const BuilderCall& /*call*/) -> Recorded {
          return op::OpKind::flash_attention(default_attention());
        },
        [](auto& builder, const BuilderCall& call) {
          const auto [query, key, value] = first_three(call);
          return builder.flash_attention(query, key, value);
        }),
    row(CallKind::Permute, op::KindTag::Permute, "permute", 1, draw_axes, operand_and_extents<false>, permute_rule,
        kept_type, recorded_permute,
        [](auto& builder, const BuilderCall& call) {
          return builder.permute(call.operands[0], call.extents);
        }),
    row(CallKind::PermuteList, op::KindTag::Permute, "permute (braced list)", 1, draw_axes, operand_and_extents<true>,
        permute_rule, kept_type, recorded_permute,
        [](auto& builder, const BuilderCall& call) {
          // The element type is written out because it cannot be deduced from a vector through a
          // span parameter. The inner lambda takes `auto`, since it receives an initializer_list
          // for up to 8 axes and a span for more.
          return as_braced_list<std::uint32_t>(
              call.extents, [&](auto axes) { return builder.permute(call.operands[0], axes); });
        }),
    row(
        CallKind::Binary, op::KindTag::Binary, "binary", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          // The drawn operator can lie outside the enumeration, so it is also handed to the shape
          // rule, which can then refuse it.
          call.binary_op = enumerator(source.byte(), binary_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.binary_op) + ", " + operand_text(call, 2);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_binary(*inputs[0], *inputs[1], call.binary_op);
        },
        binary_type,
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Binary{call.binary_op});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.binary(call.binary_op, call.operands[0], call.operands[1]);
        }),
    row(CallKind::Sub, op::KindTag::Binary, "sub", 2, no_options, operands_only<2>, broadcast_rule, binary_type,
        recorded_binary<BinaryOp::Subtract>,
        [](auto& builder, const BuilderCall& call) {
          return builder.sub(call.operands[0], call.operands[1]);
        }),
    row(CallKind::Mul, op::KindTag::Binary, "mul", 2, no_options, operands_only<2>, broadcast_rule, binary_type,
        recorded_binary<BinaryOp::Multiply>,
        [](auto& builder, const BuilderCall& call) {
          return builder.mul(call.operands[0], call.operands[1]);
        }),
    row(CallKind::Div, op::KindTag::Binary, "div", 2, no_options, operands_only<2>, broadcast_rule, binary_type,
        recorded_binary<BinaryOp::Divide>,
        [](auto& builder, const BuilderCall& call) {
          return builder.div(call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Unary, op::KindTag::Unary, "unary", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.unary_op = enumerator(source.byte(), unary_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.unary_op) + ", " + operand_text(call, 1);
        },
        [](Inputs inputs, const BuilderCall& call) {
          // The front door is given no alpha, so the rule gets the one that `usual_alpha` says the
          // door will use. For functions other than LeakyRelu and Elu that is 0.
          return reference_unary(*inputs[0], call.unary_op, usual_alpha(call.unary_op));
        },
        [](Types types, const BuilderCall& call) {
          return reference_unary_type(types, call.unary_op);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Unary{call.unary_op, usual_alpha(call.unary_op)});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.unary(call.unary_op, call.operands[0]);
        }),
    row(
        CallKind::Softmax, op::KindTag::Softmax, "softmax", 1, draw_axis, operands_then_axis,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_softmax(*inputs[0], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Softmax", types, TypeGroup::Float);
        },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Softmax{call.axis}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.softmax(call.operands[0], call.axis);
        }),
    row(
        CallKind::LayerNorm, op::KindTag::LayerNorm, "layer_norm", 3, draw_norm,
        [](const BuilderCall& call) { return operand_text(call, 3) + ", " + norm_text(call.norm); },
        norm_rule, norm_type,
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::LayerNorm{call.norm});
        },
        [](auto& builder, const BuilderCall& call) {
          const auto [x, scale, bias] = first_three(call);
          return builder.layer_norm(x, scale, bias, call.norm);
        }),
    row(
        CallKind::RmsNorm, op::KindTag::RmsNorm, "rms_norm", 2, draw_norm,
        [](const BuilderCall& call) { return operand_text(call, 2) + ", " + norm_text(call.norm); },
        norm_rule, norm_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::RmsNorm{call.norm}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.rms_norm(call.operands[0], call.operands[1], call.norm);
        }),
    row(
        CallKind::Reduce, op::KindTag::Reduce, "reduce", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          // The first byte is used for keep_dims only, through its bit 2: a byte of 4 keeps the
          // dimensions, a byte of 3 does not. The operator takes a byte of its own, and the axes
          // are drawn last.
          call.reduce.keep_dims = (source.byte() & 4U) != 0;
          call.reduce.op = enumerator(source.byte(), reduce_ops);
          const Extents axes = source.axes(first_input(call, model));
          call.reduce.axes = AxisList(std::span<const std::uint32_t>(axes));
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {op: " + streamed(call.reduce.op) +
                 ", axes: " + describe_extents(call.reduce.axes) +
                 ", keep_dims: " + flag(call.reduce.keep_dims) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_reduce(*inputs[0], call.reduce);
        },
        [](Types types, const BuilderCall& call) {
          return reference_reduce_type(types, call.reduce.op);
        },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Reduce{call.reduce}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.reduce(call.operands[0], call.reduce);
        }),
    row(
        CallKind::Slice, op::KindTag::Slice, "slice", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          SliceOptions& slice = call.slice;
          const Extents* input = first_input(call, model);
          slice.axis = source.axis(input);
          // An unknown input or an axis past its rank has no extent, so 0 is used as the limit for
          // the start and stop. The test also keeps the index below inside the shape.
          const std::uint32_t extent =
              input != nullptr && slice.axis < input->size() ? (*input)[slice.axis] : 0;
          // The start and stop are drawn apart, so the stop may come before the start or past the
          // extent, and the rule has to deal with both.
          slice.start = source.bound(extent);
          slice.stop = source.bound(extent);
          // The step is drawn around the length of the slice. A start of 2 and a stop of 9 give 7;
          // a start of 7 and a stop of 5 give 5 - 5 = 0. Without the min, the second case would
          // wrap to 4294967294 in unsigned arithmetic.
          slice.step = source.bound(slice.stop - std::min(slice.start, slice.stop));
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {axis: " + std::to_string(call.slice.axis) +
                 ", start: " + std::to_string(call.slice.start) +
                 ", stop: " + std::to_string(call.slice.stop) +
                 ", step: " + std::to_string(call.slice.step) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_slice(*inputs[0], call.slice);
        },
        kept_type,
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Slice{call.slice}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.slice(call.operands[0], call.slice);
        }),
    row(CallKind::Concat, op::KindTag::Concat, "concat", 0, draw_concat, concat_arguments<false>, concat_rule,
        concat_type, recorded_concat,
        [](auto& builder, const BuilderCall& call) {
          // The span is spelled out to pick the span overload; the row after this one covers the
          // initializer_list overload. Both declare 0 operands, because their inputs are in
          // call.values and can be any number.
          return builder.concat(std::span<const ValueId>(call.values), call.axis);
        }),
    row(CallKind::ConcatList, op::KindTag::Concat, "concat (braced list)", 0, draw_concat, concat_arguments<true>,
        concat_rule, concat_type, recorded_concat,
        [](auto& builder, const BuilderCall& call) {
          // Up to 8 values reach the door as a braced list and more than that as a span, while the
          // printed arguments show braces in both cases.
          return as_braced_list<ValueId>(
              call.values, [&](auto values) { return builder.concat(values, call.axis); });
        }),
    row(
        CallKind::Gather, op::KindTag::Gather, "gather", 2, draw_axis,
        [](const BuilderCall& call) {
          return operand_text(call, 2) + ", " + std::to_string(call.axis);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_gather(*inputs[0], *inputs[1], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_gather_type(types); },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Gather{call.axis}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.gather(call.operands[0], call.operands[1], call.axis);
        }),
    row(CallKind::Expand, op::KindTag::Expand, "expand", 1, draw_expand_target, operand_and_extents<false>, expand_rule,
        kept_type, recorded_expand,
        [](auto& builder, const BuilderCall& call) {
          return builder.expand(call.operands[0], call.extents);
        }),
    row(CallKind::ExpandList, op::KindTag::Expand, "expand (braced list)", 1, draw_expand_target,
        operand_and_extents<true>, expand_rule, kept_type, recorded_expand,
        [](auto& builder, const BuilderCall& call) {
          return as_braced_list<std::uint32_t>(
              call.extents, [&](auto shape) { return builder.expand(call.operands[0], shape); });
        }),
    row(
        CallKind::Cast, op::KindTag::Cast, "cast", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          // The target type is all there is to draw. The type rule of this row looks at nothing
          // else, not even at the operand's type, and the shape passes through unchanged.
          call.type = source.element_type();
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", " + describe_type(call.type);
        },
        same_shape,
        [](Types /*types*/, const BuilderCall& call) { return reference_cast_type(call.type); },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::Cast{call.type}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.cast(call.operands[0], call.type);
        }),
    row(
        CallKind::Compare, op::KindTag::Compare, "compare", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.compare_op = enumerator(source.byte(), compare_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.compare_op) + ", " + operand_text(call, 2);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_compare(*inputs[0], *inputs[1], call.compare_op);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_compare_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Compare{call.compare_op});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.compare(call.compare_op, call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Logical, op::KindTag::Logical, "logical", 2,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.logical_op = enumerator(source.byte(), logical_ops);
        },
        [](const BuilderCall& call) {
          return streamed(call.logical_op) + ", " + operand_text(call, 2);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_logical(*inputs[0], *inputs[1], call.logical_op);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_logical_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Logical{call.logical_op});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.logical(call.logical_op, call.operands[0], call.operands[1]);
        }),
    row(
        CallKind::Where, op::KindTag::Where, "where", 3, no_options, operands_only<3>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_where(*inputs[0], *inputs[1], *inputs[2]);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_where_type(types); },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::of(op::Where{}); },
        [](auto& builder, const BuilderCall& call) {
          // The operands are named here because their order matters: the condition comes first,
          // then the value for true, then the one for false.
          const auto [condition, when_true, when_false] = first_three(call);
          return builder.where(condition, when_true, when_false);
        }),
    row(
        CallKind::Constant, op::KindTag::Constant, "constant", 0,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          draw_literal(source, call);
        },
        [](const BuilderCall& call) {
          return describe_number(call.number) + ", " + describe_type(call.type);
        },
        [](Inputs /*inputs*/, const BuilderCall& /*call*/) -> RuleAnswer { return Extents{}; },
        [](Types /*types*/, const BuilderCall& call) {
          // A constant has no inputs and its shape is the empty list of extents, so everything
          // that can be wrong with it is left to this rule, which sees the number together with
          // the type.
          return reference_literal_type("Constant", call.number, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          // No literal means no record: 2.5 for an I32 constant ends here. The declared return
          // type is what lets the one body return both nullopt and a record.
          const std::optional<op::Literal> literal = recorded_literal(call);
          if (!literal) {
            return std::nullopt;
          }
          return op::OpKind::of(op::Constant{*literal, call.type});
        },
        [](auto& builder, const BuilderCall& call) {
          return with_number(call, [&](auto value) { return builder.constant(value, call.type); });
        }),
    row(
        CallKind::Full, op::KindTag::Full, "full", 0,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          // The extents are drawn ahead of the number and the type, which come from the function
          // that the Constant row uses too.
          call.extents = source.extents();
          draw_literal(source, call);
        },
        [](const BuilderCall& call) {
          return describe_extents(call.extents) + ", " + describe_number(call.number) + ", " +
                 describe_type(call.type);
        },
        [](Inputs /*inputs*/, const BuilderCall& call) -> RuleAnswer { return call.extents; },
        [](Types /*types*/, const BuilderCall& call) {
          // The shape rule above gives the extents back as they are and cannot refuse, so on the
          // reference side a refusal of `full` can come only from here.
          return reference_literal_type("Full", call.number, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          const std::optional<op::Literal> literal = recorded_literal(call);
          if (!literal) {
            return std::nullopt;
          }
          return op::OpKind::of(op::Full{
              op::FullExtents(std::span<const std::uint32_t>(call.extents)), call.type, *literal});
        },
        [](auto& builder, const BuilderCall& call) {
          return with_number(
              call, [&](auto value) { return builder.full(call.extents, value, call.type); });
        }),
    row(
        CallKind::Iota, op::KindTag::Iota, "iota", 0,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.extents = source.extents();
          // The axis is drawn against the extents set on the line before, as there is no operand
          // to take a shape from. In the other order it would be drawn against whatever the call
          // held earlier.
          call.axis = source.axis(&call.extents);
          call.type = source.element_type();
        },
        [](const BuilderCall& call) {
          return describe_extents(call.extents) + ", " + std::to_string(call.axis) + ", " +
                 describe_type(call.type);
        },
        [](Inputs /*inputs*/, const BuilderCall& call) {
          return reference_iota(call.extents, call.axis);
        },
        [](Types /*types*/, const BuilderCall& call) {
          // Besides the type this rule is given the extents and the axis, which the type rules of
          // most other rows do without.
          return reference_iota_type(call.extents, call.axis, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Iota{
              op::IotaExtents(std::span<const std::uint32_t>(call.extents)), call.axis, call.type});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.iota(call.extents, call.axis, call.type);
        }),
    row(
        CallKind::FlashAttentionExtended, op::KindTag::FlashAttention, "flash_attention_with_options (bias, mask, window)", 0,
        draw_extended_attention,
        [](const BuilderCall& call) {
          // The bias and mask are printed as flags, because their ids already stand in the list of
          // values. They are read from call.attention, where only their presence means something;
          // the ids there are placeholders.
          const AttentionOptions& options = call.attention;
          return values_text(call) + ", {causal: " + flag(options.causal) +
                 ", scale: " + describe_scale(options.scale) +
                 ", grouped_heads: " + flag(options.grouped_heads) +
                 ", bias: " + flag(options.bias.has_value()) +
                 ", mask: " + flag(options.mask.has_value()) + ", window: " +
                 (options.window ? std::to_string(*options.window) : std::string("none")) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          // The inputs are all of the call's values in order: query, key, value, then the bias and
          // the mask if present. The rule tells the last two apart by the options it gets along
          // with the shapes.
          std::vector<Extents> shapes;
          for (const Extents* input : inputs) {
            shapes.push_back(*input);
          }
          return reference_extended_attention(shapes, call.attention);
        },
        [](Types types, const BuilderCall& call) {
          return reference_attention_type(types, call.attention);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::flash_attention(extended_options(call));
        },
        [](auto& builder, const BuilderCall& call) {
          // The drawn list is sized to the options, so the first three values are there; the
          // checked access would throw if a call had been put together otherwise.
          return builder.flash_attention_with_options(call.values.at(0), call.values.at(1),
                                                      call.values.at(2), extended_options(call));
        }),
    several_row(
        CallKind::TopK, op::KindTag::TopK, "top_k", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          const Extents* input = first_input(call, model);
          const std::uint32_t axis = source.axis(input);
          // With no extent to go by, 2 is used, so that the count is still drawn around a small
          // number.
          const std::uint32_t extent =
              input != nullptr && axis < input->size() ? (*input)[axis] : 2;
          const std::uint8_t flags = source.byte();
          // The flags byte was read above, before the count is drawn in this initializer. Bits 0
          // and 1 are taken from it, so a byte of 1 asks for the largest, unsorted.
          call.top_k = TopKOptions{.axis = axis,
                                   .k = source.bound(extent),
                                   .largest = (flags & 1U) != 0,
                                   .sorted = (flags & 2U) != 0};
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {axis: " + std::to_string(call.top_k.axis) +
                 ", k: " + std::to_string(call.top_k.k) +
                 ", largest: " + (call.top_k.largest ? "true" : "false") +
                 ", sorted: " + (call.top_k.sorted ? "true" : "false") + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_top_k(*inputs[0], call.top_k);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_top_k_type(types); },
        [](Inputs inputs, Types /*types*/, const BuilderCall& call) {
          // The second result has the shape of the first, but always the type I64. The answer is
          // dereferenced without a test, so this may be called only for a call that the shape rule
          // has accepted.
          return std::vector{
              TypedExtents{*reference_top_k(*inputs[0], call.top_k), ElementType::I64}};
        },
        [](const BuilderCall& call) -> Recorded { return op::OpKind::of(op::TopK{call.top_k}); },
        [](auto& builder, const BuilderCall& call) {
          return builder.top_k(call.operands[0], call.top_k);
        }),
    several_row(
        CallKind::Split, op::KindTag::Split, "split", 1, draw_split,
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", " + std::to_string(call.axis) + ", " +
                 describe_extents(call.extents);
        },
        [](Inputs inputs, const BuilderCall& call) -> RuleAnswer {
          // The rule answers with every shape, or one refusal for the whole call. Only the first
          // shape is returned here, to match the id that `first_of` picks from the door's results.
          auto shapes = split_shapes(inputs, call);
          if (!shapes) {
            return std::unexpected(shapes.error());
          }
          return shapes->front();
        },
        kept_type,
        [](Inputs inputs, Types types, const BuilderCall& call) {
          std::vector<TypedExtents> rest;
          // Dereferenced without a test, so the call must have been accepted before. The loop
          // starts at 1 because shape 0 is the row's own answer: sizes 3, 4 and 3 give two entries
          // here, each with the input's type.
          const std::vector<Extents> shapes = *split_shapes(inputs, call);
          for (std::size_t i = 1; i < shapes.size(); ++i) {
            rest.push_back(TypedExtents{shapes[i], types[0]});
          }
          return rest;
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(
              op::Split{op::SplitSizes(std::span<const std::uint32_t>(call.extents)), call.axis});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.split(call.operands[0], call.axis, call.extents);
        }),
    row(
        CallKind::GatherElements, op::KindTag::GatherElements, "gather_elements", 2, draw_axis, operands_then_axis_of<2>,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_gather_elements(*inputs[0], *inputs[1], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_gather_elements_type(types);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::GatherElements{call.axis});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.gather_elements(call.operands[0], call.operands[1], call.axis);
        }),
    row(
        CallKind::ScatterAdd, op::KindTag::ScatterAdd, "scatter_add", 3, draw_axis, operands_then_axis_of<3>,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_scatter_add(*inputs[0], *inputs[1], *inputs[2], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_scatter_add_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::ScatterAdd{call.axis});
        },
        [](auto& builder, const BuilderCall& call) {
          // All three operands are needed in this order; the axis was drawn against the first of
          // them, the input, and not against the indices or the updates.
          const auto [input, indices, updates] = first_three(call);
          return builder.scatter_add(input, indices, updates, call.axis);
        }),
    row(
        CallKind::IndexAdd, op::KindTag::IndexAdd, "index_add", 3, draw_axis, operands_then_axis_of<3>,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_index_add(*inputs[0], *inputs[1], *inputs[2], call.axis);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_index_add_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::IndexAdd{call.axis});
        },
        [](auto& builder, const BuilderCall& call) {
          const auto [input, index, source] = first_three(call);
          return builder.index_add(input, index, source, call.axis);
        }),
    row(CallKind::Convolution, op::KindTag::Convolution, "convolution", 2, draw_convolution, convolution_arguments<2>,
        convolution_rule<2>, convolution_type, recorded_convolution,
        [](auto& builder, const BuilderCall& call) {
          return builder.convolution(call.operands[0], call.operands[1], call.convolution);
        }),
    row(CallKind::ConvolutionWithBias, op::KindTag::Convolution, "convolution (with bias)", 3, draw_convolution,
        convolution_arguments<3>, convolution_rule<3>, convolution_type, recorded_convolution,
        [](auto& builder, const BuilderCall& call) {
          // Calls the same method as the row before, with the bias as a third value, so this row
          // tests the other overload.
          const auto [x, weights, bias] = first_three(call);
          return builder.convolution(x, weights, bias, call.convolution);
        }),
    row(CallKind::TransposedConvolution, op::KindTag::TransposedConvolution, "transposed_convolution", 2, draw_transposed,
        transposed_arguments<2>, transposed_rule<2>, transposed_type, recorded_transposed,
        [](auto& builder, const BuilderCall& call) {
          return builder.transposed_convolution(call.operands[0], call.operands[1],
                                                call.transposed);
        }),
    row(CallKind::TransposedConvolutionWithBias, op::KindTag::TransposedConvolution, "transposed_convolution (with bias)", 3,
        draw_transposed, transposed_arguments<3>, transposed_rule<3>, transposed_type,
        recorded_transposed,
        [](auto& builder, const BuilderCall& call) {
          const auto [x, weights, bias] = first_three(call);
          return builder.transposed_convolution(x, weights, bias, call.transposed);
        }),
    row(
        CallKind::Pool, op::KindTag::Pool, "pool", 1, draw_pool, pool_arguments,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_pool(*inputs[0], call.pool_op, call.pool);
        },
        [](Types types, const BuilderCall& call) {
          // Averaging is held to the float types, while the other operators accept the numeric
          // group. An operator outside the enumeration gets the numeric group too, so this rule
          // does not refuse it on its own account.
          return reference_one_type("Pool", types,
                                    call.pool_op == PoolOp::Average ? TypeGroup::Float
                                                                    : TypeGroup::Numeric);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Pool{call.pool_op, call.pool});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.pool(call.pool_op, call.operands[0], call.pool);
        }),
    row(
        CallKind::BatchNorm, op::KindTag::BatchNorm, "batch_norm", 5,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          // Only the epsilon of call.norm is used by this kind. The axis there is neither drawn
          // nor printed nor recorded.
          call.norm.epsilon = source.epsilon();
        },
        [](const BuilderCall& call) {
          return operand_text(call, 5) + ", bits " +
                 hex32(std::bit_cast<std::uint32_t>(call.norm.epsilon));
        },
        [](Inputs inputs, const BuilderCall& call) {
          // The first input is passed by itself and the other four as one group of pointers, so
          // the row must have exactly the five operands it declares.
          return reference_batch_norm(*inputs[0], {inputs[1], inputs[2], inputs[3], inputs[4]},
                                      call.norm.epsilon);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_norm_type("BatchNorm", types);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::BatchNorm{call.norm.epsilon});
        },
        [](auto& builder, const BuilderCall& call) {
          const auto& in = call.operands;
          return builder.batch_norm(in[0], in[1], in[2], in[3], in[4], call.norm.epsilon);
        }),
    row(
        CallKind::GroupNorm, op::KindTag::GroupNorm, "group_norm", 3,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          // The remainder gives 0 to 4 groups, so a byte of 7 asks for 2 and a byte of 10 for the
          // count of 0. The byte is read before the epsilon is drawn.
          const std::uint8_t groups = source.byte();
          call.group_norm = GroupNormOptions{groups % 5U, source.epsilon()};
        },
        [](const BuilderCall& call) {
          return operand_text(call, 3) + ", " + group_norm_text(call.group_norm);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_group_norm(*inputs[0], *inputs[1], *inputs[2], call.group_norm);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_norm_type("GroupNorm", types);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::GroupNorm{call.group_norm});
        },
        [](auto& builder, const BuilderCall& call) {
          const auto [x, scale, bias] = first_three(call);
          return builder.group_norm(x, scale, bias, call.group_norm);
        }),
    row(
        CallKind::UnaryWithOptions, op::KindTag::Unary, "unary_with_options", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& /*model*/) {
          call.unary_options.op = enumerator(source.byte(), unary_ops);
          // Mostly no alpha, or a positive or negative one drawn as an
          // epsilon is (hostile floats among them).
          const std::uint8_t flags = source.byte();
          // When bit 0 is set, no epsilon is taken from the source. Bit 1 negates whatever came
          // out, so a flags byte of 3 gives -0.0, the case that the expected record below treats
          // specially.
          call.unary_options.alpha = (flags & 1U) != 0 ? 0.0F : source.epsilon();
          if ((flags & 2U) != 0) {
            call.unary_options.alpha = -call.unary_options.alpha;
          }
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {op: " + streamed(call.unary_options.op) +
                 ", alpha: bits " + hex32(std::bit_cast<std::uint32_t>(call.unary_options.alpha)) +
                 "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          // The alpha is passed as drawn, sign and all, whereas the Unary row passes the usual one
          // for its function.
          return reference_unary(*inputs[0], call.unary_options.op, call.unary_options.alpha);
        },
        [](Types types, const BuilderCall& call) {
          return reference_unary_type(types, call.unary_options.op);
        },
        [](const BuilderCall& call) -> Recorded {
          // -0 for a function without an alpha is recorded as 0.
          const UnaryOp op = call.unary_options.op;
          const bool with_alpha = op == UnaryOp::LeakyRelu || op == UnaryOp::Elu;
          const float alpha = call.unary_options.alpha;
          // A comparison with 0.0F is true for -0.0 as well, which is how the sign gets dropped.
          // LeakyRelu and Elu keep their alpha bit for bit, and so does a nonzero alpha of any
          // other function.
          return op::OpKind::of(op::Unary{op, !with_alpha && alpha == 0.0F ? 0.0F : alpha});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.unary_with_options(call.operands[0], call.unary_options);
        }),
    row(
        CallKind::Clamp, op::KindTag::Clamp, "clamp", 3, no_options, operands_only<3>,
        [](Inputs inputs, const BuilderCall& /*call*/) {
          return reference_clamp(*inputs[0], *inputs[1], *inputs[2]);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Clamp", types, TypeGroup::Numeric);
        },
        [](const BuilderCall& /*call*/) -> Recorded { return op::OpKind::of(op::Clamp{}); },
        [](auto& builder, const BuilderCall& call) {
          // The bounds are ordinary operands, not options, which is why this row draws nothing and
          // its record has no payload.
          const auto [x, low, high] = first_three(call);
          return builder.clamp(x, low, high);
        }),
    row(
        CallKind::ArgReduce, op::KindTag::ArgReduce, "arg_reduce", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          call.arg_op = enumerator(source.byte(), arg_ops);
          // keep_dims is bit 0 here but bit 2 in the Reduce row, so the same byte can mean
          // different things in the two.
          call.arg_reduce.keep_dims = (source.byte() & 1U) != 0;
          call.arg_reduce.axis = source.axis(first_input(call, model));
        },
        [](const BuilderCall& call) {
          return streamed(call.arg_op) + ", " + operand_text(call, 1) +
                 ", {axis: " + std::to_string(call.arg_reduce.axis) +
                 ", keep_dims: " + flag(call.arg_reduce.keep_dims) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_arg_reduce(*inputs[0], call.arg_op, call.arg_reduce);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_arg_reduce_type(types); },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::ArgReduce{call.arg_op, call.arg_reduce});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.arg_reduce(call.arg_op, call.operands[0], call.arg_reduce);
        }),
    row(
        CallKind::Cumulative, op::KindTag::Cumulative, "cumulative", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          // One byte gives both flags: 1 is exclusive, 2 is reverse, 3 is both. The axis is drawn
          // afterwards.
          const std::uint8_t flags = source.byte();
          call.cumulative.exclusive = (flags & 1U) != 0;
          call.cumulative.reverse = (flags & 2U) != 0;
          call.cumulative.axis = source.axis(first_input(call, model));
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", {axis: " + std::to_string(call.cumulative.axis) +
                 ", exclusive: " + flag(call.cumulative.exclusive) +
                 ", reverse: " + flag(call.cumulative.reverse) + "}";
        },
        [](Inputs inputs, const BuilderCall& call) {
          // Only the axis matters to the shape; the two flags change neither the expected shape
          // nor the type and show only in the record.
          return reference_cumulative(*inputs[0], call.cumulative.axis);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Cumulative", types, TypeGroup::Numeric);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Cumulative{call.cumulative});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.cumulative(call.operands[0], call.cumulative);
        }),
    row(
        CallKind::OneHot, op::KindTag::OneHot, "one_hot", 1,
        [](OptionSource& source, BuilderCall& call, const ReferenceModel& model) {
          // The depth, the axis and the type are drawn one by one, with the axis taken against the
          // input's shape. The type belongs to the result, and the type rule gets it next to the
          // operand's own type.
          call.depth = source.bound(3);
          call.axis = source.axis(first_input(call, model));
          call.type = source.element_type();
        },
        [](const BuilderCall& call) {
          return operand_text(call, 1) + ", " + std::to_string(call.depth) + ", " +
                 std::to_string(call.axis) + ", " + describe_type(call.type);
        },
        [](Inputs inputs, const BuilderCall& call) {
          return reference_one_hot(*inputs[0], call.depth, call.axis);
        },
        [](Types types, const BuilderCall& call) {
          return reference_one_hot_type(types, call.type);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::OneHot{call.depth, call.axis, call.type});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.one_hot(call.operands[0], call.depth, call.axis, call.type);
        }),
    row(
        CallKind::Tile, op::KindTag::Tile, "tile", 1, draw_target_shape, operand_and_extents<false>,
        [](Inputs inputs, const BuilderCall& call) {
          // The extents serve here as the list given to `tile`, not as a target shape, although
          // the same draw function makes them for `view`.
          return reference_tile(*inputs[0], call.extents);
        },
        kept_type,
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(op::Tile{Dimensions(std::span<const std::uint32_t>(call.extents))});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.tile(call.operands[0], call.extents);
        }),
    row(
        CallKind::Pad, op::KindTag::Pad, "pad", 1, draw_pad, pad_arguments<1>,
        [](Inputs inputs, const BuilderCall& call) {
          // Null tells the rule that the call passes no fill value; the row below hands it the
          // second operand's shape instead.
          return reference_pad(*inputs[0], nullptr, call.pad);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_pad_type(types); },
        recorded_pad,
        [](auto& builder, const BuilderCall& call) {
          return builder.pad(call.operands[0], call.pad);
        }),
    row(
        CallKind::PadWithValue, op::KindTag::Pad, "pad (with a fill value)", 2, draw_pad, pad_arguments<2>,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_pad(*inputs[0], inputs[1], call.pad);
        },
        [](Types types, const BuilderCall& /*call*/) { return reference_pad_type(types); },
        recorded_pad,
        [](auto& builder, const BuilderCall& call) {
          return builder.pad(call.operands[0], call.operands[1], call.pad);
        }),
    row(
        CallKind::Resize, op::KindTag::Resize, "resize", 1, draw_target_shape, operand_and_extents<false>,
        [](Inputs inputs, const BuilderCall& call) {
          return reference_resize(*inputs[0], call.extents);
        },
        [](Types types, const BuilderCall& /*call*/) {
          return reference_one_type("Resize", types, TypeGroup::Float);
        },
        [](const BuilderCall& call) -> Recorded {
          return op::OpKind::of(
              op::Resize{Dimensions(std::span<const std::uint32_t>(call.extents))});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.resize(call.operands[0], call.extents);
        }),
    row(
        CallKind::Flip, op::KindTag::Flip, "flip", 1, draw_flip_axes, operand_and_extents<false>,
        flip_rule, kept_type,
        [](const BuilderCall& call) -> Recorded {
          // Flip and Reduce hold their axes in an AxisList, while Permute and Tile use Dimensions.
          // The order in which the axes were drawn is handed over as it is.
          return op::OpKind::of(op::Flip{AxisList(std::span<const std::uint32_t>(call.extents))});
        },
        [](auto& builder, const BuilderCall& call) {
          return builder.flip(call.operands[0], call.extents);
        }),
};

// Each row sits at its CallKind's place, and every CallKind from View on
// has one.
constexpr bool rows_in_order() {
  // `operation_row` finds a row by arithmetic alone, so a row out of place would make it answer
  // with the wrong one. Row i must have the number first_operation_call + i, which makes the first
  // row View.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<std::size_t>(rows[i].kind) != first_operation_call + i) {
      return false;
    }
  }
  return true;
}
static_assert(rows_in_order(), "the rows follow CallKind from View on");
// The order check by itself would still pass if rows were missing at the end of the table.
// Comparing the count closes that gap.
static_assert(first_operation_call + rows.size() == call_kind_count,
              "every operation call has a row, and call_kind_count counts them");

// Every kind of the library but Repeat (CallKind::Repeat, whose body the
// model builds call by call) has a row that records it, so that the random
// test, the text round trip and the fuzzer reach it.
constexpr bool every_kind_has_a_row() {
  // Goes through every tag by its number and looks for a row that records it. One is enough, and
  // some tags have several: Gemm has two rows and Binary has four.
  for (std::size_t tag = 0; tag < op::Kinds::size; ++tag) {
    if (static_cast<op::KindTag>(tag) == op::KindTag::Repeat) {
      continue;
    }
    bool found = false;
    for (const OperationCall& call : rows) {
      found = found || call.records == static_cast<op::KindTag>(tag);
    }
    if (!found) {
      return false;
    }
  }
  return true;
}
// Evaluated by the compiler, so a library kind added without a row stops the build rather than
// going untested.
static_assert(every_kind_has_a_row(),
              "a kind has no row here: add its CallKind (builder_call.hpp) and its row");

}  // namespace

// The table is a constant with static storage, so the span stays valid for the whole run of the
// program and callers may keep it.
std::span<const OperationCall> operation_calls() noexcept { return rows; }

const OperationCall& operation_row(CallKind kind) noexcept {
  // `kind` must be View or a later call: View gives index 0. For an earlier kind the unsigned
  // subtraction would wrap to a huge index, and nothing here checks for that. The compile-time
  // checks above make the result the right row for every kind from View on.
  return rows[static_cast<std::size_t>(kind) - first_operation_call];
}

}  // namespace graph::model

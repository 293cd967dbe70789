/*
 * Parses the text form of a graph line by line and rebuilds the graph by making the builder calls
 * that the lines describe. One reader holds the position and the first error, and its steps return
 * false or an empty optional once an error is recorded. An operation's line is read whole, as
 * operands, options and annotations, before its payload is handed to the matching builder call.
 * The builder numbers what it makes, and the numbers, types and shapes written in the text are
 * then checked against that. A repeat's body is read inside the builder's callback by the same
 * statement code, so repeats can nest.
 */
#include "graph/reading/parse_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <locale>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>
#include <version>

#include "graph/building/region_builder.hpp"
#include "graph/records/repeat.hpp"
#include "graph/support/stream_text.hpp"
#include "graph/text/text_form_words.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace {

// A parse step's failure: its error is already recorded by the reader.
// Converts to false and to an empty optional, so a step returns fail(...)
// whatever it returns; to bool alone, never to an integer that would take
// it for a 0.
struct Failed {
  // T is deduced from the type wanted and must be exactly bool. A plain operator bool could be
  // followed by the language's own bool to integer conversion, and an optional number could then
  // be constructed holding 0 where a failure was meant.
  template <class T>
    requires std::same_as<T, bool>
  operator T() const noexcept {  // NOLINT
    return false;
  }
  // T comes from the calling step's return type, so one Failed value ends a step that returns an
  // optional number, name, list or kind alike.
  template <class T>
  operator std::optional<T>() const noexcept {  // NOLINT
    return std::nullopt;
  }
};

// A value number as written, with where it was written.
struct Named {
  // Taken over as a builder id without translation, which works because check_results insists that
  // the written numbers are the builder's own.
  std::uint32_t number = 0;
  // The 1-based column of the sigil, not of the first digit, so a message about the name points at
  // its start.
  std::uint32_t column = 0;
};

// An operation's name as written ("/layer1/Add"), when its line gives one,
// with where.
struct OperationName {
  // Empty when the line gives no name; an empty pair of quotes gives an engaged optional holding
  // an empty string, and that is still passed to the builder.
  std::optional<std::string> text;
  // The column of the opening quote, set only when a name is present. A refused name is reported
  // here and not at the operation's keyword.
  std::uint32_t column = 0;
};

// An element type and shape as written (f32[2, 3]), with where.
struct Annotation {
  ElementType type = ElementType::F32;
  TensorShape shape;
  // The column where the element type starts. A line with several annotations thus reports a
  // mismatch at the one that differs.
  std::uint32_t column = 0;
};

// A float or a double, in the shortest decimal that to_text writes (1e-05,
// 0.125, -0, inf, -inf) or any other decimal; nothing for other text.
template <std::floating_point T>
std::optional<T> read_real(std::string_view token) {
  // Decimals and inf only: from_chars would take nan and infinity too, which
  // the fallback below does not.
  const std::string_view magnitude = token.substr(token.starts_with('-') ? 1 : 0);
  // This is a filter on characters, not yet a grammar: it lets 1-2 or 1.5.2 through, and the
  // reading below turns them away because it must consume the whole token.
  if (magnitude.find_first_not_of("0123456789.eE+-") != std::string_view::npos &&
      magnitude != "inf") {
    return std::nullopt;
  }
  T value = 0;
#if defined(__cpp_lib_to_chars)
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Reading has to reach the end of the token: for 1.5.2, from_chars stops after 1.5 and the token
  // is refused. A value out of T's range, such as 1e50 for a float, sets the error instead, and an
  // empty token does too.
  if (error != std::errc{} || end != token.data() + token.size()) {
    return std::nullopt;
  }
  return value;
#else
  // Without a floating-point from_chars (libc++ 19), the stream reads it in
  // the classic locale. The token must be a plain decimal first: the stream
  // would take a prefix of anything else, and it reports a subnormal
  // result, which is exact, as a failure.
  std::size_t at = token.starts_with('-') ? 1 : 0;
  // The stream does not read inf, so it is answered here, with the sign taken from whether a
  // leading minus moved `at` to 1.
  if (token.substr(at) == "inf") {
    return at == 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
  }
  // Moves `at` past a run of digits and returns the run's length. The checks below use the length
  // to tell a missing part from a present one.
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < token.size() && token[at] >= '0' && token[at] <= '9') {
      ++at;
    }
    return at - start;
  };
  // Counts the digits on both sides of the point together, so that 5. and .5 are decimals and a
  // lone point is not.
  std::size_t mantissa = digits();
  if (at < token.size() && token[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) {
    return std::nullopt;
  }
  // An exponent letter must be followed by a digit, after an optional sign. So 1e and 1e+ are
  // refused here, as the from_chars branch refuses them by stopping before the letter.
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
      ++at;
    }
    if (digits() == 0) {
      return std::nullopt;
    }
  }
  if (at != token.size()) {
    return std::nullopt;
  }
  std::istringstream in{std::string(token)};
  in.imbue(std::locale::classic());
  in >> value;
  // A failed read stores 0 for a number too small for T and the largest
  // finite value for one too large (which reads without failing when it is
  // written exactly); a failure with anything else is an exact subnormal.
  const bool out_of_range = value == 0 || value >= std::numeric_limits<T>::max() ||
                            value <= -std::numeric_limits<T>::max();
  // Both conditions are needed: the largest finite value written exactly is in the out_of_range
  // set but reads without failing, and an exact subnormal fails with a value outside that set.
  // Either one alone would turn away a good number.
  if (in.fail() && out_of_range) {
    return std::nullopt;
  }
  return value;
#endif
}

// Appends the code point's UTF-8 bytes. The caller has already excluded surrogates and anything
// above 0x10FFFF, which this function does not check. The number of leading-byte bits sets the
// length, and each following byte carries six bits under the 0x80 mark.
void append_utf8(std::string& out, std::uint32_t code_point) {
  const auto byte = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    // For U+00E9: 0xE9 >> 6 is 3, which gives 0xC3, and the low six bits are 0x29, which give
    // 0xA9.
    byte(0xC0U | (code_point >> 6U));
    byte(0x80U | (code_point & 0x3FU));
  } else if (code_point < 0x10000) {
    // For U+20AC: the top four bits are 2, giving 0xE2; the middle six are 2, giving 0x82; the low
    // six are 0x2C, giving 0xAC.
    byte(0xE0U | (code_point >> 12U));
    byte(0x80U | ((code_point >> 6U) & 0x3FU));
    byte(0x80U | (code_point & 0x3FU));
  } else {
    // For U+1F600 the four groups are 0, 0x1F, 0x18 and 0, which give the bytes F0 9F 98 80.
    byte(0xF0U | (code_point >> 18U));
    byte(0x80U | ((code_point >> 12U) & 0x3FU));
    byte(0x80U | ((code_point >> 6U) & 0x3FU));
    byte(0x80U | (code_point & 0x3FU));
  }
}

// `text`, in backticks, as messages quote the words of a text. (Built by
// appending: g++ 12 warns falsely of overlapping copies in "`" + string.)
std::string backticked(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '`';
  quoted += text;
  quoted += '`';
  return quoted;
}

// ASCII ranges spelled out, so the answer does not depend on a locale. The point and the signs are
// not word characters; the readers of decimals add them when they gather a token.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// How many operands each kind takes, named by its payload: concat takes any
// number (the builder refuses none), so does pad (its input and an optional
// fill value; the builder checks the count), and a repeat names its inputs
// in its options. A kind in optional_operand takes one more, optionally: a
// convolution's bias. A kind without its entry here does not compile: the
// table below asks every kind in Kinds for its count.
constexpr std::size_t any_number = SIZE_MAX;
// The condition depends on Payload, so the assertion fires when this template is instantiated and
// not when it is merely read. The general `operands` below instantiates it, for a payload that has
// no specialization.
template <class Payload>
consteval std::size_t unlisted_operands() {
  static_assert(sizeof(Payload) == 0, "each kind says here how many operands it takes");
  return 0;
}
template <class Payload>
constexpr std::size_t operands = unlisted_operands<Payload>();
template <>
constexpr std::size_t operands<GemmOptions> = 2;
template <>
constexpr std::size_t operands<op::Gelu> = 1;
template <>
constexpr std::size_t operands<AddOptions> = 2;
template <>
constexpr std::size_t operands<ViewOptions> = 1;
template <>
constexpr std::size_t operands<AttentionOptions> = 3;
template <>
constexpr std::size_t operands<Repeat> = any_number;
template <>
constexpr std::size_t operands<op::Permute> = 1;
template <>
constexpr std::size_t operands<op::Binary> = 2;
template <>
constexpr std::size_t operands<op::Unary> = 1;
template <>
constexpr std::size_t operands<op::Softmax> = 1;
template <>
constexpr std::size_t operands<op::LayerNorm> = 3;
template <>
constexpr std::size_t operands<op::RmsNorm> = 2;
template <>
constexpr std::size_t operands<op::Reduce> = 1;
template <>
constexpr std::size_t operands<op::Slice> = 1;
template <>
constexpr std::size_t operands<op::Concat> = any_number;
template <>
constexpr std::size_t operands<op::Gather> = 2;
template <>
constexpr std::size_t operands<op::Expand> = 1;
template <>
constexpr std::size_t operands<op::Cast> = 1;
template <>
constexpr std::size_t operands<op::Compare> = 2;
template <>
constexpr std::size_t operands<op::Logical> = 2;
template <>
constexpr std::size_t operands<op::Where> = 3;
template <>
constexpr std::size_t operands<op::Constant> = 0;
template <>
constexpr std::size_t operands<op::Full> = 0;
template <>
constexpr std::size_t operands<op::Iota> = 0;
template <>
constexpr std::size_t operands<op::TopK> = 1;
template <>
constexpr std::size_t operands<op::Split> = 1;
template <>
constexpr std::size_t operands<op::GatherElements> = 2;
template <>
constexpr std::size_t operands<op::ScatterAdd> = 3;
template <>
constexpr std::size_t operands<op::IndexAdd> = 3;
template <>
constexpr std::size_t operands<op::Convolution> = 2;
template <>
constexpr std::size_t operands<op::TransposedConvolution> = 2;
template <>
constexpr std::size_t operands<op::Pool> = 1;
template <>
constexpr std::size_t operands<op::BatchNorm> = 5;
template <>
constexpr std::size_t operands<op::GroupNorm> = 3;
template <>
constexpr std::size_t operands<op::Clamp> = 3;
template <>
constexpr std::size_t operands<op::ArgReduce> = 1;
template <>
constexpr std::size_t operands<op::Cumulative> = 1;
template <>
constexpr std::size_t operands<op::OneHot> = 1;
template <>
constexpr std::size_t operands<op::Tile> = 1;
template <>
constexpr std::size_t operands<op::Pad> = any_number;
template <>
constexpr std::size_t operands<op::Resize> = 1;
template <class... Payloads>
consteval std::array<std::size_t, sizeof...(Payloads)> operand_table(
    op::KindList<Payloads...> /*kinds*/) {
  // Expands in the order of Kinds, whatever the order of the specializations above. Naming each
  // payload here is also what instantiates the general template for one that has no entry, and so
  // stops the build.
  return {operands<Payloads>...};
}
// Indexed by Tag, which is a payload's position in Kinds.
constexpr std::array<std::size_t, op::Kinds::size> operand_counts = operand_table(op::Kinds{});
// For these two kinds the table holds the smaller count, 2; a third operand is accepted as the
// bias. A new kind with an optional operand needs both this test and an Append overload that looks
// at the number of operands.
constexpr bool optional_operand(op::OpKind::Tag tag) {
  return tag == op::OpKind::Tag::Convolution || tag == op::OpKind::Tag::TransposedConvolution;
}

// Appends the operation whose kind (with its options) was read, through the
// builder's front door for that kind.
template <class Builder>
struct Append {
  Builder& builder;
  // A view of the operand list that operation_statement keeps alive during the call. The overloads
  // index it without looking at its size, which relies on the count having been checked against
  // operand_counts first. Kinds listed as any_number have no such check, so their overloads must
  // take the whole span or test its size.
  std::span<const ValueId> in;

  Result<ValueId> operator()(const GemmOptions& options) const {
    return builder.gemm_with_options(in[0], in[1], options);
  }
  Result<ValueId> operator()(const op::Gelu& /*payload*/) const { return builder.gelu(in[0]); }
  Result<ValueId> operator()(const AddOptions& /*options*/) const {
    // The one broadcasting mode, Numpy, is add's.
    return builder.add(in[0], in[1]);
  }
  Result<ValueId> operator()(const ViewOptions& options) const {
    return builder.view(in[0], options.shape.dimensions);
  }
  Result<ValueId> operator()(const AttentionOptions& options) const {
    return builder.flash_attention_with_options(in[0], in[1], in[2], options);
  }
  Result<ValueId> operator()(const Repeat& /*payload*/) const {
    // Visiting a kind needs an overload for every payload type, so this one must exist, but
    // value_statement sends a repeat to repeat_statement before an operation is appended this way.
    throw InvariantFailure("a repeat is appended with its body");
  }
  Result<ValueId> operator()(const op::Permute& payload) const {
    return builder.permute(in[0], payload.axes);
  }
  Result<ValueId> operator()(const op::Binary& payload) const {
    return builder.binary(payload.op, in[0], in[1]);
  }
  Result<ValueId> operator()(const op::Unary& payload) const {
    // For a function without an alpha the reader leaves the payload's 0 in place, and 0 is the
    // value that the Unary rule demands of those functions.
    return builder.unary_with_options(in[0], UnaryOptions{payload.op, payload.alpha});
  }
  Result<ValueId> operator()(const op::Softmax& payload) const {
    return builder.softmax(in[0], payload.axis);
  }
  Result<ValueId> operator()(const op::LayerNorm& payload) const {
    return builder.layer_norm(in[0], in[1], in[2], payload.options);
  }
  Result<ValueId> operator()(const op::RmsNorm& payload) const {
    return builder.rms_norm(in[0], in[1], payload.options);
  }
  Result<ValueId> operator()(const op::Reduce& payload) const {
    return builder.reduce(in[0], payload.options);
  }
  Result<ValueId> operator()(const op::Slice& payload) const {
    return builder.slice(in[0], payload.options);
  }
  Result<ValueId> operator()(const op::Concat& payload) const {
    return builder.concat(in, payload.axis);
  }
  Result<ValueId> operator()(const op::Gather& payload) const {
    return builder.gather(in[0], in[1], payload.axis);
  }
  Result<ValueId> operator()(const op::Expand& payload) const {
    return builder.expand(in[0], payload.shape.dimensions);
  }
  Result<ValueId> operator()(const op::Cast& payload) const {
    return builder.cast(in[0], payload.type);
  }
  Result<ValueId> operator()(const op::Compare& payload) const {
    return builder.compare(payload.op, in[0], in[1]);
  }
  Result<ValueId> operator()(const op::Logical& payload) const {
    return builder.logical(payload.op, in[0], in[1]);
  }
  Result<ValueId> operator()(const op::Where& /*payload*/) const {
    return builder.where(in[0], in[1], in[2]);
  }
  // A literal goes in as the number it was written as: a double for a float
  // type, an integer for any other.
  Result<ValueId> operator()(const op::Constant& payload) const {
    // The reader chose the literal's form with the same is_float test on the same type, so the
    // accessor used here matches what was stored. Changing the test in one place means changing it
    // in the other, and in Full below.
    return is_float(payload.type) ? builder.constant(payload.value.as_real(), payload.type)
                                  : builder.constant(payload.value.as_integer(), payload.type);
  }
  Result<ValueId> operator()(const op::Full& payload) const {
    const std::span<const std::uint32_t> shape(payload.shape.data(), payload.shape.size());
    return is_float(payload.type) ? builder.full(shape, payload.value.as_real(), payload.type)
                                  : builder.full(shape, payload.value.as_integer(), payload.type);
  }
  Result<ValueId> operator()(const op::Iota& payload) const {
    const std::span<const std::uint32_t> shape(payload.shape.data(), payload.shape.size());
    return builder.iota(shape, payload.axis, payload.type);
  }
  Result<ValueId> operator()(const op::GatherElements& payload) const {
    return builder.gather_elements(in[0], in[1], payload.axis);
  }
  Result<ValueId> operator()(const op::ScatterAdd& payload) const {
    return builder.scatter_add(in[0], in[1], in[2], payload.axis);
  }
  Result<ValueId> operator()(const op::IndexAdd& payload) const {
    return builder.index_add(in[0], in[1], in[2], payload.axis);
  }
  // Two results, where most kinds have one; made_values turns this and Split's vector into the
  // common list that is checked against the line's names.
  Result<TopKResults> operator()(const op::TopK& payload) const {
    return builder.top_k(in[0], payload.options);
  }
  Result<std::vector<ValueId>> operator()(const op::Split& payload) const {
    return builder.split(
        in[0], payload.axis,
        std::span<const std::uint32_t>(payload.sizes.data(), payload.sizes.size()));
  }
  Result<ValueId> operator()(const op::Convolution& payload) const {
    // The operand count was already held to 2 or 3, so anything other than 3 means that no bias
    // was written.
    return in.size() == 3 ? builder.convolution(in[0], in[1], in[2], payload.options)
                          : builder.convolution(in[0], in[1], payload.options);
  }
  Result<ValueId> operator()(const op::TransposedConvolution& payload) const {
    return in.size() == 3 ? builder.transposed_convolution(in[0], in[1], in[2], payload.options)
                          : builder.transposed_convolution(in[0], in[1], payload.options);
  }
  Result<ValueId> operator()(const op::BatchNorm& payload) const {
    return builder.batch_norm(in[0], in[1], in[2], in[3], in[4], payload.epsilon);
  }
  Result<ValueId> operator()(const op::GroupNorm& payload) const {
    return builder.group_norm(in[0], in[1], in[2], payload.options);
  }
  Result<ValueId> operator()(const op::Pool& payload) const {
    return builder.pool(payload.op, in[0], payload.options);
  }
  Result<ValueId> operator()(const op::Clamp& /*payload*/) const {
    return builder.clamp(in[0], in[1], in[2]);
  }
  Result<ValueId> operator()(const op::Cumulative& payload) const {
    return builder.cumulative(in[0], payload.options);
  }
  Result<ValueId> operator()(const op::OneHot& payload) const {
    return builder.one_hot(in[0], payload.depth, payload.axis, payload.type);
  }
  Result<ValueId> operator()(const op::Tile& payload) const {
    return builder.tile(in[0], payload.repeats);
  }
  // A pad names its input and, for a constant fill, a fill value; the
  // reader takes any number of operands and leaves the rest to the builder.
  Result<ValueId> operator()(const op::Pad& payload) const {
    // The payload keeps both paddings in one list, the ones before first: widths [1, 2, 3, 4]
    // become before [1, 2] and after [3, 4].
    const std::span<const std::uint32_t> widths(payload.widths.data(), payload.widths.size());
    const std::size_t half = widths.size() / 2;
    PadOptions options{Dimensions(widths.first(half)), Dimensions(widths.subspan(half)),
                       payload.mode};
    if (in.size() == 1) {
      return builder.pad(in[0], std::move(options));
    }
    if (in.size() == 2) {
      return builder.pad(in[0], in[1], std::move(options));
    }
    // No operands, or more than two, end here. The result is a GraphError like one from the
    // builder, so the line is reported as refused and not as malformed.
    return invalid_shape("wrong input arity");
  }
  Result<ValueId> operator()(const op::Resize& payload) const {
    return builder.resize(in[0], payload.sizes);
  }
  Result<ValueId> operator()(const op::ArgReduce& payload) const {
    return builder.arg_reduce(payload.op, in[0], payload.options);
  }
};

// What a front door made, as the list of its results in result order.
ResultList made_values(ValueId value) { return ResultList{value}; }
// The values come first and the indices second, so in a line that starts `%4, %5 =` the name %4
// must be the values and %5 the indices.
ResultList made_values(const TopKResults& made) { return ResultList{made.values, made.indices}; }
ResultList made_values(const std::vector<ValueId>& made) {
  return ResultList(std::span<const ValueId>(made));
}

// Holds the text, the current line and the position in it. Most steps skip leading spaces, consume
// their token and leave the position just after it. A step that has to look at a whole word before
// deciding puts the position back when it declines, so that the message or the next attempt starts
// at that word.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<ComputeGraph, ParseError> read() {
    ComputeGraph graph;
    // A false answer must have an error behind it, because the next line takes the error out
    // without testing for one. Any new step has to go through fail, or pass on a step that did,
    // before it returns false. The partly built graph is dropped with this frame; a text with only
    // a header gives an empty graph.
    if (!header() || !graph_statements(graph)) {
      return std::unexpected(std::move(*error_));
    }
    return graph;
  }

 private:
  // ---- Lines and positions ----

  // Moves to the next line; false at the end of the text.
  bool next_line() {
    // For "a\nb" the starts are 0 and 2, and then 4, which is past the size of 3. A text that ends
    // in a newline leaves next_ equal to the size, so no extra empty line follows the last one.
    if (next_ >= text_.size()) {
      return false;
    }
    // The last line may lack a newline: find then returns npos, and min turns it into the end of
    // the text.
    const std::size_t end = std::min(text_.find('\n', next_), text_.size());
    line_ = text_.substr(next_, end - next_);
    // Drops the carriage return of a CRLF ending, which would otherwise stand as an unread byte
    // and make end_of_line fail.
    if (line_.ends_with('\r')) {
      line_.remove_suffix(1);
    }
    next_ = end + 1;
    // Stops at the largest line number instead of wrapping to 0.
    if (line_number_ < UINT32_MAX) {
      ++line_number_;
    }
    at_ = 0;
    return true;
  }

  // Moves to the next line that holds a statement, past blank lines and
  // comments; false at the end of the text.
  bool next_statement() {
    // On success the position is at the statement's first character, and callers take the column
    // there as the statement's start. A `#` begins a comment only as the first thing on a line;
    // after a statement it is leftover text, which end_of_line refuses.
    while (next_line()) {
      skip_spaces();
      if (at_ < line_.size() && line_[at_] != '#') {
        return true;
      }
    }
    return false;
  }

  void skip_spaces() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) {
      ++at_;
    }
  }

  [[nodiscard]] std::uint32_t column() const {
    // Columns count bytes from 1, so a tab or each byte of a UTF-8 sequence is one column. Callers
    // go back to a remembered place with column - 1: position 4 is column 5, and 5 - 1 is position
    // 4 again.
    return static_cast<std::uint32_t>(std::min<std::size_t>(at_ + 1, UINT32_MAX));
  }

  Failed fail(std::uint32_t at_column, std::string message) {
    return fail_at(line_number_, at_column, std::move(message));
  }
  // Records a failure at a given place. The kind is Malformed unless refused_at passes Refused, so
  // a number or annotation that disagrees with the builder counts as Malformed, while an error
  // that the builder itself returned counts as Refused.
  Failed fail_at(std::uint32_t at_line, std::uint32_t at_column, std::string message,
                 ParseError::Kind kind = ParseError::Kind::Malformed) {
    // The first error stays. Later failures on the way out are consequences of it, and overwriting
    // would hide the cause.
    if (!error_) {
      error_ = ParseError{
          .line = at_line, .column = at_column, .message = std::move(message), .kind = kind};
    }
    return {};
  }
  // A line the builder refused: `what refused: <the builder's error>`.
  Failed refused(std::uint32_t at_column, std::string_view what, const GraphError& error) {
    return refused_at(line_number_, at_column, what, error);
  }
  Failed refused_at(std::uint32_t at_line, std::uint32_t at_column, std::string_view what,
                    const GraphError& error) {
    return fail_at(at_line, at_column, std::string(what) + " refused: " + to_string(error),
                   ParseError::Kind::Refused);
  }

  // A fault at the end of the text: one past its last byte.
  Failed fail_at_end(std::string message) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    const auto clamp = [](std::size_t n) {
      return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
    };
    return fail_at(clamp(line), clamp(text_.size() - line_start + 1), std::move(message));
  }

  // What stands at the current position, for messages: `x`, or the end of
  // the line.
  [[nodiscard]] std::string found() const {
    if (at_ >= line_.size()) {
      return "the end of the line";
    }
    const char c = line_[at_];
    // Only printable ASCII is quoted. A control character or one byte of a longer UTF-8 sequence
    // is described instead, so the message does not carry a broken character.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      return "a byte that starts no token";
    }
    return backticked(std::string_view(&c, 1));
  }

  Failed expected(std::string_view what) {
    // Skipping first makes the column and the quoted character those of the next token. Only that
    // token's first character is shown: with `foo` ahead, the message ends in found `f`.
    skip_spaces();
    return fail(column(), "expected " + std::string(what) + ", found " + found());
  }

  // ---- Tokens ----

  bool eat(char c) {
    // The spaces stay skipped even when the answer is false, so a caller that needs the exact
    // earlier position must save it, as optional_field does.
    skip_spaces();
    if (at_ < line_.size() && line_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool expect(char c) {
    if (eat(c)) {
      return true;
    }
    return expected(backticked(std::string_view(&c, 1)));
  }

  [[nodiscard]] bool peek(char c) {
    // Moves past spaces and so is not const, but leaves the character itself unread.
    skip_spaces();
    return at_ < line_.size() && line_[at_] == c;
  }

  bool end_of_line() {
    skip_spaces();
    // Statements call this before they hand anything to the builder, so leftover text on a line
    // fails without the line having had an effect.
    if (at_ < line_.size()) {
      return expected("the end of the line");
    }
    return true;
  }

  std::string_view word() {
    skip_spaces();
    // Returns an empty view when no word character comes next and records no error; callers decide
    // what that means. The view points into the text itself, not into a line buffer, so it stays
    // valid when the reader moves to later lines.
    const std::size_t start = at_;
    while (at_ < line_.size() && is_word_char(line_[at_])) {
      ++at_;
    }
    return line_.substr(start, at_ - start);
  }

  // The next word, which must be `keyword`.
  bool keyword(std::string_view wanted) {
    skip_spaces();
    const std::size_t start = at_;
    // Compares a whole word, so `counts` does not pass as `count` with an s left over.
    if (word() == wanted) {
      return true;
    }
    at_ = start;
    return expected(backticked(wanted));
  }

  std::optional<std::uint32_t> number() {
    skip_spaces();
    const std::size_t start = at_;
    // Gathers digits and no sign, so the 32-bit range is the one thing that from_chars can still
    // object to: 4294967295 is read and 4294967296 is refused, at its first digit. Characters
    // after the digits are left for the next step, which is where 12ab fails.
    while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') {
      ++at_;
    }
    if (at_ == start) {
      return expected("a number");
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(line_.data() + start, line_.data() + at_, value);
    if (error != std::errc{}) {
      at_ = start;
      return fail(column(), "the number does not fit 32 bits");
    }
    return value;
  }

  // %N, or @N for a sequence: the sigil and its number, with no space
  // between.
  std::optional<Named> numbered(char sigil, std::string_view what) {
    skip_spaces();
    const std::uint32_t where = column();
    // Looks at the byte after the sigil itself, because number() would skip spaces and take `% 3`
    // for %3.
    if (at_ >= line_.size() || line_[at_] != sigil || at_ + 1 >= line_.size() ||
        line_[at_ + 1] < '0' || line_[at_ + 1] > '9') {
      return expected(what);
    }
    ++at_;
    const std::optional<std::uint32_t> value = number();
    if (!value) {
      return Failed{};
    }
    return Named{.number = *value, .column = where};
  }
  std::optional<Named> value_name() { return numbered('%', "a value such as %3"); }
  std::optional<Named> sequence_name() { return numbered('@', "a sequence such as @0"); }

  // One or more %N separated by commas.
  std::optional<std::vector<Named>> value_names() {
    std::vector<Named> names;
    // Runs at least once, so the list is never empty on success, and check_results relies on that
    // when it takes the front name. A comma commits to another name, which makes a trailing comma
    // an error.
    do {
      const std::optional<Named> name = value_name();
      if (!name) {
        return Failed{};
      }
      names.push_back(*name);
    } while (eat(','));
    return names;
  }

  // Zero or more %N separated by commas, up to the end of the line or a
  // token that cannot start one.
  std::optional<std::vector<ValueId>> operands() {
    std::vector<ValueId> values;
    // No percent sign means no operands, and that is a success with an empty list. A constant's
    // line and a bare `yield` both come through here; whether the count suits the kind is the
    // caller's check.
    if (!peek('%')) {
      return values;
    }
    const std::optional<std::vector<Named>> names = value_names();
    if (!names) {
      return Failed{};
    }
    for (const Named& name : *names) {
      values.push_back(ValueId{name.number});
    }
    return values;
  }

  // [a, b, ...] of items that `item` reads.
  template <class Item>
  bool bracketed(Item item) {
    // The item step must have recorded an error when it returns false. An empty pair of brackets
    // is accepted; after a comma an item is required, so `[2, ]` fails in the item and `[2 3]`
    // fails at the closing bracket.
    if (!expect('[')) {
      return false;
    }
    if (eat(']')) {
      return true;
    }
    do {
      if (!item()) {
        return false;
      }
    } while (eat(','));
    return expect(']');
  }

  std::optional<Dimensions> extents() {
    // An empty list is a rank 0 shape. Zeros are taken as written, since whether an extent may be
    // 0 is for the builder to say.
    Dimensions dimensions;
    const bool read = bracketed([&] {
      const std::optional<std::uint32_t> extent = number();
      if (extent) {
        dimensions.push_back(*extent);
      }
      return extent.has_value();
    });
    if (!read) {
      return Failed{};
    }
    return dimensions;
  }

  std::optional<std::vector<ValueId>> value_list() {
    std::vector<ValueId> values;
    const bool read = bracketed([&] {
      const std::optional<Named> name = value_name();
      if (name) {
        values.push_back(ValueId{name->number});
      }
      return name.has_value();
    });
    if (!read) {
      return Failed{};
    }
    return values;
  }

  // An element type by its name, such as f32 or bool.
  std::optional<ElementType> element_type() {
    skip_spaces();
    // Remembered before the word is consumed, so an unknown type is reported where it starts and
    // not after it.
    const std::uint32_t where = column();
    const std::string_view type_name = word();
    if (type_name.empty()) {
      return expected("an element type such as f32");
    }
    const std::optional<ElementType> type = element_type_named(type_name);
    if (!type) {
      return fail(where, std::string("unknown element type ") + backticked(type_name));
    }
    return type;
  }

  // f32[2, 3]
  std::optional<Annotation> typed_shape() {
    skip_spaces();
    const std::uint32_t where = column();
    const std::optional<ElementType> type = element_type();
    if (!type) {
      return Failed{};
    }
    std::optional<Dimensions> dimensions = extents();
    if (!dimensions) {
      return Failed{};
    }
    return Annotation{.type = *type, .shape = TensorShape(std::move(*dimensions)), .column = where};
  }

  // A quoted literal, as write_quoted writes one.
  std::optional<std::string> quoted() {
    skip_spaces();
    // A missing closing quote is noticed at the end of the line, but the message points back to
    // this opening one.
    const std::uint32_t opening = column();
    if (!eat('"')) {
      return expected("a quoted name");
    }
    std::string text;
    while (true) {
      // Works on the raw line without skipping spaces, so blanks inside the name are kept. A name
      // cannot run on to the next line; a newline inside it has to be written as an escape.
      if (at_ >= line_.size()) {
        return fail(opening, "the quoted name is not closed on its line");
      }
      const char c = line_[at_];
      if (c == '"') {
        ++at_;
        return text;
      }
      if (c != '\\') {
        // Bytes other than a quote or a backslash are copied unchanged, UTF-8 sequences included.
        text.push_back(c);
        ++at_;
        continue;
      }
      const std::uint32_t escape = column();
      ++at_;
      // A backslash at the end of the line gives a zero byte here, which matches none of the cases
      // and is refused as an unknown escape. The case for the digit 0 is a different character.
      const char kind = at_ < line_.size() ? line_[at_] : '\0';
      ++at_;
      switch (kind) {
        case '"': text.push_back('"'); break;
        case '\\': text.push_back('\\'); break;
        case 'n': text.push_back('\n'); break;
        case 'r': text.push_back('\r'); break;
        case 't': text.push_back('\t'); break;
        case '0': text.push_back('\0'); break;
        case 'u':
        case 'x': {
          const std::optional<std::uint32_t> code = braced_hex(escape);
          if (!code) {
            return Failed{};
          }
          if (kind == 'x') {
            if (*code > 0xFF) {
              return fail(escape, "a \\x{...} escape holds one byte, 0 to ff");
            }
            text.push_back(static_cast<char>(*code));
          } else {
            // Surrogates and numbers past 10ffff are excluded here because append_utf8 would
            // encode them without complaint.
            if (*code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) {
              return fail(escape, "a \\u{...} escape holds a Unicode scalar value");
            }
            append_utf8(text, *code);
          }
          break;
        }
        default:
          return fail(escape,
                      "unknown escape; a name escapes only \\\" \\\\ \\n \\r \\t \\0 "
                      "\\u{hex} and \\x{hex}");
      }
    }
  }

  // {hex} after \u or \x: one to six hexadecimal digits.
  std::optional<std::uint32_t> braced_hex(std::uint32_t escape) {
    // The position is just past the u or x, and no space may stand before the brace. Each failure
    // in this step is reported at the backslash, whose column the caller passes in.
    if (at_ >= line_.size() || line_[at_] != '{') {
      return fail(escape, "expected {hex} after the escape");
    }
    ++at_;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (at_ < line_.size() && line_[at_] != '}') {
      const char c = line_[at_];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail(escape, "expected {hex} after the escape");
      }
      // Six digits reach at most ffffff, so the sum below cannot overflow 32 bits. The callers
      // then apply their own, tighter limits.
      if (++digits > 6) {
        return fail(escape, "expected {hex} after the escape");
      }
      // For {1f}: 0 * 16 + 1 is 1, then 1 * 16 + 15 is 31.
      value = value * 16 + digit;
      ++at_;
    }
    // Either the line ended before the closing brace or the braces were empty.
    if (at_ >= line_.size() || digits == 0) {
      return fail(escape, "expected {hex} after the escape");
    }
    ++at_;
    return value;
  }

  // ---- Options ----

  // `name:`, the next field of an option block, after a comma unless first.
  bool field(std::string_view name, bool first = false) {
    // Fields are read in one fixed order, each named by the caller. A field that is missing or out
    // of place therefore fails at the word that stands where it was expected.
    if (!first && !expect(',')) {
      return false;
    }
    return keyword(name) && expect(':');
  }

  // `, name:` when that comes next, read; otherwise nothing is read and the
  // answer is false.
  bool optional_field(std::string_view name) {
    // Neither eat nor word records an error, so this attempt can be undone without a trace. Giving
    // the comma back matters: the next optional field, or the check for the closing brace, has to
    // see it again.
    const std::size_t start = at_;
    if (eat(',') && word() == name && eat(':')) {
      return true;
    }
    at_ = start;
    return false;
  }

  // A value named in options, such as an attention's bias: %N.
  bool option_value(OptionalValue& value) {
    const std::optional<Named> name = value_name();
    if (name) {
      value = ValueId{name->number};
    }
    return name.has_value();
  }

  bool boolean(bool& value) {
    skip_spaces();
    const std::size_t start = at_;
    const std::string_view text = word();
    if (text == "true" || text == "false") {
      value = text == "true";
      return true;
    }
    // Back to the word's start, so that the message shows the word that was refused and not what
    // follows it.
    at_ = start;
    return expected("`true` or `false`");
  }

  bool unsigned_field(std::string_view name, std::uint32_t& value, bool first = false) {
    if (!field(name, first)) {
      return false;
    }
    const std::optional<std::uint32_t> read = number();
    if (read) {
      // The target keeps its earlier value when the number cannot be read. The other field steps
      // do the same.
      value = *read;
    }
    return read.has_value();
  }

  // `name: [1, 2]`, a list of extents.
  bool list_field(std::string_view name, Dimensions& into, bool first = false) {
    if (!field(name, first)) {
      return false;
    }
    std::optional<Dimensions> read = extents();
    if (read) {
      into = std::move(*read);
    }
    return read.has_value();
  }

  // One of a table's words, as the enumerator it stands for.
  template <class E, std::size_t N>
  bool enumerator(const std::array<std::string_view, N>& words, E& value) {
    skip_spaces();
    const std::size_t start = at_;
    const std::string_view text = word();
    // The index of the word becomes the enumerator, so a table must list its words in the
    // enumeration's order, without gaps and from 0. For UnaryOp, where Silu follows Relu, the
    // second word has to be Silu. A new enumerator needs its word at the same place.
    for (std::size_t i = 0; i < N; ++i) {
      if (words[i] == text) {
        value = static_cast<E>(i);
        return true;
      }
    }
    at_ = start;
    std::string choices;
    for (std::size_t i = 0; i < N; ++i) {
      // Joins the words as a sentence would: three of them read `A`, `B` or `C`, and a single one
      // stands alone.
      choices += i == 0 ? "" : (i + 1 == N ? " or " : ", ");
      choices += backticked(words[i]);
    }
    return expected(choices);
  }

  bool float_value(float& value) {
    skip_spaces();
    const std::size_t start = at_;
    // Takes the longest run that could belong to a decimal, and read_real must then accept the
    // whole of it. A comma, a brace or a space ends the run; something like 1e-05x stays one token
    // and is refused as a whole.
    while (at_ < line_.size() && (is_word_char(line_[at_]) || line_[at_] == '.' ||
                                  line_[at_] == '-' || line_[at_] == '+')) {
      ++at_;
    }
    const std::optional<float> read = read_real<float>(line_.substr(start, at_ - start));
    if (!read) {
      at_ = start;
      return expected("a decimal number such as 1e-05");
    }
    value = *read;
    return true;
  }

  // A literal of `type`, as to_text writes it: see text_form.hpp.
  std::optional<op::Literal> literal(ElementType type) {
    skip_spaces();
    const std::size_t start = at_;
    const auto skip_token = [&] {
      while (at_ < line_.size() && (is_word_char(line_[at_]) || line_[at_] == '.' ||
                                    line_[at_] == '-' || line_[at_] == '+')) {
        ++at_;
      }
    };
    // The type decides the grammar, so it must be known before the value is read. Any type that is
    // not a float takes an integer, which makes `true` or 1.5 an error here.
    if (!is_float(type)) {
      skip_token();
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(line_.data() + start, line_.data() + at_, value);
      // Asked first, since an overflowing number is well formed and gets its own message:
      // 9223372036854775807 is the largest that fits.
      if (error == std::errc::result_out_of_range) {
        at_ = start;
        return fail(column(), "the number does not fit 64 signed bits");
      }
      // The integer must fill the token. For 1.5, from_chars stops at the point and the comparison
      // with the token's end fails.
      if (error != std::errc{} || end != line_.data() + at_) {
        at_ = start;
        return expected("an integer such as -1");
      }
      return op::Literal::integer(value);
    }
    // A decimal never reads as this word, so the test can come first; when it fails, the position
    // goes back, because word() may already have eaten the 0 of 0.5.
    if (word() == "ValueBits") {
      return value_bits();
    }
    at_ = start;
    skip_token();
    // Read as a double whatever the float type is, and handed on that way by Append.
    const std::optional<double> read = read_real<double>(line_.substr(start, at_ - start));
    if (!read) {
      at_ = start;
      return expected("a decimal number such as 0.5, or ValueBits(0x...)");
    }
    return op::Literal::real(*read);
  }

  // (0x7ff8000000000000) after ValueBits: a double's bits in hexadecimal.
  std::optional<op::Literal> value_bits() {
    if (!expect('(')) {
      return Failed{};
    }
    const std::uint32_t where = column();
    // The prefix must follow the parenthesis at once. It is stepped over below because from_chars
    // in base 16 does not take a 0x.
    if (!line_.substr(at_).starts_with("0x")) {
      return expected("hexadecimal bits such as 0x7ff8000000000000");
    }
    at_ += 2;
    const std::size_t start = at_;
    while (at_ < line_.size() && is_word_char(line_[at_])) {
      ++at_;
    }
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(line_.data() + start, line_.data() + at_, bits, 16);
    // Besides text that is not hexadecimal, this refuses a value that needs more than 64 bits, and
    // 0x with nothing after it.
    if (error != std::errc{} || end != line_.data() + at_ || at_ == start) {
      return fail(where, "expected hexadecimal bits of at most 16 digits");
    }
    if (!expect(')')) {
      return Failed{};
    }
    // Reinterprets the bits without arithmetic, so 0x3fe0000000000000 is exactly 0.5. A NaN can be
    // written this way with its sign and payload, whereas read_real refuses the word nan.
    return op::Literal::real(std::bit_cast<double>(bits));
  }

  bool type_field(std::string_view name, ElementType& type, bool first = false) {
    if (!field(name, first)) {
      return false;
    }
    const std::optional<ElementType> read = element_type();
    if (read) {
      type = *read;
    }
    return read.has_value();
  }

  bool literal_field(ElementType type, op::Literal& value) {
    // The type passed in must be the one already read from the same options, which is why callers
    // place type_field ahead of this in their chain.
    if (!field("value")) {
      return false;
    }
    const std::optional<op::Literal> read = literal(type);
    if (read) {
      value = *read;
    }
    return read.has_value();
  }

  bool norm_options(NormOptions& options) {
    // The chain is the grammar: && runs left to right and stops at the first step that fails,
    // which has then recorded the error. Reordering the terms would change the text that is
    // accepted.
    return expect('{') && unsigned_field("axis", options.axis, true) && field("epsilon") &&
           float_value(options.epsilon) && expect('}');
  }

  bool shape_option(TensorShape& shape) {
    if (!expect('{') || !field("shape", true)) {
      return false;
    }
    std::optional<Dimensions> dimensions = extents();
    if (!dimensions) {
      return false;
    }
    shape = TensorShape(std::move(*dimensions));
    return expect('}');
  }

  bool single_axis(std::uint32_t& axis) {
    // Shared by the kinds whose whole option block is one axis. Whether the axis exists in the
    // input is not known here, because the shapes are held by the builder.
    return expect('{') && unsigned_field("axis", axis, true) && expect('}');
  }

  // The options of a kind other than a repeat, as the kind they make.
  std::optional<op::OpKind> kind_options(op::OpKind::Tag tag) {
    using Tag = op::OpKind::Tag;
    // Each case fills a default payload in the order in which the fields are written, and gives up
    // at the first step that fails. Values are taken as they stand, without a check of axes, list
    // lengths or ranges against the inputs; those are met when the builder appends the operation.
    // Gelu, Where and Clamp have no option block, so a brace after their operands is leftover
    // text.
    switch (tag) {
      case Tag::Gemm: {
        GemmOptions options;
        if (!expect('{') || !field("transpose_left", true) || !boolean(options.transpose_left) ||
            !field("transpose_right") || !boolean(options.transpose_right)) {
          return Failed{};
        }
        // The accumulator type, only when one was asked for.
        if (peek(',')) {
          // After transpose_right a comma can introduce nothing but the result type, so it
          // commits: a different word is an error at that word and not a field to pass over. The
          // 32-bit default here is overwritten before it is used.
          ElementType result = ElementType::F32;
          if (!type_field("result", result)) {
            return Failed{};
          }
          options.result = result;
        }
        if (!expect('}')) {
          return Failed{};
        }
        return op::OpKind::gemm(options);
      }
      case Tag::Gelu: return op::OpKind::gelu();
      case Tag::Add: {
        AddOptions options;
        if (!expect('{') || !field("broadcasting", true) ||
            !enumerator(detail::broadcast_mode_words, options.broadcasting) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::add(options);
      }
      case Tag::View: {
        ViewOptions options;
        if (!shape_option(options.shape)) {
          return Failed{};
        }
        return op::OpKind::view(std::move(options));
      }
      case Tag::FlashAttention: {
        AttentionOptions options;
        if (!expect('{') || !field("causal", true) || !boolean(options.causal) || !field("scale")) {
          return Failed{};
        }
        skip_spaces();
        const std::size_t start = at_;
        // The scale is either this word, which leaves the default scale in place, or a decimal.
        // The position must go back before the decimal is read, because word() has already taken
        // the 0 of 0.125.
        if (word() != "inverse_sqrt_query_width") {
          at_ = start;
          float scale = 0.0F;
          if (!float_value(scale)) {
            return Failed{};
          }
          options.scale = AttentionScale::value(scale);
        }
        // The rest are written only when set, each in this order.
        if (optional_field("grouped_heads") && !boolean(options.grouped_heads)) {
          return Failed{};
        }
        // An absent field makes the first half false, so its default stays and reading goes on.
        // With only `, window: 4` written, the three earlier attempts each take the comma, see
        // another word and put both back. A field out of order matches none of the remaining
        // attempts and fails at the closing brace.
        if (optional_field("bias") && !option_value(options.bias)) {
          return Failed{};
        }
        if (optional_field("mask") && !option_value(options.mask)) {
          return Failed{};
        }
        if (optional_field("window")) {
          const std::optional<std::uint32_t> window = number();
          if (!window) {
            return Failed{};
          }
          options.window = *window;
        }
        if (!expect('}')) {
          return Failed{};
        }
        return op::OpKind::flash_attention(options);
      }
      case Tag::Repeat: throw InvariantFailure("a repeat's options are read with its body");
      case Tag::Permute: {
        op::Permute payload;
        if (!expect('{') || !field("axes", true)) {
          return Failed{};
        }
        std::optional<Dimensions> axes = extents();
        if (!axes || !expect('}')) {
          return Failed{};
        }
        payload.axes = std::move(*axes);
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Binary: {
        op::Binary payload;
        if (!expect('{') || !field("op", true) ||
            !enumerator(detail::binary_op_words, payload.op) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Unary: {
        // Whether an alpha follows depends on the function just read, so op must come first. `{op:
        // LeakyRelu, alpha: 0.2}` is read whole, LeakyRelu without its alpha is refused, and Relu
        // with one is refused at the comma.
        op::Unary payload;
        if (!expect('{') || !field("op", true) || !enumerator(detail::unary_op_words, payload.op)) {
          return Failed{};
        }
        // The alpha, written only for the functions that take one.
        if (op::takes_alpha(payload.op) && (!field("alpha") || !float_value(payload.alpha))) {
          return Failed{};
        }
        if (!expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Softmax: {
        op::Softmax payload;
        if (!single_axis(payload.axis)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::LayerNorm: {
        op::LayerNorm payload;
        if (!norm_options(payload.options)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::RmsNorm: {
        op::RmsNorm payload;
        if (!norm_options(payload.options)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Reduce: {
        op::Reduce payload;
        ReduceOptions& options = payload.options;
        if (!expect('{') || !field("op", true) ||
            !enumerator(detail::reduce_op_words, options.op) || !field("axes")) {
          return Failed{};
        }
        std::optional<Dimensions> axes = extents();
        if (!axes) {
          return Failed{};
        }
        options.axes.assign(std::span<const std::uint32_t>(axes->data(), axes->size()));
        if (!field("keep_dims") || !boolean(options.keep_dims) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Slice: {
        op::Slice payload;
        SliceOptions& options = payload.options;
        // All four fields are required, in this order; none is filled in from a default when it is
        // left out.
        if (!expect('{') || !unsigned_field("axis", options.axis, true) ||
            !unsigned_field("start", options.start) || !unsigned_field("stop", options.stop) ||
            !unsigned_field("step", options.step) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Concat: {
        op::Concat payload;
        if (!single_axis(payload.axis)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Gather: {
        op::Gather payload;
        if (!single_axis(payload.axis)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Expand: {
        op::Expand payload;
        if (!shape_option(payload.shape)) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Cast: {
        op::Cast payload;
        if (!expect('{') || !type_field("type", payload.type, true) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Compare: {
        op::Compare payload;
        if (!expect('{') || !field("op", true) ||
            !enumerator(detail::compare_op_words, payload.op) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Logical: {
        op::Logical payload;
        if (!expect('{') || !field("op", true) ||
            !enumerator(detail::logical_op_words, payload.op) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Where: return op::OpKind::of(op::Where{});
      case Tag::Constant: {
        op::Constant payload;
        // The short circuit guarantees that payload.type has been stored before literal_field
        // looks at it; the order of these terms is not free.
        if (!expect('{') || !type_field("type", payload.type, true) ||
            !literal_field(payload.type, payload.value) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Full: {
        op::Full payload;
        if (!expect('{') || !field("shape", true)) {
          return Failed{};
        }
        std::optional<Dimensions> shape = extents();
        if (!shape) {
          return Failed{};
        }
        payload.shape.assign(std::span<const std::uint32_t>(shape->data(), shape->size()));
        // As for a constant, the type precedes the value because it selects how the value is read.
        if (!type_field("type", payload.type) || !literal_field(payload.type, payload.value) ||
            !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Iota: {
        op::Iota payload;
        if (!expect('{') || !field("shape", true)) {
          return Failed{};
        }
        std::optional<Dimensions> shape = extents();
        if (!shape) {
          return Failed{};
        }
        payload.shape.assign(std::span<const std::uint32_t>(shape->data(), shape->size()));
        if (!unsigned_field("axis", payload.axis) || !type_field("type", payload.type) ||
            !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::TopK: {
        op::TopK payload;
        TopKOptions& options = payload.options;
        if (!expect('{') || !unsigned_field("axis", options.axis, true) ||
            !unsigned_field("k", options.k) || !field("largest") || !boolean(options.largest) ||
            !field("sorted") || !boolean(options.sorted) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::GatherElements: {
        op::GatherElements payload;
        if (!single_axis(payload.axis)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::ScatterAdd: {
        op::ScatterAdd payload;
        if (!single_axis(payload.axis)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::IndexAdd: {
        op::IndexAdd payload;
        if (!single_axis(payload.axis)) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Split: {
        op::Split payload;
        if (!expect('{') || !unsigned_field("axis", payload.axis, true) || !field("sizes")) {
          return Failed{};
        }
        std::optional<Dimensions> sizes = extents();
        if (!sizes || !expect('}')) {
          return Failed{};
        }
        payload.sizes.assign(std::span<const std::uint32_t>(sizes->data(), sizes->size()));
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Convolution: {
        op::Convolution payload;
        ConvolutionOptions& options = payload.options;
        // The lists may have any length here. The bias is not an option: it shows up as a third
        // operand on the line.
        if (!expect('{') || !list_field("stride", options.stride, true) ||
            !list_field("dilation", options.dilation) ||
            !list_field("padding_before", options.padding_before) ||
            !list_field("padding_after", options.padding_after) ||
            !unsigned_field("groups", options.groups) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::TransposedConvolution: {
        op::TransposedConvolution payload;
        TransposedConvolutionOptions& options = payload.options;
        if (!expect('{') || !list_field("stride", options.stride, true) ||
            !list_field("dilation", options.dilation) ||
            !list_field("padding_before", options.padding_before) ||
            !list_field("padding_after", options.padding_after) ||
            !list_field("output_padding", options.output_padding) ||
            !unsigned_field("groups", options.groups) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::BatchNorm: {
        op::BatchNorm payload;
        if (!expect('{') || !field("epsilon", true) || !float_value(payload.epsilon) ||
            !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::GroupNorm: {
        op::GroupNorm payload;
        if (!expect('{') || !unsigned_field("groups", payload.options.groups, true) ||
            !field("epsilon") || !float_value(payload.options.epsilon) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Pool: {
        op::Pool payload;
        PoolOptions& options = payload.options;
        if (!expect('{') || !field("op", true) || !enumerator(detail::pool_op_words, payload.op) ||
            !list_field("window", options.window) || !list_field("stride", options.stride) ||
            !list_field("dilation", options.dilation) ||
            !list_field("padding_before", options.padding_before) ||
            !list_field("padding_after", options.padding_after) || !field("ceil_mode") ||
            !boolean(options.ceil_mode) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Clamp: return op::OpKind::of(op::Clamp{});
      case Tag::Cumulative: {
        op::Cumulative payload;
        CumulativeOptions& options = payload.options;
        if (!expect('{') || !unsigned_field("axis", options.axis, true) || !field("exclusive") ||
            !boolean(options.exclusive) || !field("reverse") || !boolean(options.reverse) ||
            !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::OneHot: {
        op::OneHot payload;
        if (!expect('{') || !unsigned_field("depth", payload.depth, true) ||
            !unsigned_field("axis", payload.axis) || !type_field("type", payload.type) ||
            !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
      case Tag::Tile: {
        op::Tile payload;
        if (!expect('{') || !field("repeats", true)) {
          return Failed{};
        }
        std::optional<Dimensions> repeats = extents();
        if (!repeats || !expect('}')) {
          return Failed{};
        }
        payload.repeats = std::move(*repeats);
        return op::OpKind::of(std::move(payload));
      }
      case Tag::Pad: {
        PadOptions options;
        if (!expect('{') || !field("before", true)) {
          return Failed{};
        }
        std::optional<Dimensions> before = extents();
        if (!before || !field("after")) {
          return Failed{};
        }
        std::optional<Dimensions> after = extents();
        if (!after || !field("mode") || !enumerator(detail::pad_mode_words, options.mode) ||
            !expect('}')) {
          return Failed{};
        }
        options.before = std::move(*before);
        options.after = std::move(*after);
        // The two lists are joined into the payload's single list of widths here, and Append
        // divides them again when it calls the builder.
        return op::OpKind::of(op::pad_payload(options));
      }
      case Tag::Resize: {
        op::Resize payload;
        if (!expect('{') || !field("sizes", true)) {
          return Failed{};
        }
        std::optional<Dimensions> sizes = extents();
        if (!sizes || !expect('}')) {
          return Failed{};
        }
        payload.sizes = std::move(*sizes);
        return op::OpKind::of(std::move(payload));
      }
      case Tag::ArgReduce: {
        op::ArgReduce payload;
        if (!expect('{') || !field("op", true) || !enumerator(detail::arg_op_words, payload.op) ||
            !unsigned_field("axis", payload.options.axis) || !field("keep_dims") ||
            !boolean(payload.options.keep_dims) || !expect('}')) {
          return Failed{};
        }
        return op::OpKind::of(payload);
      }
    }
    // The switch has no default, so a compiler can warn when a tag has no case; control comes here
    // only with a value that none of the cases names.
    throw InvariantFailure("every kind has a tag");
  }

  // ---- Statements ----

  bool header() {
    // Uses next_line and not next_statement: the header has to be the very first line, with no
    // blank line or comment ahead of it.
    if (!next_line()) {
      // No line has been read from an empty text and the line number is still 0, so the position
      // is given outright.
      return fail_at(1, 1, "expected the header `shapegraph-text 1`");
    }
    if (!line_.starts_with(detail::text_form_name)) {
      return fail(1, "expected the header `shapegraph-text 1`");
    }
    at_ = detail::text_form_name.size();
    // The space must follow directly; otherwise a longer word that merely begins with the form's
    // name would pass the test above.
    if (at_ >= line_.size() || line_[at_] != ' ') {
      return fail(1, "expected the header `shapegraph-text 1`");
    }
    skip_spaces();
    const std::uint32_t where = column();
    const std::optional<std::uint32_t> version = number();
    if (!version) {
      return false;
    }
    // Checked before the rest of the line, so a text of another version is told so even if its
    // header carries more than this reader knows.
    if (*version != detail::text_form_version) {
      return fail(where, "unsupported version " + std::to_string(*version) +
                             "; this reader reads version 1");
    }
    return end_of_line();
  }

  bool graph_statements(ComputeGraph& graph) {
    while (next_statement()) {
      if (!graph_statement(graph)) {
        return false;
      }
    }
    return true;
  }

  bool graph_statement(ComputeGraph& graph) {
    const std::uint32_t start = column();
    // The first character settles the two statements that define something; what remains is told
    // apart by its first word.
    if (peek('@')) {
      return sequence_statement(graph);
    }
    if (peek('%')) {
      return value_statement(graph);
    }
    const std::string_view first = word();
    if (first == "output") {
      const std::optional<Named> value = value_name();
      // The whole line is read before the graph is told, here and in the other statements, so a
      // malformed line has no effect on it.
      if (!value || !end_of_line()) {
        return false;
      }
      if (Result<void> marked = graph.output(ValueId{value->number}); !marked) {
        return refused(start, "output", marked.error());
      }
      return true;
    }
    if (first == "arguments" || first == "yield" || peek('}')) {
      return fail(start, backticked(first.empty() ? std::string_view("}") : first) +
                             " outside a repeat body");
    }
    // Back to the start of the statement, so that the message shows its first character and not
    // what follows the word.
    at_ = start - 1;
    return expected("a statement (`%N = ...`, `@N = sequence ...` or `output %N`)");
  }

  // @N = sequence "name" [%a, %b, ...]
  bool sequence_statement(ComputeGraph& graph) {
    const std::optional<Named> id = sequence_name();
    if (!id || !expect('=')) {
      return false;
    }
    skip_spaces();
    // The keyword's column. A refusal by the builder is reported there, while a wrong number is
    // reported at the name on the left.
    const std::uint32_t where = column();
    if (!keyword("sequence")) {
      return false;
    }
    const std::optional<std::string> name = quoted();
    if (!name) {
      return false;
    }
    const std::optional<std::vector<ValueId>> values = value_list();
    if (!values || !end_of_line()) {
      return false;
    }
    const Result<ValueSequenceId> made = graph.sequence(*name, *values);
    if (!made) {
      return refused(where, "sequence", made.error());
    }
    // The builder hands out the number and the text cannot choose it. A repeat's iterated list
    // uses written numbers directly as ids, so a difference let through here would make later
    // lines refer to another sequence.
    if (made->number != id->number) {
      return fail(id->column, "the builder numbers this sequence @" + std::to_string(made->number) +
                                  ", not @" + std::to_string(id->number));
    }
    return true;
  }

  // The line's results against what the builder made: as many, with the
  // same numbers.
  bool check_results(const std::vector<Named>& names, std::span<const ValueId> made,
                     std::string_view what) {
    // The count is settled first because the loop below indexes both lists together. Taking the
    // front name is sound since value_names returns at least one.
    if (names.size() != made.size()) {
      return fail(names.front().column, std::string(what) + " makes " +
                                            std::to_string(made.size()) + " value" +
                                            (made.size() == 1 ? "" : "s") + ", the line names " +
                                            std::to_string(names.size()));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Operands on later lines become ids from the written number alone, without a table from
      // names to values. That holds only while both agree: if the builder made %5 and %6 and the
      // line says %5, %7, the error is at %7.
      if (names[i].number != made[i].number) {
        return fail(names[i].column, "the builder numbers this value %" +
                                         std::to_string(made[i].number) + ", not %" +
                                         std::to_string(names[i].number));
      }
    }
    return true;
  }

  // Annotations, when the line has them: one per result, each the element
  // type and shape that the builder gave it.
  template <class Builder>
  bool check_annotations(const Builder& builder, const std::vector<Annotation>& annotations,
                         std::span<const ValueId> made, std::uint32_t where) {
    // An empty list means that the line had no colon, since at least one annotation must follow
    // one. Annotations are thus optional as a whole, but once begun they must cover every result.
    if (annotations.empty()) {
      return true;
    }
    if (annotations.size() != made.size()) {
      return fail(where, "the line annotates " + std::to_string(annotations.size()) +
                             " shapes for " + std::to_string(made.size()) + " results");
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
      if (!same_shape(builder, made[i], annotations[i])) {
        return false;
      }
    }
    return true;
  }

  template <class Builder>
  bool same_shape(const Builder& builder, ValueId value, const Annotation& annotation) {
    const TensorShape* shape = builder.value_shape(value);
    const std::optional<ElementType> type = builder.value_type(value);
    // The value comes from the builder itself, which must know its type and shape, so a gap here
    // is a broken invariant and not a fault in the text.
    if (shape == nullptr || !type) {
      throw InvariantFailure("every value has a shape");
    }
    if (*shape != annotation.shape || *type != annotation.type) {
      return fail(annotation.column, "the builder gives %" + std::to_string(value.number) + " " +
                                         typed_text(*type, *shape) + ", not " +
                                         typed_text(annotation.type, annotation.shape));
    }
    return true;
  }

  static std::string typed_text(ElementType type, const TensorShape& shape) {
    // Produces the form that typed_shape reads, such as f32[2, 3], and f32[] for rank 0, so both
    // sides of a mismatch look like the text.
    std::string text(name(type));
    text += '[';
    for (std::size_t i = 0; i < shape.dimensions.size(); ++i) {
      text += (i == 0 ? "" : ", ") + std::to_string(shape.dimensions[i]);
    }
    return text + ']';
  }

  // `: f32[...], f32[...]` when present; the column of the colon in `where`.
  std::optional<std::vector<Annotation>> annotations(std::uint32_t& where) {
    std::vector<Annotation> shapes;
    skip_spaces();
    where = column();
    // Without a colon the answer is an empty list, which is a success; an empty optional means
    // that an annotation could not be read.
    if (!eat(':')) {
      return shapes;
    }
    do {
      std::optional<Annotation> shape = typed_shape();
      if (!shape) {
        return Failed{};
      }
      shapes.push_back(std::move(*shape));
    } while (eat(','));
    return shapes;
  }

  // %a, ... = <keyword> ...: an input (in the graph only), an operation or
  // a repeat.
  template <class Builder>
  bool value_statement(Builder& builder) {
    const std::optional<std::vector<Named>> results = value_names();
    if (!results || !expect('=')) {
      return false;
    }
    skip_spaces();
    const std::uint32_t where = column();
    const std::string_view kind_word = word();
    if (kind_word == "host_input" || kind_word == "parameter") {
      // Decided at compile time, because input_statement takes a ComputeGraph and would not
      // compile for a region's builder. In a body the same words get their own message instead of
      // being called unknown kinds.
      if constexpr (std::is_same_v<Builder, ComputeGraph>) {
        return input_statement(builder, *results, kind_word, where);
      } else {
        return fail(where, backticked(kind_word) +
                               " in a repeat body; inputs belong to "
                               "the graph");
      }
    }
    const auto found_kind = std::ranges::find(detail::kind_keywords, kind_word);
    if (kind_word.empty()) {
      at_ = where - 1;
      return expected("an operation kind");
    }
    if (found_kind == detail::kind_keywords.end()) {
      return fail(where, std::string("unknown operation kind ") + backticked(kind_word));
    }
    // The position in kind_keywords is taken as the tag, so that table must follow the order of
    // the tags, which is also the order of operand_counts.
    const auto tag = static_cast<op::OpKind::Tag>(found_kind - detail::kind_keywords.begin());
    // The operation's name, when it carries one, follows its keyword.
    OperationName name;
    if (peek('"')) {
      name.column = column();
      name.text = quoted();
      if (!name.text) {
        return false;
      }
    }
    // A repeat leaves the common path here, before its options are read, because a body follows
    // them. This is what keeps its tag out of kind_options and Append, where it would throw.
    if (tag == op::OpKind::Tag::Repeat) {
      return repeat_statement(builder, *results, where, name);
    }
    return operation_statement(builder, *results, tag, where, name);
  }

  // Gives the operation just appended the name its line gave it, if any; a
  // refusal is reported at the name, on line `line`.
  template <class Builder>
  bool give_name(Builder& builder, const OperationName& name, std::uint32_t line,
                 std::string_view kind_word) {
    if (!name.text) {
      return true;
    }
    // The operation is found as the last number handed out, so this must run before the builder
    // appends another one.
    const Result<void> named =
        builder.name_operation(OperationId{builder.next_operation() - 1}, *name.text);
    return named || refused_at(line, name.column, kind_word, named.error());
  }

  // %N = host_input "name" f32[...], or parameter.
  bool input_statement(ComputeGraph& graph, const std::vector<Named>& results,
                       std::string_view input_word, std::uint32_t where) {
    const std::optional<std::string> name = quoted();
    if (!name) {
      return false;
    }
    // Required here, unlike on an operation's line: an input's type and shape come from the text,
    // so there is nothing to compare them with.
    const std::optional<Annotation> shape = typed_shape();
    if (!shape || !end_of_line()) {
      return false;
    }
    const std::span<const std::uint32_t> extents(shape->shape.dimensions.data(),
                                                 shape->shape.dimensions.size());
    const Result<ValueId> made = input_word == "host_input"
                                     ? graph.host_input(*name, extents, shape->type)
                                     : graph.parameter(*name, extents, shape->type);
    if (!made) {
      return refused(where, input_word, made.error());
    }
    return check_results(results, std::span<const ValueId>(&*made, 1), input_word);
  }

  template <class Builder>
  bool operation_statement(Builder& builder, const std::vector<Named>& results, op::OpKind::Tag tag,
                           std::uint32_t where, const OperationName& name) {
    const std::string_view kind_word = detail::kind_keywords[static_cast<std::size_t>(tag)];
    skip_spaces();
    // Taken after the spaces, so a wrong count is reported at the first operand, or at what stands
    // in its place when there is none.
    const std::uint32_t operands_at = column();
    const std::optional<std::vector<ValueId>> inputs = operands();
    if (!inputs) {
      return false;
    }
    // This check has to come before the append, since Append indexes the operands by position
    // without testing how many there are. For a convolution the table says 2, and 2 or 3 are
    // accepted.
    const std::size_t wanted = operand_counts[static_cast<std::size_t>(tag)];
    if (optional_operand(tag)) {
      if (inputs->size() != wanted && inputs->size() != wanted + 1) {
        return fail(operands_at, std::string(kind_word) + " takes " + std::to_string(wanted) +
                                     " or " + std::to_string(wanted + 1) +
                                     " operands, the line names " + std::to_string(inputs->size()));
      }
    } else if (wanted != any_number && inputs->size() != wanted) {
      return fail(operands_at, std::string(kind_word) + " takes " + std::to_string(wanted) +
                                   " operand" + (wanted == 1 ? "" : "s") + ", the line names " +
                                   std::to_string(inputs->size()));
    }
    const std::optional<op::OpKind> kind = kind_options(tag);
    if (!kind) {
      return false;
    }
    std::uint32_t annotated_at = 0;
    const std::optional<std::vector<Annotation>> shapes = annotations(annotated_at);
    if (!shapes || !end_of_line()) {
      return false;
    }
    // The generic lambda is instantiated for each payload type and picks the matching Append
    // overload. The overloads return one value, a pair or a vector, and made_values brings them to
    // one list, so the checks below need no knowledge of the kind.
    const Result<ResultList> made = kind->visit([&](const auto& payload) -> Result<ResultList> {
      auto appended = Append<Builder>{builder, *inputs}(payload);
      if (!appended) {
        return std::unexpected(std::move(appended).error());
      }
      return made_values(*appended);
    });
    if (!made) {
      return refused(where, kind_word, made.error());
    }
    const std::span<const ValueId> values(made->data(), made->size());
    // The order matters: the annotations are compared one by one with the results after the
    // numbers have matched, and the operation is named last, once the line is known to agree with
    // the builder.
    return check_results(results, values, kind_word) &&
           check_annotations(builder, *shapes, values, annotated_at) &&
           give_name(builder, name, line_number_, kind_word);
  }

  // %a, ... = repeat {count: N, carried: [...], invariant: [...],
  // iterated: [@...]} : f32[...], ... {
  // then the body's lines and a closing brace.
  template <class Builder>
  bool repeat_statement(Builder& builder, const std::vector<Named>& results, std::uint32_t where,
                        const OperationName& name) {
    RepeatRequest request;
    // The options come in braces of their own; the brace that opens the body comes later, after
    // the annotations, and must end the line.
    if (!expect('{') || !unsigned_field("count", request.count, true) || !field("carried")) {
      return false;
    }
    std::optional<std::vector<ValueId>> carried = value_list();
    if (!carried || !field("invariant")) {
      return false;
    }
    std::optional<std::vector<ValueId>> invariant = value_list();
    if (!invariant || !field("iterated")) {
      return false;
    }
    const bool iterated = bracketed([&] {
      const std::optional<Named> sequence = sequence_name();
      if (sequence) {
        request.iterated.push_back(ValueSequenceId{sequence->number});
      }
      return sequence.has_value();
    });
    if (!iterated || !expect('}')) {
      return false;
    }
    request.carried = std::move(*carried);
    request.invariant = std::move(*invariant);
    std::uint32_t annotated_at = 0;
    const std::optional<std::vector<Annotation>> shapes = annotations(annotated_at);
    if (!shapes || !expect('{') || !end_of_line()) {
      return false;
    }
    // Kept because reading the body moves line_number_ on, while errors about the repeat as a
    // whole belong to this line.
    const std::uint32_t line = line_number_;
    // Where the body's yield line was, once the body has been read to its
    // end: a refusal after the body (the yields' count, values or shapes)
    // is reported there.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> yield_at;
    Result<std::vector<ValueId>> made =
        builder.repeat(request, [&](RegionBuilder& body) -> Result<std::vector<ValueId>> {
          // The builder calls this with a region that already has its arguments, and the body is
          // read from the same reader, which therefore stands after the closing brace when the
          // callback returns. A repeat inside the body comes back to repeat_statement through
          // value_statement.
          std::optional<std::vector<ValueId>> yields = body_statements(body, line, yield_at);
          if (!yields) {
            // The reader has recorded why; the builder only needs a refusal.
            return std::unexpected(GraphError{GraphError::EmptyRepeat{}});
          }
          return std::move(*yields);
        });
    if (error_) {
      return false;
    }
    if (!made) {
      // Without a yield position the body was not read to its end, so the builder turned down the
      // request itself, and the error goes to the repeat's keyword.
      return yield_at ? refused_at(yield_at->first, yield_at->second, "repeat", made.error())
                      : refused_at(line, where, "repeat", made.error());
    }
    if (results.size() != made->size()) {
      return fail_at(line, results.front().column,
                     "repeat makes " + std::to_string(made->size()) + " value" +
                         (made->size() == 1 ? "" : "s") + ", the line names " +
                         std::to_string(results.size()));
    }
    // Reported on the repeat's line, which is behind the reader by now.
    const std::uint32_t current = line_number_;
    // The three checks below, or the steps they call, take the line from line_number_ or are given
    // this one, so it is set back for them and restored afterwards; without the restoring, later
    // errors would carry line numbers that are too small.
    line_number_ = line;
    const bool checked = check_results(results, *made, "repeat") &&
                         check_annotations(builder, *shapes, *made, annotated_at) &&
                         give_name(builder, name, line, "repeat");
    line_number_ = current;
    return checked;
  }

  // A body: its arguments line, its statements, its yield line and the
  // closing brace. Returns the yields.
  std::optional<std::vector<ValueId>> body_statements(
      RegionBuilder& body, std::uint32_t opened,
      std::optional<std::pair<std::uint32_t, std::uint32_t>>& yield_at) {
    const auto unclosed = [&] {
      return fail_at_end("the text ends inside the repeat body opened on line " +
                         std::to_string(opened));
    };
    if (!next_statement()) {
      return unclosed();
    }
    // The arguments line is required even when the body has no arguments; it is then the bare
    // word.
    if (!arguments_statement(body)) {
      return Failed{};
    }
    while (next_statement()) {
      const std::uint32_t start = column();
      // The same statement code as in the graph, instantiated for the region's builder, so
      // operations in a body read and check exactly alike.
      if (peek('%')) {
        if (!value_statement(body)) {
          return Failed{};
        }
        continue;
      }
      const std::string_view first = word();
      if (first != "yield") {
        // The position goes back before peek looks for a sequence's sigil, and also so that the
        // message starts at the statement.
        at_ = start - 1;
        return first == "output" || peek('@')
                   ? fail(start, "outputs and sequences belong to the graph, not to a repeat body")
                   : expected("a statement (`%N = ...`) or `yield`");
      }
      std::optional<std::vector<ValueId>> yields = operands();
      if (!yields || !end_of_line()) {
        return Failed{};
      }
      // Saved before moving on, since the closing brace is on a later line. That brace has to be
      // the next statement, so nothing can follow the yield in a body.
      const std::uint32_t yield_line = line_number_;
      if (!next_statement()) {
        return unclosed();
      }
      if (!expect('}') || !end_of_line()) {
        return Failed{};
      }
      // Set last, so that a position here tells repeat_statement that the body was read through
      // its closing brace.
      yield_at.emplace(yield_line, start);
      return yields;
    }
    // The text ran out before a yield line was found.
    return unclosed();
  }

  // arguments %0: f32[...], %1: f32[...], ...: the body's arguments, as the
  // builder made them.
  bool arguments_statement(RegionBuilder& body) {
    const std::uint32_t start = column();
    if (!keyword("arguments")) {
      return false;
    }
    // The builder made these before the body was read. The line does not create arguments; it
    // repeats their numbers, and optionally their types and shapes, to be checked.
    const std::span<const ValueId> arguments = body.arguments();
    std::size_t count = 0;
    if (peek('%')) {
      do {
        const std::optional<Named> name = value_name();
        if (!name) {
          return false;
        }
        // Guards the indexing below, and so comes before the argument is fetched.
        if (count >= arguments.size()) {
          return fail(name->column, "the body has " + std::to_string(arguments.size()) +
                                        " arguments, the line names more");
        }
        const ValueId argument = arguments[count++];
        if (name->number != argument.number) {
          return fail(name->column, "the builder numbers this argument %" +
                                        std::to_string(argument.number) + ", not %" +
                                        std::to_string(name->number));
        }
        // Each argument may have its own annotation or none. Exactly one is read, so the comma
        // after it starts the next argument and not a second shape.
        if (eat(':')) {
          const std::optional<Annotation> shape = typed_shape();
          if (!shape || !same_shape(body, argument, *shape)) {
            return false;
          }
        }
      } while (eat(','));
    }
    if (!end_of_line()) {
      return false;
    }
    // Too many names were caught in the loop, so this finds too few, for instance two names for
    // three arguments. No single name is at fault, and the error goes to the keyword.
    if (count != arguments.size()) {
      return fail(start, "the body has " + std::to_string(arguments.size()) +
                             " arguments, the line names " + std::to_string(count));
    }
    return true;
  }

  // A view: the caller's text must outlive the reader. Lines and words are views into it, while
  // quoted names are copied out as strings.
  std::string_view text_;
  std::size_t next_ = 0;  // where the next line starts
  // The number of the line in line_, counted from 1 and 0 before the first is read.
  // repeat_statement sets it back for a moment to report on an earlier line.
  std::uint32_t line_number_ = 0;
  std::string_view line_;
  std::size_t at_ = 0;  // the reading position in line_
  // Empty until the first failure and then left unchanged until read() moves it out.
  std::optional<ParseError> error_;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const ParseError& error) {
  // Gives line, column and message in the form 3:7: message.
  return out << error.line << ':' << error.column << ": " << error.message;
}

std::string to_string(const ParseError& error) { return detail::stream_text(error); }

std::expected<ComputeGraph, ParseError> parse_text(std::string_view text) {
  // The reader is made for this one call, since it starts at the beginning of the text and gives
  // up its error when it fails.
  return Reader(text).read();
}

}  // namespace graph

/*
 * Builds, compares and prints the recorded builder calls that tests run against a graph. A
 * BuilderCall is one record for many kinds of call, and its kind decides which fields count: fixed
 * operands sit in `operands`, lists of variable length in `values`, and a repeat nests further
 * calls in `body`. The small queries on CallKind hold these rules, and describe follows them to
 * turn a call into one line of text. Kinds without a case of their own here are looked up in the
 * table behind operation_row.
 */
#include "model/builder_call.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/operation_calls.hpp"
#include "model/reference_type_rules.hpp"

namespace graph::model {

namespace {

// Printable ASCII as is, every other byte as \xNN; at most `shown` bytes.
std::string escaped_name(std::string_view name) {
  // The limit counts source bytes, not output characters: forty unprintable bytes still give 160
  // characters.
  constexpr std::size_t shown = 40;
  std::string text = "\"";
  for (const char c : name.substr(0, shown)) {
    // Plain char may be signed. Without this conversion a byte such as 0xFF would be negative and
    // would print as more than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
      text += hex.data();
    }
  }
  // The dots stand outside the quotes, so a shortened name cannot be confused with one that ends
  // in dots. The byte count that follows is that of the full name.
  text += name.size() > shown ? "\"..." : "\"";
  return text + " (" + std::to_string(name.size()) + " bytes)";
}

}  // namespace

// Doubles are compared by their bits, so a NaN equals itself and 0.0 differs from -0.0. The
// integer 2 and the double 2.0 are unequal too. The index check must come first: std::get on the
// wrong alternative would throw, and here that would end the program.
bool operator==(const NumberArgument& left, const NumberArgument& right) noexcept {
  if (left.value.index() != right.value.index()) {
    return false;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&left.value)) {
    return *integer == std::get<std::int64_t>(right.value);
  }
  return std::bit_cast<std::uint64_t>(std::get<double>(left.value)) ==
         std::bit_cast<std::uint64_t>(std::get<double>(right.value));
}

std::string describe_number(const NumberArgument& number) {
  if (const auto* integer = std::get_if<std::int64_t>(&number.value)) {
    return std::to_string(*integer);
  }
  const double real = std::get<double>(number.value);
  std::array<char, 64> text{};
  if (std::isnan(real)) {
    std::snprintf(text.data(), text.size(), "NaN(0x%016llx)",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(real)));
    return text.data();
  }
  // to_chars writes the shortest text that reads back as the same double and adds no terminating
  // NUL, so the end has to come from written.ptr.
  const auto written = std::to_chars(text.data(), text.data() + text.size(), real);
  std::string shown(text.data(), written.ptr);
  // A double that reads as an integer is marked as one: 2.0, not 2.
  if (shown.find_first_of(".ein") == std::string::npos) {
    // A point or an exponent already marks a double, and the letters i and n catch inf. Thus 2
    // becomes 2.0 and -0 becomes -0.0, while 1e+30 stays as it is.
    shown += ".0";
  }
  return shown;
}

BuilderCall input_call(CallKind kind, std::string name, std::vector<std::uint32_t> extents,
                       ElementType type) {
  BuilderCall call;
  call.kind = kind;
  call.name = std::move(name);
  call.extents = std::move(extents);
  call.type = type;
  return call;
}

BuilderCall operation_call(CallKind kind, std::initializer_list<std::uint32_t> operands,
                           std::vector<std::uint32_t> extents) {
  BuilderCall call;
  call.kind = kind;
  call.extents = std::move(extents);
  std::size_t i = 0;
  for (const std::uint32_t operand : operands) {
    // Numbers become ids unchecked, so a test can name a value that does not exist. Too many
    // operands make at() throw instead of writing past the slots.
    call.operands.at(i++) = ValueId{operand};
  }
  return call;
}

std::string_view call_name(CallKind kind) noexcept {
  switch (kind) {
    case CallKind::HostInput: return "host_input";
    case CallKind::Parameter: return "parameter";
    case CallKind::ValueShape: return "value_shape";
    case CallKind::Output: return "output";
    case CallKind::Sequence: return "sequence";
    case CallKind::Repeat: return "repeat";
    default: break;
  }
  // The range check runs before the table is read, so a kind beyond the last one gives "unknown"
  // and not a read past the rows.
  return is_operation_call(kind) && static_cast<std::size_t>(kind) < call_kind_count
             ? operation_row(kind).name
             : "unknown";
}

// Counts only the fixed operand slots. Zero does not mean that a call reads no values: a sequence,
// a repeat and concat keep theirs in lists.
std::size_t operand_count(CallKind kind) noexcept {
  switch (kind) {
    case CallKind::HostInput:
    case CallKind::Parameter:
    case CallKind::Sequence:
    case CallKind::Repeat: return 0;
    case CallKind::Output:
    case CallKind::ValueShape: return 1;
    default: return operation_row(kind).operands;
  }
}

// The span points into the call, which must outlive it. For a sequence or a repeat it is empty, so
// callers have to read those lists themselves.
std::span<const ValueId> operands_of(const BuilderCall& call) noexcept {
  if (is_operation_call(call.kind) && operation_row(call.kind).operands == 0) {
    return call.values;  // concat's inputs
  }
  return std::span(call.operands).first(operand_count(call.kind));
}

bool adds_input(CallKind kind) noexcept {
  return kind == CallKind::HostInput || kind == CallKind::Parameter;
}

// Works by exclusion: repeat and the operations pass, and a newly added kind would count as a body
// call until it is named here.
bool body_call(CallKind kind) noexcept {
  return kind != CallKind::HostInput && kind != CallKind::Parameter &&
         kind != CallKind::ValueShape && kind != CallKind::Output && kind != CallKind::Sequence;
}

std::string describe_extents(std::span<const std::uint32_t> extents) {
  constexpr std::size_t shown = 16;
  std::string text = "[";
  for (std::size_t axis = 0; axis < extents.size() && axis < shown; ++axis) {
    text += (axis == 0 ? "" : ", ") + std::to_string(extents[axis]);
  }
  // A rank of 17 prints sixteen extents and then the rank, while a rank of 16 prints in full.
  if (extents.size() > shown) {
    text += ", ... (rank " + std::to_string(extents.size()) + ")";
  }
  return text + "]";
}

std::string describe_type(ElementType type) {
  return known_type(type) ? std::string(type_text(type))
                          : "ElementType(" + std::to_string(static_cast<unsigned>(type)) + ")";
}

std::string describe_ids(std::span<const ValueId> values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(values[i].number);
  }
  return text + "]";
}

std::string describe(const BuilderCall& call) {
  std::string text(call_name(call.kind));
  text += "(";
  if (adds_input(call.kind)) {
    return text + escaped_name(call.name) + ", " + describe_extents(call.extents) + ", " +
           describe_type(call.type) + ")";
  }
  if (call.kind == CallKind::Sequence) {
    return text + escaped_name(call.name) + ", " + describe_ids(call.values) + ")";
  }
  if (call.kind == CallKind::Repeat) {
    text += "{count: " + std::to_string(call.count) + ", carried: " + describe_ids(call.values) +
            ", invariant: " + describe_ids(call.invariant) + ", iterated: [";
    for (std::size_t i = 0; i < call.iterated.size(); ++i) {
      text += (i == 0 ? "" : ", ") + std::to_string(call.iterated[i].number);
    }
    text += "]}, body {";
    for (const BuilderCall& inner : call.body) {
      // Recursion prints repeats inside repeats to whatever depth the call holds.
      text += describe(inner) + "; ";
    }
    text += std::string(call.stop_at_refusal ? "stop at a refusal; " : "") + "yield " +
            describe_ids(call.yields) + "})";
    return text;
  }
  if (is_operation_call(call.kind)) {
    return text + operation_row(call.kind).arguments(call) + ")";
  }
  // value_shape and output.
  text += to_string(call.operands[0]);
  return text + ")";
}

}  // namespace graph::model

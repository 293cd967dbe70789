/*
 * Writes extents and relations as text and reads extents back. write_polynomial and write_atom
 * call each other down the expression, while Reader descends from sum through term and factor to
 * atom, which re-enters sum for function arguments. The reading methods share the position at_,
 * and each passes the first fault up with its byte offset. Writer and reader agree on which names
 * go bare through starts_name and continues_name.
 */
#include "graph/symbolic/extent_text.hpp"

#include <ostream>
#include <utility>

#include "graph/support/stream_text.hpp"
#include "graph/support/text_literal.hpp"
#include "graph/support/text_literal_reading.hpp"

namespace graph {

using symbolic::AtomKind;
using symbolic::Polynomial;

namespace {

bool starts_name(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// A digit or a dot may continue a name but not start one, so atom can tell a number from a name by
// its first character.
bool continues_name(char c) { return starts_name(c) || (c >= '0' && c <= '9') || c == '.'; }

bool plain_name(std::string_view name) {
  if (name.empty() || !starts_name(name.front())) {
    return false;
  }
  for (const char c : name) {
    if (!continues_name(c)) {
      return false;
    }
  }
  return true;
}

// Negates in unsigned arithmetic, because -2^63 has no signed 64-bit opposite; here it gives 2^63.
std::uint64_t magnitude(std::int64_t c) {
  return c < 0 ? 0 - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
}

void write_polynomial(std::ostream& out, const Polynomial& p);

void write_atom(std::ostream& out, const symbolic::Atom& atom) {
  switch (atom.kind) {
    case AtomKind::symbol: write_symbol_name(out, atom.name); return;
    case AtomKind::fdiv:
    case AtomKind::mod:
      out << (atom.kind == AtomKind::fdiv ? "fdiv(" : "mod(");
      write_polynomial(out, *atom.first);
      out << ", " << atom.divisor << ')';
      return;
    case AtomKind::min:
    case AtomKind::max:
      out << (atom.kind == AtomKind::min ? "min(" : "max(");
      write_polynomial(out, *atom.first);
      out << ", ";
      write_polynomial(out, *atom.second);
      out << ')';
      return;
  }
}

void write_polynomial(std::ostream& out, const Polynomial& p) {
  if (p.terms.empty()) {
    out << '0';
    return;
  }
  bool first = true;
  for (const symbolic::Term& term : p.terms) {
    // The first term's sign sits against it and later signs stand between spaces, so the terms
    // -1*x and -3 are written -x - 3.
    if (first) {
      out << (term.coefficient < 0 ? "-" : "");
    } else {
      out << (term.coefficient < 0 ? " - " : " + ");
    }
    first = false;
    const std::uint64_t size = magnitude(term.coefficient);
    if (term.factors.empty()) {
      out << size;
      continue;
    }
    // A coefficient of 1 or -1 is left out before factors. The number term was handled above, so a
    // lone 1 is still written.
    if (size != 1) {
      out << size << '*';
    }
    bool first_factor = true;
    for (const symbolic::Factor& factor : term.factors) {
      out << (first_factor ? "" : "*");
      first_factor = false;
      write_atom(out, *factor.atom);
      if (factor.power != 1) {
        out << '^' << factor.power;
      }
    }
  }
}

// The reader: recursive descent over the grammar, building through the
// table as it goes.
class Reader {
 public:
  Reader(std::string_view text, const SymbolTable& table) : text_(text), table_(table) {}

  std::expected<Extent, ExtentParseError> whole() {
    if (text_.size() > max_extent_text) {
      return fail(max_extent_text,
                  "an extent is at most " + std::to_string(max_extent_text) + " bytes");
    }
    auto e = sum();
    if (!e) {
      return e;
    }
    // sum stops at the first character it can't use, so leftover text such as the second ^ in
    // x^2^3 is caught here.
    skip_spaces();
    if (at_ != text_.size()) {
      return fail(at_, "expected + or - or the end of the extent");
    }
    return e;
  }

 private:
  using Read = std::expected<Extent, ExtentParseError>;

  static std::unexpected<ExtentParseError> fail(std::size_t offset, std::string message) {
    return std::unexpected(ExtentParseError{offset, std::move(message)});
  }

  void skip_spaces() {
    while (at_ < text_.size() && text_[at_] == ' ') {
      ++at_;
    }
  }

  // Spaces are consumed even when c isn't there, which leaves at_ on the unexpected character for
  // the caller's message.
  bool eat(char c) {
    skip_spaces();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // The table's answer, or its refusal as a fault at `offset`.
  static Read built(Result<Extent>&& e, std::size_t offset) {
    if (!e) {
      return fail(offset, "the extent is refused: " + to_string(e.error()));
    }
    return std::move(*e);
  }

  Read sum() {
    skip_spaces();
    const std::size_t start = at_;
    // One leading minus applies to the whole first term: -x*y is read as 0 - x*y.
    const bool negative = eat('-');
    Read total = term();
    if (!total) {
      return total;
    }
    if (negative) {
      total = built(table_.subtract(0, *total), start);
      if (!total) {
        return total;
      }
    }
    // Each operator is applied as soon as its right side is read, so a - b + c groups as (a - b) +
    // c.
    while (true) {
      skip_spaces();
      const std::size_t where = at_;
      const bool plus = eat('+');
      // The minus is tried only when no plus was eaten, so one sign is taken per turn and x + -1
      // fails in atom.
      if (!plus && !eat('-')) {
        return total;
      }
      Read next = term();
      if (!next) {
        return next;
      }
      total = built(plus ? table_.add(*total, *next) : table_.subtract(*total, *next), where);
      if (!total) {
        return total;
      }
    }
  }

  Read term() {
    Read product = factor();
    if (!product) {
      return product;
    }
    while (true) {
      skip_spaces();
      const std::size_t where = at_;
      if (!eat('*')) {
        return product;
      }
      Read next = factor();
      if (!next) {
        return next;
      }
      product = built(table_.multiply(*product, *next), where);
      if (!product) {
        return product;
      }
    }
  }

  std::expected<std::uint64_t, ExtentParseError> integer() {
    skip_spaces();
    const std::size_t start = at_;
    std::uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      // Tested before the next digit goes in. The largest value let through is 461168601842738790,
      // so the result is at most 4611686018427387909, below 2^63, and can't wrap.
      if (value > (std::uint64_t{1} << 62U) / 10) {
        return fail(start, "the number is too large");
      }
      value = value * 10 + digit;
      ++at_;
    }
    if (at_ == start) {
      return fail(start, "expected a number");
    }
    return value;
  }

  Read factor() {
    skip_spaces();
    const std::size_t start = at_;
    Read base = atom();
    if (!base) {
      return base;
    }
    skip_spaces();
    if (!eat('^')) {
      return base;
    }
    const std::size_t where = at_;
    const auto power = integer();
    if (!power) {
      return std::unexpected(power.error());
    }
    if (*power < 1 || *power > symbolic::max_term_degree) {
      return fail(where, "a power is from 1 to " + std::to_string(symbolic::max_term_degree));
    }
    // Multiplying up from 1 makes x^3 three calls to the table, and a refusal of any of them is
    // reported at the offset of the base. The limit on the power bounds the loop.
    Read product = Extent(1);
    for (std::uint64_t i = 0; i < *power; ++i) {
      product = built(table_.multiply(*product, *base), start);
      if (!product) {
        return product;
      }
    }
    return product;
  }

  Read atom() {
    skip_spaces();
    const std::size_t start = at_;
    if (at_ >= text_.size()) {
      return fail(at_, "expected a number, a symbol or a function");
    }
    const char c = text_[at_];
    if (c >= '0' && c <= '9') {
      const auto value = integer();
      if (!value) {
        return std::unexpected(value.error());
      }
      if (*value > std::numeric_limits<std::uint32_t>::max()) {
        // A larger number is a product of numbers of 32 bits.
        const auto high = static_cast<std::uint32_t>(*value >> 32U);
        const auto low = static_cast<std::uint32_t>(*value & 0xFFFFFFFFU);
        // 65536 is applied twice because 2^32 itself doesn't fit a 32-bit number. For 4294967301,
        // high is 1 and low is 5, giving 1*65536*65536 + 5.
        Result<Extent> scaled = table_.multiply(high, 65536);
        if (scaled) {
          scaled = table_.multiply(*scaled, 65536);
        }
        if (scaled) {
          scaled = table_.add(*scaled, low);
        }
        return built(std::move(scaled), start);
      }
      return Extent(static_cast<std::uint32_t>(*value));
    }
    if (c == '"') {
      auto name = read_quoted(text_, at_);
      if (!name) {
        return fail(name.error().offset, name.error().message);
      }
      return symbol(*name, start);
    }
    // No branch takes an opening parenthesis, so (x + 1)*2 fails here; a sum can be nested only as
    // a function argument.
    if (!starts_name(c)) {
      return fail(at_, "expected a number, a symbol or a function");
    }
    while (at_ < text_.size() && continues_name(text_[at_])) {
      ++at_;
    }
    const std::string_view name = text_.substr(start, at_ - start);
    // No space is skipped before the parenthesis. A symbol named min still reads as a symbol
    // unless the parenthesis follows it directly.
    if (at_ < text_.size() && text_[at_] == '(') {
      return function(name, start);
    }
    return symbol(name, start);
  }

  Read symbol(std::string_view name, std::size_t start) {
    // The table is only searched, not extended, so a symbol must be declared before text that uses
    // it is read.
    std::optional<Extent> found = table_.find(name);
    if (!found) {
      return fail(start, "unknown symbol " + symbol_text(name));
    }
    return std::move(*found);
  }

  Read function(std::string_view name, std::size_t start) {
    const bool divided = name == "fdiv" || name == "mod";
    if (!divided && name != "min" && name != "max") {
      return fail(start, "unknown function; an extent has fdiv, mod, min and max");
    }
    // The count goes up before the arguments are read, since they can come back here through sum,
    // and so it bounds the recursion. It is lowered only on success, as a fault ends the whole
    // read.
    if (++depth_ > max_extent_depth) {
      return fail(start, "functions nest at most " + std::to_string(max_extent_depth) + " deep");
    }
    ++at_;  // (
    Read first = sum();
    if (!first) {
      return first;
    }
    if (!eat(',')) {
      return fail(at_, "expected ,");
    }
    // Both branches replace this placeholder. A refusal by the table is kept in it until the
    // closing parenthesis is checked, so a missing one is reported instead.
    Read result;
    if (divided) {
      skip_spaces();
      const std::size_t where = at_;
      const auto k = integer();
      if (!k) {
        return std::unexpected(k.error());
      }
      // The divisor is a bare integer, not an expression, and this range makes the cast below
      // lossless.
      if (*k < 2 || *k > std::numeric_limits<std::uint32_t>::max()) {
        return fail(where, "a divisor is from 2 to 4294967295");
      }
      const auto divisor = static_cast<std::uint32_t>(*k);
      result =
          built(name == "fdiv" ? table_.fdiv(*first, divisor) : table_.mod(*first, divisor), start);
    } else {
      Read second = sum();
      if (!second) {
        return second;
      }
      result =
          built(name == "min" ? table_.min(*first, *second) : table_.max(*first, *second), start);
    }
    if (!eat(')')) {
      return fail(at_, "expected )");
    }
    --depth_;
    return result;
  }

  std::string_view text_;
  const SymbolTable& table_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
};

}  // namespace

void write_symbol_name(std::ostream& out, std::string_view name) {
  // Quotes keep a name such as 2x, or one with a space, in one piece, where the bare text would be
  // read as a number or cut short.
  if (plain_name(name)) {
    out << name;
  } else {
    write_quoted(out, name);
  }
}

std::string symbol_text(std::string_view name) {
  return detail::written_text([name] {
    std::ostringstream out = detail::text_stream();
    write_symbol_name(out, name);
    return std::move(out).str();
  });
}

std::ostream& operator<<(std::ostream& out, const Extent& extent) {
  if (extent.is_number()) {
    return out << *extent.number();
  }
  write_polynomial(out, *extent.expression());
  return out;
}

std::string to_string(const Extent& extent) { return detail::stream_text(extent); }

std::ostream& operator<<(std::ostream& out, const Relation& relation) {
  switch (relation.kind) {
    case Relation::Kind::equal: return out << relation.left << " == " << relation.right;
    case Relation::Kind::less_equal: return out << relation.left << " <= " << relation.right;
    case Relation::Kind::divides: return out << relation.left << " divides " << relation.right;
  }
  // Reached only when kind holds none of the values handled above.
  return out;
}

std::string to_string(const Relation& relation) { return detail::stream_text(relation); }

std::ostream& operator<<(std::ostream& out, Decision decision) {
  switch (decision) {
    case Decision::proven: return out << "proven";
    case Decision::disproven: return out << "disproven";
    case Decision::undecided: return out << "undecided";
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const ExtentParseError& error) {
  return out << error.offset << ": " << error.message;
}

std::expected<Extent, ExtentParseError> parse_extent(std::string_view text,
                                                     const SymbolTable& table) {
  // Each call gets its own Reader, so position and depth start at 0.
  return Reader(text, table).whole();
}

}  // namespace graph

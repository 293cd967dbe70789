#include "graph/vocabulary/pending_refusal.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace {

// "dimensions L and R cannot be broadcast", allocated once and written in
// place in a single pass: the numbers go straight into it, where joining
// temporaries allocates several times. Out of line, so that a fixed
// message, copied where it is built, does not pay for the registers that
// this one takes.
[[gnu::noinline]] std::string cannot_broadcast_message(std::uint32_t left, std::uint32_t right) {
  constexpr std::string_view before = "dimensions ";
  constexpr std::string_view between = " and ";
  constexpr std::string_view after = " cannot be broadcast";
  constexpr std::size_t most_digits = 10;  // 4294967295
  constexpr std::size_t longest =
      before.size() + most_digits + between.size() + most_digits + after.size();
  std::string message;
  message.resize_and_overwrite(longest, [&](char* const start, std::size_t) {
    char* out = std::copy(before.begin(), before.end(), start);
    out = std::to_chars(out, out + most_digits, left).ptr;
    out = std::copy(between.begin(), between.end(), out);
    out = std::to_chars(out, out + most_digits, right).ptr;
    out = std::copy(after.begin(), after.end(), out);
    return static_cast<std::size_t>(out - start);
  });
  return message;
}

}  // namespace

// message() and built() share it, inlined into each, so that built()
// makes no call of its own for a fixed message.
[[gnu::always_inline]] inline std::string PendingRefusal::written_message() const {
  switch (form_) {
    case Form::Fixed: return std::string(text_, first_);
    case Form::CannotBroadcast: return cannot_broadcast_message(first_, second_);
    case Form::None: break;
  }
  throw InvariantFailure("PendingRefusal::message: no refusal to build");
}

std::string PendingRefusal::message() const { return written_message(); }

template <class T>
Result<T> PendingRefusal::built() const {
  return Result<T>(std::unexpect, GraphError::InvalidShape{written_message()});
}

template Result<void> PendingRefusal::built<void>() const;
template Result<ValueId> PendingRefusal::built<ValueId>() const;

}  // namespace graph

#pragma once

// PendingRefusal: a shape rule's refusal told, not yet built.
//
// A rule that the front doors run inline says why it refuses as a small
// value, a fixed message or the two extents that cannot be broadcast,
// instead of a Result<void> that holds the built error. The door then
// builds the error once, out of line, straight into the Result it returns:
// the message is written once and not moved on through the rule's
// Result<void>, its GraphError and the door's Result, each of which would
// visit the error's variant to move it and again to destroy what is left.
// A refused append then costs the checks that an accepted one makes, a call
// and its message.
//
//   if (const PendingRefusal refusal = op::view_refusal(shapes, count); refusal) {
//     return refusal.built<ValueId>();  // InvalidShape("view must preserve element count")
//   }
//
// The rules that return one keep their Result<void> form beside it, built
// from it (refusal.result()), so that the checks and their order are
// written once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "graph/vocabulary/graph_error.hpp"

namespace graph {

class PendingRefusal {
 public:
  // No refusal: the rule passed.
  constexpr PendingRefusal() noexcept = default;

  // InvalidShape(message), for a fixed message: a string literal, which
  // outlives the refusal that points at it.
  template <std::size_t Length>
  [[nodiscard]] static constexpr PendingRefusal fixed(const char (&message)[Length]) noexcept {
    return PendingRefusal(Form::Fixed, message, static_cast<std::uint32_t>(Length - 1), 0);
  }

  // InvalidShape("dimensions L and R cannot be broadcast").
  [[nodiscard]] static constexpr PendingRefusal cannot_broadcast(std::uint32_t left,
                                                                 std::uint32_t right) noexcept {
    return PendingRefusal(Form::CannotBroadcast, nullptr, left, right);
  }

  // True when the rule refused.
  [[nodiscard]] explicit constexpr operator bool() const noexcept { return form_ != Form::None; }

  // The refusal built as the Result that its caller returns, for T void
  // (a rule's) or ValueId (a front door's). Out of line, so that the
  // accepted path keeps only the call; not marked cold, which would build
  // it for size and keep the string's move a call of its own. Requires a
  // refusal.
  template <class T>
  [[nodiscard]] Result<T> built() const;

  // The rule's Result<void> form: nothing when the rule passed, else the
  // refusal built.
  [[nodiscard]] Result<void> result() const {
    if (*this) {
      return built<void>();
    }
    return {};
  }

  // The message alone, as built() writes it. Requires a refusal.
  [[nodiscard]] std::string message() const;

 private:
  enum class Form : std::uint8_t { None, Fixed, CannotBroadcast };

  // The message, for message() and built(), inlined into each: defined
  // beside them (pending_refusal.cpp), their only callers.
  [[nodiscard]] inline std::string written_message() const;

  constexpr PendingRefusal(Form form, const char* text, std::uint32_t first,
                           std::uint32_t second) noexcept
      : text_(text), first_(first), second_(second), form_(form) {}

  const char* text_ = nullptr;  // Fixed: the message
  std::uint32_t first_ = 0;     // Fixed: its length; CannotBroadcast: the left extent
  std::uint32_t second_ = 0;    // CannotBroadcast: the right extent
  Form form_ = Form::None;
};

}  // namespace graph

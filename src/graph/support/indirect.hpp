#pragma once

// Indirect<T>: a T kept on the heap with value semantics (copying copies the
// T, comparing compares the T's).
//
// It lets a large, rarely used alternative sit in a variant without making
// every instance of the variant as large as it. T may be incomplete wherever
// an Indirect is copied, compared or destroyed: the box is built from a T
// (where T is complete) and keeps a table of the three operations made
// there. So a type can hold an Indirect of a type declared later, which is
// how an operation's kind holds a repeat whose body holds operations.
//
//   struct Node;
//   struct Holder { graph::Indirect<Node> child; };   // Node still incomplete
//
// A moved-from Indirect holds no T: `get()` is null, copies of it hold none
// either, and two empty boxes compare equal (an empty box never equals a
// full one).

#include <memory>
#include <utility>

namespace graph {

template <class T>
class Indirect {
 public:
  explicit Indirect(T value)
      : value_(std::make_unique<T>(std::move(value)).release()), table_(&table_for<T>) {}
  Indirect(const Indirect& other) : value_(other.copy_value()), table_(other.table_) {}
  Indirect(Indirect&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), table_(other.table_) {}
  // Copies first, so that a copy that throws leaves this box as it was.
  Indirect& operator=(const Indirect& other) {
    if (this != &other) {
      T* const copied = other.copy_value();
      reset(copied);
      table_ = other.table_;
    }
    return *this;
  }
  Indirect& operator=(Indirect&& other) noexcept {
    if (this != &other) {
      reset(std::exchange(other.value_, nullptr));
      table_ = other.table_;
    }
    return *this;
  }
  ~Indirect() { reset(nullptr); }

  // The T held; only for a box that holds one.
  [[nodiscard]] const T& operator*() const noexcept { return *value_; }
  [[nodiscard]] T& operator*() noexcept { return *value_; }
  [[nodiscard]] const T* operator->() const noexcept { return value_; }
  [[nodiscard]] T* operator->() noexcept { return value_; }
  // The T held, or null for a moved-from box.
  [[nodiscard]] const T* get() const noexcept { return value_; }

  friend bool operator==(const Indirect& left, const Indirect& right) {
    if (left.value_ == nullptr || right.value_ == nullptr) {
      return left.value_ == right.value_;
    }
    return left.table_->equal(*left.value_, *right.value_);
  }

 private:
  // What a box does with its T, made where T is complete.
  struct Table {
    void (*destroy)(T*) noexcept;
    T* (*copy)(const T&);
    bool (*equal)(const T&, const T&);
  };
  template <class U>
  static constexpr Table table_for{
      [](U* value) noexcept { std::default_delete<U>{}(value); },
      [](const U& value) { return std::make_unique<U>(value).release(); },
      [](const U& left, const U& right) { return static_cast<bool>(left == right); }};

  [[nodiscard]] T* copy_value() const {
    return value_ == nullptr ? nullptr : table_->copy(*value_);
  }

  // Destroys the T held, if any, and holds `value` instead.
  void reset(T* value) noexcept {
    if (value_ != nullptr) {
      table_->destroy(value_);
    }
    value_ = value;
  }

  // The box owns value_ (null when moved from), which table_ destroys. The
  // two are kept as plain pointers rather than a std::unique_ptr with a
  // deleter: every includer of op_kind.hpp instantiates this class for each
  // boxed payload, and a unique_ptr costs each of them its instantiation.
  T* value_;
  const Table* table_;
};

}  // namespace graph

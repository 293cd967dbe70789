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
      : value_(std::make_unique<T>(std::move(value)).release(), Deleter{&table_for<T>}) {}
  Indirect(const Indirect& other) : value_(other.copy_value()) {}
  Indirect(Indirect&&) noexcept = default;
  Indirect& operator=(const Indirect& other) {
    if (this != &other) {
      value_ = other.copy_value();
    }
    return *this;
  }
  Indirect& operator=(Indirect&&) noexcept = default;
  ~Indirect() = default;

  // The T held; only for a box that holds one.
  [[nodiscard]] const T& operator*() const noexcept { return *value_; }
  [[nodiscard]] T& operator*() noexcept { return *value_; }
  [[nodiscard]] const T* operator->() const noexcept { return value_.get(); }
  [[nodiscard]] T* operator->() noexcept { return value_.get(); }
  // The T held, or null for a moved-from box.
  [[nodiscard]] const T* get() const noexcept { return value_.get(); }

  friend bool operator==(const Indirect& left, const Indirect& right) {
    if (left.value_ == nullptr || right.value_ == nullptr) {
      return left.value_ == right.value_;
    }
    return left.value_.get_deleter().table->equal(*left.value_, *right.value_);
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

  struct Deleter {
    const Table* table = nullptr;
    void operator()(T* value) const noexcept { table->destroy(value); }
  };
  using Owner = std::unique_ptr<T, Deleter>;

  [[nodiscard]] Owner copy_value() const {
    const Deleter deleter = value_.get_deleter();
    return value_ == nullptr ? Owner(nullptr, deleter)
                             : Owner(deleter.table->copy(*value_), deleter);
  }

  Owner value_;
};

}  // namespace graph

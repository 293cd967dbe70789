#pragma once

// Indirect<T>: a T kept on the heap with value semantics (copying copies the
// T, comparing compares the T's).
//
// It lets a large, rarely used alternative sit in a variant without making
// every instance of the variant as large as it. Holding a T is always true:
// a moved-from Indirect is the only state without one, and may only be
// assigned to or destroyed.

#include <memory>
#include <utility>

namespace graph {

template <class T>
class Indirect {
 public:
  explicit Indirect(T value) : value_(std::make_unique<T>(std::move(value))) {}
  Indirect(const Indirect& other) : value_(std::make_unique<T>(*other.value_)) {}
  Indirect(Indirect&&) noexcept = default;
  Indirect& operator=(const Indirect& other) {
    if (this != &other) {
      value_ = std::make_unique<T>(*other.value_);
    }
    return *this;
  }
  Indirect& operator=(Indirect&&) noexcept = default;
  ~Indirect() = default;

  [[nodiscard]] const T& operator*() const noexcept { return *value_; }
  [[nodiscard]] T& operator*() noexcept { return *value_; }
  [[nodiscard]] const T* operator->() const noexcept { return value_.get(); }
  [[nodiscard]] T* operator->() noexcept { return value_.get(); }

  friend bool operator==(const Indirect& left, const Indirect& right) {
    return *left.value_ == *right.value_;
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace graph

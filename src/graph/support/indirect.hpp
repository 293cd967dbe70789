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
// full one). The box is two pointers kept aligned to 4 bytes, so that a
// record holding one needs no 8-byte alignment.

#include <cstring>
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
      : value_(std::exchange(other.value_, Packed<T>{})), table_(other.table_) {}
  Indirect& operator=(const Indirect& other) {
    if (this != &other) {
      Indirect copy(other);
      swap(copy);
    }
    return *this;
  }
  Indirect& operator=(Indirect&& other) noexcept {
    if (this != &other) {
      Indirect taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~Indirect() {
    if (T* const held = value_.get(); held != nullptr) {
      table_.get()->destroy(held);
    }
  }

  // The T held; only for a box that holds one.
  [[nodiscard]] const T& operator*() const noexcept { return *value_.get(); }
  [[nodiscard]] T& operator*() noexcept { return *value_.get(); }
  [[nodiscard]] const T* operator->() const noexcept { return value_.get(); }
  [[nodiscard]] T* operator->() noexcept { return value_.get(); }
  // The T held, or null for a moved-from box.
  [[nodiscard]] const T* get() const noexcept { return value_.get(); }

  friend bool operator==(const Indirect& left, const Indirect& right) {
    const T* const held = left.get();
    const T* const other = right.get();
    if (held == nullptr || other == nullptr) {
      return held == other;
    }
    return left.table_.get()->equal(*held, *other);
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

  // A pointer kept as its bytes, aligned to 4 only: a box then asks no
  // more alignment of the record that holds it than a list of value ids
  // does, so that an operation record packs to 4 bytes.
  template <class Target>
  class Packed {
   public:
    Packed() noexcept : Packed(nullptr) {}
    explicit Packed(Target* pointer) noexcept { std::memcpy(bytes_, &pointer, sizeof pointer); }
    [[nodiscard]] Target* get() const noexcept {
      Target* pointer = nullptr;
      std::memcpy(&pointer, bytes_, sizeof pointer);
      return pointer;
    }

   private:
    alignas(4) unsigned char bytes_[sizeof(Target*)];
  };

  [[nodiscard]] Packed<T> copy_value() const {
    const T* const held = get();
    return Packed<T>(held == nullptr ? nullptr : table_.get()->copy(*held));
  }
  void swap(Indirect& other) noexcept {
    std::swap(value_, other.value_);
    std::swap(table_, other.table_);
  }

  Packed<T> value_;
  // The table of the T the box was made with; a moved-from box keeps it.
  Packed<const Table> table_;
};

}  // namespace graph

#pragma once

// Reading a graph back: which operation made a value, and which operations
// read it.
//
// A code generator walks a finished graph value by value, so both answers
// must be cheap for every value of a graph of millions of operations:
//
//   producer   a search over the operations, which a builder appends in the
//              order of their result numbers, starting from the value's
//              share of them and galloping to the answer: O(log n), a few
//              steps when most operations have one result; nothing stored.
//   users      a use index (UseLists): for each value, a linked list of the
//              operations that read it, in append order. Building it is one
//              pass over the operations' inputs, O(n) time and 12 bytes per
//              value plus 8 per use; a graph builds it on the first call and
//              extends it by the operations appended since on later calls,
//              so interleaving appends and reads stays linear. A lookup is
//              O(1), walking the list O(users).
//
// Measured with bench/read_back.cpp on a chain of 10^6 operations (thread
// CPU time, 2-core VM): building the index takes about 76 ms; then
// producer() costs about 7 ns per value and users() with its walk about
// 10 ns. Appending costs nothing extra: the index is not kept by the
// append, only brought up to date by the next users() call.
//
// ComputeGraph and RegionBuilder offer both (FrontDoors::producer, ::users).
// For the body of a repeat that is already built, which is a plain Region
// record, build a UseIndex over its operations:
//
//   const graph::Repeat& loop = *op.kind.get_if<graph::Repeat>();
//   graph::UseIndex body(loop.body.operations);
//   body.producer(loop.body.yields[0]);   // the operation that made the yield
//   for (const graph::Operation& reader : body.users(graph::ValueId{0})) {}

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <span>
#include <vector>

#include "graph/records/operation.hpp"
#include "graph/vocabulary/ids.hpp"

namespace graph {

namespace detail {

class UseLists;

// One use of a value: the position of the operation that reads it, and the
// next use of the same value (none: UINT32_MAX).
struct Use {
  std::uint32_t operation = 0;
  std::uint32_t next = UINT32_MAX;
};

}  // namespace detail

// The operations that read one value, in append order, each listed once
// even if it names the value twice. A forward range of const Operation&,
// valid until the graph or index it came from next changes.
class UserRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Operation;
    using difference_type = std::ptrdiff_t;
    using pointer = const Operation*;
    using reference = const Operation&;

    Iterator() = default;
    reference operator*() const noexcept { return operations_[uses_[at_].operation]; }
    const Operation* operator->() const noexcept { return &**this; }
    Iterator& operator++() noexcept {
      at_ = uses_[at_].next;
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& left, const Iterator& right) noexcept {
      return left.at_ == right.at_;
    }

   private:
    friend class UserRange;
    Iterator(const detail::Use* uses, const Operation* operations, std::uint32_t at) noexcept
        : uses_(uses), operations_(operations), at_(at) {}

    const detail::Use* uses_ = nullptr;
    const Operation* operations_ = nullptr;
    std::uint32_t at_ = UINT32_MAX;
  };

  UserRange() = default;

  [[nodiscard]] Iterator begin() const noexcept { return {uses_, operations_, first_}; }
  [[nodiscard]] Iterator end() const noexcept { return {}; }
  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }

 private:
  friend class detail::UseLists;
  UserRange(const detail::Use* uses, const Operation* operations, std::uint32_t first,
            std::uint32_t count) noexcept
      : uses_(uses), operations_(operations), first_(first), count_(count) {}

  const detail::Use* uses_ = nullptr;
  const Operation* operations_ = nullptr;
  std::uint32_t first_ = UINT32_MAX;
  std::uint32_t count_ = 0;
};

namespace detail {

// The operation among `operations` (in a builder's append order, making
// values numbered from `first_value`, `value_count` of them in all) whose
// results hold `value`, or null. O(log n), and a few steps for a graph whose
// operations mostly have one result each.
[[nodiscard]] const Operation* find_producer(std::span<const Operation> operations, ValueId value,
                                             std::uint32_t first_value,
                                             std::size_t value_count) noexcept;

// For every value of a fragment, the operations that read it, as linked
// lists through one array of uses. Operations are indexed in order, and only
// ever added: extend() indexes the ones appended since the last call.
class UseLists {
 public:
  // Lists for values numbered from `first_value`.
  explicit UseLists(std::uint32_t first_value = 0) noexcept : first_value_(first_value) {}

  // Indexes operations[indexed()..]; `operations` must begin with the ones
  // indexed before, and every input must be below first_value +
  // `value_count`. Strong guarantee: on std::bad_alloc nothing changes.
  void extend(std::span<const Operation> operations, std::size_t value_count);

  [[nodiscard]] std::size_t indexed() const noexcept { return indexed_; }

  // The readers of `value` among `operations` (the same list extend saw).
  [[nodiscard]] UserRange users(std::span<const Operation> operations,
                                ValueId value) const noexcept;

 private:
  struct Value {
    std::uint32_t first = UINT32_MAX;
    std::uint32_t last = UINT32_MAX;
    std::uint32_t count = 0;
  };

  std::uint32_t first_value_;
  std::size_t indexed_ = 0;
  std::vector<Value> values_;
  std::vector<Use> uses_;
};

// A builder's UseLists, built on the first users() call and brought up to
// date by later ones. Safe for concurrent const reads of a builder that no
// one changes meanwhile: the first reader to find the index behind extends it
// under a lock, and readers that find it current take no lock. A copy or a
// move starts empty (and a moved-from one is emptied), so it never describes
// another builder's operations, and any two compare equal: it is a cache,
// not part of the builder's value.
class UseCache {
 public:
  UseCache() = default;
  UseCache(const UseCache& /*other*/) noexcept {}
  UseCache(UseCache&& other) noexcept { other.reset(); }
  UseCache& operator=(const UseCache& other) noexcept {
    if (this != &other) {
      reset();
    }
    return *this;
  }
  UseCache& operator=(UseCache&& other) noexcept {
    if (this != &other) {
      reset();
      other.reset();
    }
    return *this;
  }
  ~UseCache() = default;

  // The readers of `value` among `operations`, the builder's whole list,
  // whose values are numbered from `first_value` and number `value_count`.
  [[nodiscard]] UserRange users(std::span<const Operation> operations, std::uint32_t first_value,
                                std::size_t value_count, ValueId value) const;

  friend bool operator==(const UseCache& /*left*/, const UseCache& /*right*/) noexcept {
    return true;
  }

 private:
  void reset() noexcept;

  mutable std::mutex mutex_;
  mutable std::atomic<std::size_t> indexed_{0};
  mutable UseLists lists_;
};

}  // namespace detail

// producer and users over a list of operations that a builder made, such as
// a repeat's body (Region::operations), which keeps no index of its own.
// Built in one pass, O(n); holds a view of `operations`, which must outlive
// it and not change.
class UseIndex {
 public:
  explicit UseIndex(std::span<const Operation> operations);

  // The operation that made `value`, or null for an argument or input of
  // the fragment and for a value it does not hold. O(log n).
  [[nodiscard]] const Operation* producer(ValueId value) const noexcept {
    return detail::find_producer(operations_, value, 0, value_count_);
  }

  // The operations that read `value`, in append order; empty for a value
  // nothing reads or the fragment does not hold. O(1), then O(users).
  [[nodiscard]] UserRange users(ValueId value) const noexcept {
    return lists_.users(operations_, value);
  }

 private:
  std::span<const Operation> operations_;
  std::size_t value_count_;
  detail::UseLists lists_;
};

}  // namespace graph

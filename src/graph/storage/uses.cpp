#include "graph/storage/uses.hpp"

#include <algorithm>
#include <limits>

#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace detail {

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

}  // namespace

const Operation* find_producer(std::span<const Operation> operations, ValueId value,
                               std::uint32_t first_value, std::size_t value_count) noexcept {
  // A builder numbers each operation's results after every earlier value,
  // so the first results rise along the list: the producer is the last
  // operation whose first result is at most `value`. An operation without
  // results (no builder makes one) is stepped over.
  const auto at_most = [value](const Operation& operation) {
    return operation.results.empty() || operation.results.front() <= value;
  };
  const std::size_t size = operations.size();
  if (size == 0 || value_count == 0) {
    return nullptr;
  }
  // Most values are the one result of an operation, so the producer sits
  // close to the value's share of the operations. Gallop from there to
  // bracket the boundary, then bisect the bracket: a few steps when the
  // guess is good, O(log n) when it is not.
  const std::uint64_t offset = value.number - first_value;
  std::size_t low = 0;      // operations[..low) are at most `value`
  std::size_t high = size;  // operations[high..) are not
  const auto guess =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset * size / value_count, size - 1));
  if (at_most(operations[guess])) {
    low = guess + 1;
    for (std::size_t step = 1; low < high; step *= 2) {
      const std::size_t probe = std::min(size, guess + step);
      if (probe == size || !at_most(operations[probe])) {
        high = probe;
        break;
      }
      low = probe + 1;
    }
  } else {
    high = guess;
    for (std::size_t step = 1; low < high; step *= 2) {
      if (step > guess) {
        break;
      }
      const std::size_t probe = guess - step;
      if (at_most(operations[probe])) {
        low = probe + 1;
        break;
      }
      high = probe;
    }
  }
  const auto after =
      std::partition_point(operations.begin() + static_cast<std::ptrdiff_t>(low),
                           operations.begin() + static_cast<std::ptrdiff_t>(high), at_most);
  if (after == operations.begin()) {
    return nullptr;
  }
  const Operation& candidate = *(after - 1);
  return std::ranges::find(candidate.results, value) != candidate.results.end() ? &candidate
                                                                                : nullptr;
}

void UseLists::extend(std::span<const Operation> operations, std::size_t value_count) {
  if (operations.size() < indexed_) {
    throw InvariantFailure("operations are only appended");
  }
  if (operations.size() > none) {
    throw InvariantFailure("operation positions fit 32 bits");
  }
  const std::span<const Operation> fresh = operations.subspan(indexed_);
  std::size_t input_count = 0;
  for (const Operation& operation : fresh) {
    input_count += operation.inputs.size();
  }
  // Both allocations come first; new value entries are empty lists, so a
  // failure after the first leaves the index describing the same uses.
  if (values_.size() < value_count) {
    values_.resize(value_count);
  }
  uses_.reserve(uses_.size() + input_count);

  auto position = static_cast<std::uint32_t>(indexed_);
  for (const Operation& operation : fresh) {
    for (const ValueId input : operation.inputs) {
      const std::uint32_t index = input.number - first_value_;
      if (index >= values_.size()) {
        throw InvariantFailure("operation inputs are values of their fragment");
      }
      Value& entry = values_[index];
      if (entry.last != none && uses_[entry.last].operation == position) {
        continue;  // named twice by one operation: listed once
      }
      const auto use = static_cast<std::uint32_t>(uses_.size());
      uses_.push_back(Use{position, none});
      if (entry.last == none) {
        entry.first = use;
      } else {
        uses_[entry.last].next = use;
      }
      entry.last = use;
      ++entry.count;
    }
    ++position;
  }
  indexed_ = operations.size();
}

UserRange UseLists::users(std::span<const Operation> operations, ValueId value) const noexcept {
  const std::uint32_t index = value.number - first_value_;
  if (index >= values_.size() || values_[index].count == 0) {
    return {};
  }
  return {uses_.data(), operations.data(), values_[index].first, values_[index].count};
}

UserRange UseCache::users(std::span<const Operation> operations, std::uint32_t first_value,
                          std::size_t value_count, ValueId value) const {
  if (operations.empty()) {
    return {};
  }
  if (indexed_.load(std::memory_order_acquire) != operations.size()) {
    const std::scoped_lock lock(mutex_);
    if (lists_.indexed() == 0) {
      lists_ = UseLists(first_value);
    }
    lists_.extend(operations, value_count);
    indexed_.store(lists_.indexed(), std::memory_order_release);
  }
  return lists_.users(operations, value);
}

void UseCache::reset() noexcept {
  lists_ = UseLists();
  indexed_.store(0, std::memory_order_relaxed);
}

}  // namespace detail

namespace {

// One past the largest value number that `operations` name, so that a
// hand-made list indexes without reading outside its value entries.
std::size_t value_bound(std::span<const Operation> operations) {
  std::size_t bound = 0;
  for (const Operation& operation : operations) {
    for (const ValueId input : operation.inputs) {
      bound = std::max<std::size_t>(bound, std::size_t{input.number} + 1);
    }
    for (const ValueId result : operation.results) {
      bound = std::max<std::size_t>(bound, std::size_t{result.number} + 1);
    }
  }
  return bound;
}

}  // namespace

UseIndex::UseIndex(std::span<const Operation> operations)
    : operations_(operations), value_count_(value_bound(operations)) {
  lists_.extend(operations, value_count_);
}

}  // namespace graph

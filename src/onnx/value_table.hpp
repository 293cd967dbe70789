#pragma once

// The importer's table of ONNX values by name: open addressing over a
// power-of-two array of slots, each keeping its name's hash, so that a name
// is hashed once per lookup or insertion and a probe compares hashes before
// names. The values live apart, in chunks that never move: a handler keeps
// pointers to its operands while it defines its results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>  // IWYU pragma: keep (std::pmr::vector)

namespace graph::onnx::detail {

template <class V>
class ValueTable {
 public:
  // A table whose values come from `values` and slots from `slots`.
  ValueTable(std::pmr::memory_resource* values, std::pmr::memory_resource* slots)
      : slots_(slots), chunks_(values) {}

  // Makes room for `count` values without growing the slots.
  void reserve(std::size_t count) {
    std::size_t wanted = 16;
    while (wanted < 2 * count) {
      wanted *= 2;
    }
    if (wanted > slots_.size()) {
      rehash(wanted);
    }
  }

  // The hash of `name` that the table keys it by.
  [[nodiscard]] static std::uint64_t hash_of(std::string_view name) noexcept {
    return std::hash<std::string_view>{}(name);
  }

  // Asks the processor to fetch the slot where a name of `hash` goes, so
  // that an insertion soon after does not wait for memory.
  void prefetch(std::uint64_t hash) const noexcept {
    if (!slots_.empty()) {
      __builtin_prefetch(&slots_[hash & mask()], 1);
    }
  }

  // The value named `name`, or null.
  [[nodiscard]] V* find(std::string_view name) noexcept {
    if (slots_.empty()) {
      return nullptr;
    }
    const std::uint64_t hash = hash_of(name);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.entry == 0) {
        return nullptr;
      }
      Entry& entry = at_position(slot.entry - 1);
      if (slot.tag == tag_of(hash) && entry.name == name) {
        return &entry.value;
      }
    }
  }
  [[nodiscard]] bool contains(std::string_view name) noexcept { return find(name) != nullptr; }

  // Adds `value` named `name` unless a value has that name: the entry
  // named `name`, and whether it is the one added. `name` must outlive
  // the table.
  std::pair<V*, bool> try_emplace(std::string_view name, V value) {
    return try_emplace(name, hash_of(name), std::move(value));
  }
  // The same, `hash` being hash_of(name).
  std::pair<V*, bool> try_emplace(std::string_view name, std::uint64_t hash, V value) {
    if (2 * (count_ + 1) > slots_.size()) {
      rehash(slots_.empty() ? 16 : 2 * slots_.size());
    }
    std::size_t at = hash & mask();
    for (;; at = (at + 1) & mask()) {
      const Slot slot = slots_[at];
      if (slot.entry == 0) {
        break;
      }
      Entry& entry = at_position(slot.entry - 1);
      if (slot.tag == tag_of(hash) && entry.name == name) {
        return {&entry.value, false};
      }
    }
    if (count_ % chunk == 0) {
      chunks_.emplace_back().reserve(chunk);
    }
    Entry& added = chunks_.back().emplace_back(Entry{name, std::move(value)});
    ++count_;
    slots_[at] = Slot{tag_of(hash), static_cast<std::uint32_t>(count_)};
    return {&added.value, true};
  }

  [[nodiscard]] std::size_t size() const noexcept { return count_; }

 private:
  struct Entry {
    std::string_view name;
    V value;
  };
  // Entries per chunk: a chunk is reserved once and never grows.
  static constexpr std::size_t chunk = 1024;

  [[nodiscard]] Entry& at_position(std::size_t position) noexcept {
    return chunks_[position / chunk][position % chunk];
  }
  // 8 bytes: the slots of a model's values stay in cache.
  struct Slot {
    std::uint32_t tag = 0;    // the high half of the name's hash
    std::uint32_t entry = 0;  // the entry's position plus one; 0: empty
  };

  static std::uint32_t tag_of(std::uint64_t hash) noexcept {
    return static_cast<std::uint32_t>(hash >> 32);
  }
  [[nodiscard]] std::size_t mask() const noexcept { return slots_.size() - 1; }

  // Spreads the entries over `count` slots (a power of two).
  void rehash(std::size_t count) {
    std::pmr::vector<Slot> slots(count, slots_.get_allocator());
    for (std::size_t i = 0; i < count_; ++i) {
      const std::uint64_t hash = hash_of(at_position(i).name);
      std::size_t at = hash & (count - 1);
      while (slots[at].entry != 0) {
        at = (at + 1) & (count - 1);
      }
      slots[at] = Slot{tag_of(hash), static_cast<std::uint32_t>(i + 1)};
    }
    slots_ = std::move(slots);
  }

  std::pmr::vector<Slot> slots_;
  std::pmr::vector<std::pmr::vector<Entry>> chunks_;
  std::size_t count_ = 0;
};

}  // namespace graph::onnx::detail

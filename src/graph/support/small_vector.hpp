#pragma once

// SmallVector: a contiguous, growable list that keeps up to N elements inside
// the object and moves to the heap only beyond that.
//
// The graph stores one shape per value and a few short lists per operation.
// Almost all of them are small (a rank up to 6, one to three inputs, one
// result), so keeping them inline means that appending an operation allocates
// nothing. Longer lists still work: they live on the heap.
//
// The heap pointer is kept as bytes inside the inline storage rather than in
// a union member, so the object is aligned only as T is, and with inline
// slots the object holds no capacity: the top bit of the size says whether
// the elements are on the heap, and a heap block keeps its capacity in a
// slot of its own before the elements. The object is then 4 bytes plus its
// inline slots: a rank-6 shape is 28 bytes, a list of three inputs 16.
//
// Example:
//
//   graph::SmallVector<std::uint32_t, 6> dims{2, 3, 4};
//   dims.push_back(5);                     // still inline, no allocation
//   std::span<const std::uint32_t> s = dims;   // contiguous, so spans take it
//
// Sizes are 31-bit with inline slots (at most 2147483647 elements) and
// 32-bit without (4294967295); asking for more throws std::length_error, as
// std::vector does past its max_size().
//
// With N = 0 nothing is kept inline: the list is a plain growable array,
// with its capacity beside the size, whose unchecked_emplace_back lets a
// caller that has already made room append without a second capacity
// check, which std::vector cannot do.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace graph {

// Whether a T can move to other storage as its bytes: copied with memcpy,
// the old bytes then forgotten without the destructor running. True for
// trivially copyable types; a type that holds only such members and owning
// pointers to storage of its own (never a pointer into itself, as a
// short-string buffer is) declares itself so by specialising this. A list
// of such elements grows by one memcpy instead of a move and a destruction
// per element.
template <class T>
inline constexpr bool relocatable_as_bytes = std::is_trivially_copyable_v<T>;

template <class T, std::size_t N>
class SmallVector;

// A list's elements are inline bytes or behind a pointer to its heap block,
// and nothing points into the list itself.
template <class T, std::size_t N>
inline constexpr bool relocatable_as_bytes<SmallVector<T, N>> = relocatable_as_bytes<T>;

template <class T, std::size_t N>
class SmallVector {
  // The top bit of size_ marks a list on the heap, so a list with inline
  // slots holds at most 2^31 - 1 elements; one without uses all 32 bits.
  static constexpr std::uint32_t on_heap = N == 0 ? 0U : std::uint32_t{1} << 31U;
  static constexpr std::uint32_t size_bits = ~on_heap;

  static_assert(N <= size_bits);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() noexcept = default;

  SmallVector(std::initializer_list<T> items) { append(items.begin(), items.size()); }

  explicit SmallVector(std::span<const T> items) { append(items.data(), items.size()); }

  SmallVector(const SmallVector& other) {
    if (bytes_copyable && other.is_inline()) {
      copy_inline(other);
    } else {
      append(other.data(), other.size());
    }
  }

  SmallVector(SmallVector&& other) noexcept { take(std::move(other)); }

  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      SmallVector copy(other);
      release();
      take(std::move(copy));
    }
    return *this;
  }

  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      release();
      take(std::move(other));
    }
    return *this;
  }

  SmallVector& operator=(std::initializer_list<T> items) {
    SmallVector copy(items);
    release();
    take(std::move(copy));
    return *this;
  }

  ~SmallVector() { release(); }

  [[nodiscard]] size_type size() const noexcept { return size_ & size_bits; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] size_type capacity() const noexcept { return is_inline() ? N : heap_capacity(); }
  [[nodiscard]] static constexpr size_type inline_capacity() noexcept { return N; }
  [[nodiscard]] static constexpr size_type max_size() noexcept { return size_bits; }
  [[nodiscard]] bool is_inline() const noexcept {
    if constexpr (N == 0) {
      return capacity_ == 0;
    } else {
      return (size_ & on_heap) == 0;
    }
  }

  [[nodiscard]] T* data() noexcept { return is_inline() ? inline_data() : heap_data(); }
  [[nodiscard]] const T* data() const noexcept { return is_inline() ? inline_data() : heap_data(); }

  [[nodiscard]] iterator begin() noexcept { return data(); }
  [[nodiscard]] iterator end() noexcept { return data() + size(); }
  [[nodiscard]] const_iterator begin() const noexcept { return data(); }
  [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }

  [[nodiscard]] T& operator[](size_type index) noexcept { return data()[index]; }
  [[nodiscard]] const T& operator[](size_type index) const noexcept { return data()[index]; }

  [[nodiscard]] T& front() noexcept { return data()[0]; }
  [[nodiscard]] const T& front() const noexcept { return data()[0]; }
  [[nodiscard]] T& back() noexcept { return data()[size() - 1]; }
  [[nodiscard]] const T& back() const noexcept { return data()[size() - 1]; }

  // Makes room for `wanted` elements in total; never shrinks. A list on
  // the heap holds more than N, so a wish for at most N asks nothing more.
  void reserve(size_type wanted) {
    if (wanted > N && wanted > capacity()) {
      grow_to(wanted);
    }
  }

  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size() == capacity()) {
      // Build the element first: the arguments may refer into this list.
      T item(std::forward<Args>(args)...);
      grow_to(next_capacity(size() + std::size_t{1}));
      T* slot = std::construct_at(data() + size(), std::move(item));
      ++size_;
      return *slot;
    }
    T* slot = std::construct_at(data() + size(), std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }

  // Appends where the caller knows there is room: size() < capacity(), as
  // after reserve(size() + 1). Never grows, so it cannot throw unless
  // building the element does, and it inlines where emplace_back's growth
  // path would keep it out of line.
  template <class... Args>
  T& unchecked_emplace_back(Args&&... args) {
    T* slot = std::construct_at(room_data() + size(), std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }

  // unchecked_emplace_back of the element that `make()` returns. The
  // returned prvalue is built in place, and so are the members it
  // initialises from prvalues, where forwarded arguments would be built
  // first and then moved in.
  template <class Make>
  T& unchecked_emplace_back_from(Make&& make) {
    T* slot = ::new (static_cast<void*>(room_data() + size())) T(std::forward<Make>(make)());
    ++size_;
    return *slot;
  }

  void pop_back() noexcept {
    --size_;
    std::destroy_at(data() + size());
  }

  // Grows with value-initialised elements or shrinks from the back.
  void resize(size_type count) {
    reserve(count);
    T* items = data();
    while (size() > count) {
      --size_;
      std::destroy_at(items + size());
    }
    while (size() < count) {
      std::construct_at(items + size());
      ++size_;
    }
  }

  // Sets the size to `count` without writing the elements, for a caller
  // that writes every one of them next. Only for trivially copyable T, whose
  // unwritten elements are never read.
  // Within the inline slots it only sets the size, small enough to inline
  // into a shape rule; growth is a call of its own.
  void resize_for_overwrite(size_type count)
    requires std::is_trivially_copyable_v<T>
  {
    if (count <= N && is_inline()) {
      size_ = static_cast<std::uint32_t>(count);
    } else {
      resize_beyond_inline(count);
    }
  }

  // Replaces the elements with copies of `items`, which must not point into
  // this list.
  void assign(std::span<const T> items)
    requires std::is_trivially_copyable_v<T>
  {
    resize_for_overwrite(items.size());
    T* out = data();
    for (const T& item : items) {
      *out++ = item;
    }
  }

  // Replaces the elements with copies of `other`'s. When both lists are
  // inline, the whole inline buffer is copied: a fixed-size copy, cheaper
  // than a loop over the elements.
  void assign(const SmallVector& other)
    requires std::is_trivially_copyable_v<T>
  {
    if (is_inline() && other.is_inline()) {
      if (this != &other) {
        copy_inline(other);
      }
    } else {
      assign_beyond_inline(other);
    }
  }

  void clear() noexcept {
    std::destroy(data(), data() + size());
    set_size(0);
  }

  // Empties the list without running the elements' destructors, for a
  // caller that knows each would do nothing (no element owns memory); the
  // storage is then reused or freed as it is, which ends the elements'
  // lifetimes just as well.
  void forget_elements() noexcept { set_size(0); }

  // Element by element, as std::equal and
  // std::lexicographical_compare_three_way would compare, written out so
  // that this header, which every caller includes, needs no <algorithm>.
  friend bool operator==(const SmallVector& left, const SmallVector& right) {
    if (left.size() != right.size()) {
      return false;
    }
    for (size_type i = 0; i < left.size(); ++i) {
      if (!(left[i] == right[i])) {
        return false;
      }
    }
    return true;
  }

  friend auto operator<=>(const SmallVector& left, const SmallVector& right)
    requires std::three_way_comparable<T>
  {
    using Order = std::compare_three_way_result_t<T>;
    const size_type common = left.size() < right.size() ? left.size() : right.size();
    for (size_type i = 0; i < common; ++i) {
      if (Order order = left[i] <=> right[i]; order != 0) {
        return order;
      }
    }
    return static_cast<Order>(left.size() <=> right.size());
  }

 private:
  static constexpr std::size_t storage_bytes = N * sizeof(T) > sizeof(T*) ? N * sizeof(T)
                                                                          : sizeof(T*);

  // Inline elements of a trivially copyable type are copied as the whole
  // inline buffer: a fixed-size copy the compiler turns into a few moves,
  // where an element loop or a memcpy of the live length costs a call.
  static constexpr bool bytes_copyable = std::is_trivially_copyable_v<T>;

  // Copies an inline `other`'s buffer and size over this list's inline
  // storage; this one must be inline and hold nothing that needs
  // destroying.
  void copy_inline(const SmallVector& other) noexcept {
    std::memcpy(storage_, other.storage_, storage_bytes);
    size_ = other.size_;
  }

  // The slow paths of resize_for_overwrite and assign, out of line so that
  // their fast paths stay small.
  [[gnu::noinline]] void resize_beyond_inline(size_type count) {
    reserve(count);
    set_size(count);
  }
  [[gnu::noinline]] void assign_beyond_inline(const SmallVector& other) {
    if (this != &other) {
      assign(std::span<const T>(other));
    }
  }

  // data() for a list with room left. Without inline slots, room means a
  // heap block, so the storage is not asked which it holds.
  [[nodiscard]] T* room_data() noexcept {
    if constexpr (N == 0) {
      return heap_data();
    } else {
      return data();
    }
  }

  // Sets the size, keeping the heap mark.
  void set_size(size_type count) noexcept {
    size_ = (size_ & on_heap) | static_cast<std::uint32_t>(count);
  }

  // A heap block holds its capacity, a 32-bit count, in the slots before
  // the elements when the list has inline slots (its object has no room for
  // it), and none when it has not: as many slots as the count needs, so
  // that the elements of a T smaller than the count (a one-byte element
  // type) do not overlap it.
  static constexpr size_type header_slots =
      N == 0 ? 0 : (sizeof(std::uint32_t) + sizeof(T) - 1) / sizeof(T);

  // A heap block of `slots` elements: the pointer to its first element,
  // with the capacity written before it if the block keeps it.
  [[nodiscard]] static T* allocate_block(size_type slots) {
    T* block = std::allocator<T>{}.allocate(slots + header_slots);
    if constexpr (header_slots != 0) {
      const auto capacity = static_cast<std::uint32_t>(slots);
      std::memcpy(static_cast<void*>(block), &capacity, sizeof capacity);
    }
    return block + header_slots;
  }
  static void free_block(T* elements, size_type slots) noexcept {
    std::allocator<T>{}.deallocate(elements - header_slots, slots + header_slots);
  }

  // The capacity of a list on the heap.
  [[nodiscard]] size_type heap_capacity() const noexcept {
    if constexpr (N == 0) {
      return capacity_;
    } else {
      std::uint32_t capacity = 0;
      std::memcpy(&capacity, static_cast<const void*>(heap_data() - header_slots), sizeof capacity);
      return capacity;
    }
  }

  // With N = 0 there is no inline element to point at; an empty list's data
  // is null, as std::vector's may be.
  [[nodiscard]] T* inline_data() noexcept {
    if constexpr (N == 0) {
      return nullptr;
    } else {
      return std::launder(reinterpret_cast<T*>(storage_));
    }
  }
  [[nodiscard]] const T* inline_data() const noexcept {
    if constexpr (N == 0) {
      return nullptr;
    } else {
      return std::launder(reinterpret_cast<const T*>(storage_));
    }
  }
  [[nodiscard]] T* heap_data() const noexcept {
    T* heap = nullptr;
    std::memcpy(&heap, storage_, sizeof heap);
    return heap;
  }
  void set_heap_data(T* heap) noexcept { std::memcpy(storage_, &heap, sizeof heap); }

  static size_type next_capacity(size_type wanted) {
    const size_type least = std::size_t{2} * (N > 4 ? N : 4);
    return wanted > least ? wanted : least;
  }

  static void check_length(size_type wanted) {
    if (wanted > max_size()) {
      throw std::length_error("SmallVector cannot hold that many elements");
    }
  }

  // Moves the elements into a heap block of at least `wanted` slots. Strong
  // guarantee: if allocation throws, the list is unchanged.
  void grow_to(size_type wanted) {
    static_assert(std::is_nothrow_move_constructible_v<T>,
                  "moving elements to the heap must not throw half-way");
    check_length(wanted);
    const size_type held = capacity();
    const size_type doubled = held * 2 > wanted ? held * 2 : wanted;
    const size_type target = doubled < max_size() ? doubled : max_size();
    T* fresh = allocate_block(target);
    T* old = data();
    const size_type count = size();
    if constexpr (relocatable_as_bytes<T>) {
      if (count != 0) {
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(old), count * sizeof(T));
      }
    } else {
      std::uninitialized_move(old, old + count, fresh);
      std::destroy(old, old + count);
    }
    if (!is_inline()) {
      free_block(old, held);
    }
    set_heap_data(fresh);
    if constexpr (N == 0) {
      capacity_ = static_cast<std::uint32_t>(target);
    } else {
      size_ |= on_heap;
    }
  }

  // Copies `items` into this list, which is empty. If a copy throws, the
  // copies made so far are destroyed and the heap block is freed, since a
  // constructor that throws never runs the destructor.
  void append(const T* items, size_type count) {
    if constexpr (bytes_copyable) {
      // A short list (a shape, an input list) is copied element by element
      // into the inline buffer: cheaper than a call to memcpy.
      if (count <= N) {
        T* inline_items = inline_data();
        for (size_type i = 0; i < count; ++i) {
          inline_items[i] = items[i];
        }
        size_ = static_cast<std::uint32_t>(count);
        return;
      }
    }
    check_length(count);
    if (count > capacity()) {
      grow_to(count);
    }
    if constexpr (std::is_nothrow_copy_constructible_v<T>) {
      std::uninitialized_copy_n(items, count, data());
    } else {
      try {
        std::uninitialized_copy_n(items, count, data());
      } catch (...) {
        release();
        throw;
      }
    }
    set_size(count);
  }

  // Takes over `other`'s elements; `other` is left empty and inline.
  void take(SmallVector&& other) noexcept {
    if constexpr (bytes_copyable) {
      // The buffer holds either the inline elements or the heap pointer, so
      // copying it moves either kind of list without asking which it is.
      std::memcpy(storage_, other.storage_, storage_bytes);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, {});
      return;
    }
    if (other.is_inline()) {
      const size_type count = other.size();
      std::uninitialized_move(other.inline_data(), other.inline_data() + count, inline_data());
      std::destroy(other.inline_data(), other.inline_data() + count);
    } else {
      set_heap_data(other.heap_data());
    }
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, {});
  }

  // Destroys the elements and frees a heap block, leaving the list empty
  // and inline.
  void release() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      clear();
    }
    if (!is_inline()) {
      free_block(heap_data(), heap_capacity());
      size_ = 0;
      capacity_ = {};
    }
  }

  // Without inline slots the capacity is kept here, since there is no
  // inline storage to mark; with them, in the heap block.
  struct NoCapacity {
    friend bool operator==(NoCapacity, NoCapacity) = default;
  };
  using Capacity = std::conditional_t<N == 0, std::uint32_t, NoCapacity>;

  std::uint32_t size_ = 0;  // with the on_heap mark
  [[no_unique_address]] Capacity capacity_{};
  alignas(T) std::byte storage_[storage_bytes];
};

}  // namespace graph

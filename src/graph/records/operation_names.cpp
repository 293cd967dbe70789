/*
 * Keeps names for some operations in one shared byte buffer, with entries sorted by operation
 * number that hold each name's offset and size. Lookup, assignment and truncation all find their
 * entry by the same binary search. Replacing or dropping a name leaves its old bytes behind,
 * counted in unused_, until an assignment rebuilds the buffer or the last entry goes.
 */
#include "graph/records/operation_names.hpp"

#include <algorithm>
#include <utility>

#include "graph/support/room.hpp"

namespace graph {

// Gives the index of the first entry not below the number, or entries_.size() if there is none, so
// callers must check for an exact match.
std::size_t OperationNames::position(std::uint32_t operation) const noexcept {
  const auto found = std::ranges::lower_bound(entries_, operation, {}, &Entry::operation);
  return static_cast<std::size_t>(found - entries_.begin());
}

// An empty view means either no entry or an empty name.
std::string_view OperationNames::find(OperationId operation) const noexcept {
  const std::size_t at = position(operation.number);
  return at < entries_.size() && entries_[at].operation == operation.number ? text(entries_[at])
                                                                            : std::string_view();
}

void OperationNames::assign(OperationId operation, std::string_view name) {
  // Names mostly come in operation order, each after the last.
  const std::size_t at = entries_.empty() || entries_.back().operation < operation.number
                             ? entries_.size()
                             : position(operation.number);
  const bool replaces = at < entries_.size() && entries_[at].operation == operation.number;
  // Everything that can throw comes first: room for the entry, then the
  // bytes, appended (which leaves the buffer as it was if it throws) or, once
  // the unused bytes would outweigh those in use, a rebuilt buffer.
  if (!replaces) {
    detail::make_room_for_one(entries_);
  }
  const std::size_t unused = unused_ + (replaces ? entries_[at].size : 0);
  const std::size_t used = bytes_.size() - unused;
  // Replacing a 10-byte name with 2 bytes beside a 4-byte one gives unused 10 > 4 + 2, so the
  // buffer shrinks to 6 bytes.
  if (unused > used + name.size()) {
    std::string rebuilt;
    rebuilt.reserve(used + name.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i != at || !replaces) {
        rebuilt += text(entries_[i]);
      }
    }
    rebuilt += name;
    // From here on nothing throws.
    std::size_t offset = 0;
    // Offsets follow the order in which the loop above copied the names.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (i != at || !replaces) {
        entries_[i].offset = offset;
        offset += entries_[i].size;
      }
    }
    bytes_ = std::move(rebuilt);
    unused_ = 0;
  } else {
    bytes_ += name;
    unused_ = unused;
  }
  // Both branches leave the new name last in bytes_, so its offset counts back from the end.
  const Entry entry{operation.number, bytes_.size() - name.size(), name.size()};
  if (replaces) {
    entries_[at] = entry;
  } else {
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), entry);
  }
}

void OperationNames::drop_from(std::uint32_t first) noexcept {
  const std::size_t at = position(first);
  for (std::size_t i = at; i < entries_.size(); ++i) {
    unused_ += entries_[i].size;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at), entries_.end());
  if (entries_.empty()) {
    bytes_.clear();
    unused_ = 0;
  }
}

// Offsets and unused bytes are ignored, so different edit histories can compare equal.
bool operator==(const OperationNames& left, const OperationNames& right) noexcept {
  return std::ranges::equal(left.entries_, right.entries_,
                            [&](const OperationNames::Entry& a, const OperationNames::Entry& b) {
                              return a.operation == b.operation && left.text(a) == right.text(b);
                            });
}

}  // namespace graph

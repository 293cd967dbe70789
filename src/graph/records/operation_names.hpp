#pragma once

// OperationNames: the names that a graph's (or a body's) operations carry.
//
// A name ties an operation back to whatever it came from, such as the ONNX
// node it was imported from ("/layer1/Add"). Names are optional and most
// graphs built by hand have none, so they live beside the operation records
// rather than in them: a table that allocates nothing until the first name
// is given, and whose entries are kept in operation order. A name is any
// nonempty text, kept byte for byte; names need not be unique.
//
// The names' bytes are stored one after the other in one buffer, each entry
// pointing into it, so that naming every operation of an imported model
// costs its bytes and one small entry each. Renaming leaves the old bytes
// unused until they outweigh the names in use; then the buffer is rebuilt.
//
//   OperationNames names;
//   names.assign(OperationId{3}, "/layer1/Add");
//   names.find(OperationId{3});   // "/layer1/Add"
//   names.find(OperationId{4});   // "" (no name)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/vocabulary/ids.hpp"

namespace graph {

class OperationNames {
 public:
  // The name of `operation`, or empty when it has none. The view stays
  // valid until the table next changes. O(log n).
  [[nodiscard]] std::string_view find(OperationId operation) const noexcept;

  // Gives `operation` the nonempty `name`, replacing the name it had.
  // Strong guarantee: on std::bad_alloc the table is unchanged.
  void assign(OperationId operation, std::string_view name);

  // Forgets the names of the operations numbered `first` and above.
  void drop_from(std::uint32_t first) noexcept;

  // How many operations carry a name.
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }

  // Equal when the same operations carry the same names, however the bytes
  // are laid out.
  friend bool operator==(const OperationNames& left, const OperationNames& right) noexcept;

 private:
  struct Entry {
    std::uint32_t operation;
    std::size_t offset;  // into bytes_
    std::size_t size;
  };

  [[nodiscard]] std::string_view text(const Entry& entry) const noexcept {
    return std::string_view(bytes_).substr(entry.offset, entry.size);
  }
  // The first entry whose operation is not below `operation`.
  [[nodiscard]] std::size_t position(std::uint32_t operation) const noexcept;

  std::vector<Entry> entries_;  // by operation number, one per named operation
  std::string bytes_;           // the names' bytes, and those no entry uses
  std::size_t unused_ = 0;      // how many of bytes_ no entry uses
};

}  // namespace graph

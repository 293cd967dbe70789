#pragma once

// Memory for the importer's large, short-lived tables, taken from the
// system in blocks that the kernel may back with huge pages: a table of a
// hundred thousand values then costs a few page faults rather than
// thousands. Small requests go to the default resource. Every block is
// returned when the resource is destroyed, or when deallocated.

#include <cstddef>
#include <memory_resource>
#include <utility>
#include <vector>

namespace graph::onnx::detail {

class PageMemory final : public std::pmr::memory_resource {
 public:
  PageMemory() = default;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;
  ~PageMemory() override;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
  [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  // The blocks mapped here, and their lengths.
  std::vector<std::pair<void*, std::size_t>> blocks_;
};

}  // namespace graph::onnx::detail

// Blocks of anonymous memory, advised to be backed by huge pages.

#include "onnx/page_memory.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace graph::onnx::detail {
namespace {

// Requests from this size up are mapped; a huge page's size.
constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

PageMemory::~PageMemory() {
  for (const auto& [block, length] : blocks_) {
    ::munmap(block, length);
  }
}

void* PageMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes < huge_page || alignment > huge_page) {
    return std::pmr::get_default_resource()->allocate(bytes, alignment);
  }
  blocks_.reserve(blocks_.size() + 1);
  const std::size_t length = (bytes + huge_page - 1) / huge_page * huge_page;
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    throw std::bad_alloc();
  }
  // Only advice: without huge pages the block is still memory.
  ::madvise(block, length, MADV_HUGEPAGE);
  blocks_.emplace_back(block, length);
  return block;
}

void PageMemory::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
  const auto found = std::ranges::find(blocks_, block, &std::pair<void*, std::size_t>::first);
  if (found == blocks_.end()) {
    std::pmr::get_default_resource()->deallocate(block, bytes, alignment);
    return;
  }
  ::munmap(found->first, found->second);
  blocks_.erase(found);
}

}  // namespace graph::onnx::detail

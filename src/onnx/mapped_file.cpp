// Read-only mappings of model and weight files.

#include "onnx/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "onnx/descriptor.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail {
namespace {

// Callers pass errno straight after the failed call, before another library call can overwrite it.
std::string reason(int error) { return std::strerror(error); }

}  // namespace

// Masks off the permission bits and compares only the type bits, so mode 0100644 counts as S_IFREG
// and gives an empty view. The other results are string literals, so the view never dangles.
std::string_view irregular_kind(unsigned mode) noexcept {
  switch (mode & S_IFMT) {
    case S_IFREG: return {};
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFLNK: return "a symbolic link";
    default: return "of another kind";
  }
}

// Folders are matched first and get their own wording, so irregular_kind's "a directory" never
// appears in this message. An empty string means the file may be read, which is what open tests
// for.
std::string irregular_file(std::string_view shown, unsigned mode) {
  if ((mode & S_IFMT) == S_IFDIR) {
    return fill("'{}' is a folder, not a file", shown);
  }
  const auto kind = irregular_kind(mode);
  return kind.empty() ? std::string() : fill("'{}' is not a regular file ({})", shown, kind);
}

// The source is left null and zero-sized, so its destructor unmaps nothing and the mapping has one
// owner.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // `old` takes the current mapping and unmaps it when the block ends, after the new one is in
    // place. Without the self-check, assigning an object to itself would drop its own mapping.
    MappedFile old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  // Null marks an object that owns no mapping: default-constructed, moved from, or opened on an
  // empty file.
  if (data_ != nullptr) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): munmap takes void*
    ::munmap(const_cast<std::byte*>(data_), size_);
  }
}

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path,
                                                        std::uint64_t limit, bool follow) {
  const std::string shown = path.string();
  // The status first, so that a FIFO (which would block) or a device is
  // refused without being opened.
  struct stat status{};
  // With `follow` false, lstat reports the link itself, which irregular_file then refuses as a
  // symbolic link.
  const int stated = follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (stated != 0) {
    return std::unexpected(fill("cannot open '{}': {}", shown, reason(errno)));
  }
  if (auto irregular = irregular_file(shown, status.st_mode); !irregular.empty()) {
    return std::unexpected(std::move(irregular));
  }
  // O_NONBLOCK: should the file have been swapped for a FIFO since, the
  // open does not wait for a writer; the status of what was opened decides.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
  const Descriptor fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    return std::unexpected(fill("cannot open '{}': {}", shown, reason(errno)));
  }
  // Asks again through the descriptor, because the path may name another file by now. The size
  // used below also comes from this status, so it belongs to the file that gets mapped.
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(fill("cannot read '{}': {}", shown, reason(errno)));
  }
  if (auto irregular = irregular_file(shown, status.st_mode); !irregular.empty()) {
    return std::unexpected(std::move(irregular));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > limit) {
    return std::unexpected(
        fill("'{}' holds {} bytes, more than the {} it may", shown, size, limit));
  }
  // mmap refuses a length of zero, so an empty file becomes an object with no mapping, whose
  // bytes() is an empty span.
  if (size == 0) {
    return MappedFile();
  }
  // A mapping stays valid after its descriptor is closed, so the result needs to keep only the
  // address and the size.
  void* mapped =
      ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
  // mmap reports failure with MAP_FAILED, which is not null.
  if (mapped == MAP_FAILED) {
    return std::unexpected(fill("cannot map '{}': {}", shown, reason(errno)));
  }
  return MappedFile(static_cast<const std::byte*>(mapped), static_cast<std::size_t>(size));
}

}  // namespace graph::onnx::detail

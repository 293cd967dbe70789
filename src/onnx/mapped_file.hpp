#pragma once

// A file mapped read-only into memory. Only a regular file is mapped, and
// only one no larger than the limit the caller gives: a FIFO, a device or a
// directory is refused from its status before anything reads it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace graph::onnx::detail {

class MappedFile {
 public:
  MappedFile() noexcept = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the regular file at `path`, refusing one larger than `limit`
  // bytes. The message says why ("cannot open 'x': No such file or
  // directory", "'x' is not a regular file (a FIFO)", ...). A symbolic link
  // at `path` itself is followed only when `follow` is true.
  [[nodiscard]] static std::expected<MappedFile, std::string> open(
      const std::filesystem::path& path, std::uint64_t limit, bool follow = true);

  [[nodiscard]] std::span<const std::byte> bytes() const noexcept { return {data_, size_}; }

 private:
  MappedFile(const std::byte* data, std::size_t size) noexcept : data_(data), size_(size) {}
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

// What a file of mode `mode` (st_mode) is, when it is not a regular file:
// "a FIFO", "a directory", "a character device", ...; empty for a regular
// file.
[[nodiscard]] std::string_view irregular_kind(unsigned mode) noexcept;

// Why the file `shown`, of mode `mode`, is not read: "'x' is a folder, not
// a file", "'x' is not a regular file (a FIFO)", ...; empty for a regular
// file. Every file the importer reads or maps is refused in these words.
[[nodiscard]] std::string irregular_file(std::string_view shown, unsigned mode);

}  // namespace graph::onnx::detail

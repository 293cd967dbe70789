// Reading the importer's files: a model, a text form, a test input. Each
// is checked before it is read, so that a FIFO, a device or an oversized
// file is refused rather than read without end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>

#include "onnx/descriptor.hpp"
#include "onnx/import.hpp"
#include "onnx/mapped_file.hpp"
#include "onnx/text.hpp"

namespace graph::onnx {
namespace {

std::unexpected<ImportError> unreadable_file(std::string message) {
  return std::unexpected(ImportError{ImportError::Kind::Unreadable, std::move(message)});
}

}  // namespace

std::expected<std::string, ImportError> read_regular_file(const std::filesystem::path& path,
                                                          std::uint64_t limit) {
  // O_NONBLOCK: opening a FIFO returns at once, even without a writer.
  const detail::Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    return unreadable_file(fill("cannot open '{}': {}", path.string(), std::strerror(errno)));
  }
  struct stat status{};
  if (::fstat(file.get(), &status) != 0) {
    return unreadable_file(fill("cannot read '{}': {}", path.string(), std::strerror(errno)));
  }
  if (auto irregular = detail::irregular_file(path.string(), status.st_mode); !irregular.empty()) {
    return unreadable_file(std::move(irregular));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > limit) {
    return unreadable_file(
        fill("'{}' holds {} bytes, more than the {} it may", path.string(), size, limit));
  }
  // Reads to the end, but never more than limit + 1 bytes: the one past
  // the limit tells a file that grew since it was measured.
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t held = 0;
  for (;;) {
    if (held == bytes.size()) {
      if (held > limit) {
        return unreadable_file(
            fill("'{}' grew past {} bytes while it was read", path.string(), limit));
      }
      bytes.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(limit + 1, std::uint64_t{held} * 2 + 4096)));
    }
    const ::ssize_t got = ::read(file.get(), bytes.data() + held, bytes.size() - held);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return unreadable_file(fill("cannot read '{}': {}", path.string(), std::strerror(errno)));
    }
    if (got == 0) {
      break;
    }
    held += static_cast<std::size_t>(got);
  }
  if (held > limit) {
    return unreadable_file(fill("'{}' grew past {} bytes while it was read", path.string(), limit));
  }
  bytes.resize(held);
  return bytes;
}

namespace {

// K of a file named input_K.pb (K in decimal, without leading zeros).
std::optional<std::size_t> input_position(std::string_view name) {
  constexpr std::string_view prefix = "input_";
  constexpr std::string_view suffix = ".pb";
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() <= prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::size_t position = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), position);
  if (error != std::errc{} || end != digits.data() + digits.size() ||
      (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  return position;
}

}  // namespace

std::expected<std::map<std::string, TensorValue, std::less<>>, ImportError> read_input_values(
    const std::filesystem::path& folder, std::span<const std::byte> model) {
  std::error_code failure;
  const auto kind = std::filesystem::status(folder, failure).type();
  if (kind == std::filesystem::file_type::not_found) {
    return unreadable_file(fill("the values folder '{}' does not exist", folder.string()));
  }
  if (kind != std::filesystem::file_type::directory) {
    return unreadable_file(fill("the values folder '{}' is not a folder", folder.string()));
  }
  auto names = input_names(model);
  if (!names) {
    return std::unexpected(names.error());
  }
  // The positions present, from the folder's listing: a gap, or more
  // files than inputs, is refused before any tensor is read.
  std::set<std::size_t> positions;
  std::filesystem::directory_iterator entries(folder, failure);
  for (const auto end = std::filesystem::directory_iterator(); !failure && entries != end;
       entries.increment(failure)) {
    if (const auto position = input_position(entries->path().filename().string())) {
      positions.insert(*position);
    }
  }
  if (failure) {
    return unreadable_file(
        fill("cannot list the values folder '{}': {}", folder.string(), failure.message()));
  }
  std::size_t expected = 0;
  for (const std::size_t position : positions) {
    if (position != expected) {
      return unreadable_file(
          fill("'{}' holds input_{}.pb but no input_{}.pb", folder.string(), position, expected));
    }
    ++expected;
  }
  if (positions.size() > names->size()) {
    return unreadable_file(fill("'{}' holds {} inputs; the model has {}", folder.string(),
                                positions.size(), names->size()));
  }
  std::map<std::string, TensorValue, std::less<>> values;
  for (std::size_t position = 0; position < positions.size(); ++position) {
    if ((*names)[position].empty()) {
      continue;  // not a tensor: the import refuses that input itself
    }
    const auto path = folder / fill("input_{}.pb", position);
    auto bytes = read_regular_file(path);
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    if (bytes->empty()) {
      return unreadable_file(fill("'{}' is empty, not a tensor", path.string()));
    }
    auto tensor = read_tensor(std::as_bytes(std::span(*bytes)));
    if (!tensor) {
      return std::unexpected(
          ImportError{tensor.error().kind, fill("{}: {}", path.string(), tensor.error().message)});
    }
    values.insert_or_assign((*names)[position], std::move(*tensor));
  }
  return values;
}

}  // namespace graph::onnx

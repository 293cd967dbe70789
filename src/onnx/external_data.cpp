// External tensor data, confined to the model's folder.

#include "onnx/external_data.hpp"

#include <sys/stat.h>

#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include "onnx/text.hpp"

namespace graph::onnx::detail {
namespace {

// A decimal count of bytes, as external_data writes offset and length.
std::optional<std::uint64_t> decimal(const std::string& text) {
  std::uint64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Only plain digits pass: from_chars takes no leading space or '+', and for an unsigned type no
  // '-'. Text left over ("12kB") and a number past 2^64 - 1 are refused too.
  if (text.empty() || error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return number;
}

// Whether `path` lies inside `folder` (both canonical).
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // Compares whole components rather than characters, so `/m/net2/w.bin` is not inside `/m/net`,
  // though the text of one begins with the other.
  auto part = path.begin();
  for (const auto& component : folder) {
    if (part == path.end() || *part != component) {
      return false;
    }
    ++part;
  }
  // A path equal to the folder has no component left and is not inside it.
  return part != path.end();
}

}  // namespace

Outcome<const MappedFile*> ExternalFiles::file(const std::string& location) {
  for (const auto& [name, mapped] : files_) {
    // The location's text is the key: `w.bin` and `./w.bin` name one file but are mapped
    // separately.
    if (name == location) {
      return &mapped;
    }
  }
  const std::filesystem::path relative(location);
  // What the location says is refused from its text, before any lookup.
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
    return unreadable(
        fill("its external data location '{}' is an absolute path; a location "
             "is relative to the model's folder",
             location));
  }
  // A '..' anywhere is refused, even where the path would come back into the folder
  // (`a/../w.bin`).
  for (const auto& component : relative) {
    if (component == "..") {
      return unreadable(
          fill("its external data location '{}' leaves the model's folder ('..')", location));
    }
  }
  std::error_code error;
  // Resolved once and kept. After a failure it is still empty, so the next call tries again.
  if (canonical_folder_.empty()) {
    canonical_folder_ =
        std::filesystem::canonical(folder_.empty() ? std::filesystem::path(".") : folder_, error);
    if (error) {
      return unreadable(
          fill("cannot find the model's folder '{}': {}", folder_.string(), error.message()));
    }
  }
  // Symbolic links are resolved (without opening anything) and must end
  // inside the folder.
  const std::filesystem::path joined = folder_ / relative;
  const std::filesystem::path resolved = std::filesystem::canonical(joined, error);
  if (error) {
    return unreadable(
        fill("cannot open its external data '{}': {}", joined.string(), error.message()));
  }
  if (!inside(resolved, canonical_folder_)) {
    return unreadable(
        fill("its external data location '{}' leaves the model's folder (a "
             "symbolic link points to '{}')",
             location, resolved.string()));
  }
  // The resolved path holds no link; a link put in its place since is not
  // followed, and a FIFO or device is refused from its status unopened.
  auto mapped = MappedFile::open(resolved, std::numeric_limits<std::uint64_t>::max(), false);
  if (!mapped) {
    return unreadable(fill("its external data '{}': {}", location, mapped.error()));
  }
  files_.emplace_back(location, std::move(*mapped));
  // The pointer holds only until another file is added, since a growing vector moves its elements;
  // bytes_of uses it at once.
  return &files_.back().second;
}

Outcome<ExternalBytes> ExternalFiles::bytes_of(const ::onnx::TensorProto& tensor,
                                               std::uint64_t length) {
  std::optional<std::string> location;
  std::optional<std::uint64_t> offset;
  std::optional<std::uint64_t> stated;
  // Keys other than these three are skipped, and a key given twice keeps its last value.
  for (const auto& entry : tensor.external_data()) {
    if (entry.key() == "location") {
      location = entry.value();
    } else if (entry.key() == "offset" || entry.key() == "length") {
      const auto number = decimal(entry.value());
      if (!number) {
        return unreadable(
            fill("its external data {} '{}' is not a count of bytes", entry.key(), entry.value()));
      }
      (entry.key() == "offset" ? offset : stated) = number;
    }
  }
  if (!location || location->empty()) {
    return unreadable("its data is external, but no location names the file");
  }
  if (folder_.empty()) {
    return refuse(
        fill("its data is in the external file '{}', which a model read from memory "
             "cannot reach: import the model's file",
             *location));
  }
  auto mapped = file(*location);
  if (!mapped) {
    return failed(mapped);
  }
  const auto bytes = (*mapped)->bytes();
  const std::uint64_t start = offset.value_or(0);
  const std::uint64_t size = bytes.size();
  // Without a stated length the data runs to the end of the file: offset 40 of 100 bytes takes 60.
  // An offset past the end takes 0 here and is refused by the next check.
  const std::uint64_t taken = stated.value_or(start <= size ? size - start : 0);
  // `start + taken` could wrap around in 64 bits and pass; comparing with `size - start`, once
  // start is known to be within size, cannot.
  if (start > size || taken > size - start) {
    return unreadable(
        fill("its external data (offset {}, length {}) runs past the end of '{}' "
             "({} bytes)",
             start, taken, *location, size));
  }
  // The range must match exactly, so a tensor whose entries state no length must be the last thing
  // in its file.
  if (taken != length) {
    return unreadable(
        fill("its external data holds {} bytes, but its type and shape need {}", taken, length));
  }
  return ExternalBytes{
      bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(taken)),
      folder_ / *location, start};
}

}  // namespace graph::onnx::detail

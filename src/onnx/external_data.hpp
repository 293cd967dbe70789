#pragma once

// The bytes of tensors that a model keeps in files beside it (TensorProto
// data_location EXTERNAL, with external_data entries `location`, `offset`
// and `length`), confined to the model's folder: a location that is an
// absolute path, that leaves the folder (a `..`, a symbolic link pointing
// outside), that names anything but a regular file (a FIFO, a device, a
// directory), or a range past the file's end is refused before anything
// reads it. Each file is mapped once, read-only.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "onnx.pb.h"
#include "onnx/importer.hpp"
#include "onnx/mapped_file.hpp"

namespace graph::onnx::detail {

// Where an external tensor's bytes are.
struct ExternalBytes {
  std::span<const std::byte> bytes;  // a view into the mapped file
  std::filesystem::path file;        // the model's folder joined with the location
  std::uint64_t offset = 0;
};

class ExternalFiles {
 public:
  // Files in `folder`, the model's folder; none for a model read from
  // memory (an empty folder).
  explicit ExternalFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The `length` bytes of `tensor`'s data, which its external_data
  // entries place. Refuses (naming no tensor: the caller does) a location
  // that is not confined to the folder or not a regular file, a malformed
  // entry, a range past the file's end or of another length.
  [[nodiscard]] Outcome<ExternalBytes> bytes_of(const ::onnx::TensorProto& tensor,
                                                std::uint64_t length);

  // The files mapped so far, by location, which the views point into.
  [[nodiscard]] std::vector<std::pair<std::string, MappedFile>> take() && noexcept {
    return std::move(files_);
  }

 private:
  // The file at `location`, mapped when first asked for.
  [[nodiscard]] Outcome<const MappedFile*> file(const std::string& location);

  std::filesystem::path folder_;
  std::filesystem::path canonical_folder_;  // once a file is asked for
  std::vector<std::pair<std::string, MappedFile>> files_;
};

}  // namespace graph::onnx::detail

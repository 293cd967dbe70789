#pragma once

// Descriptor: a file descriptor the importer opened, closed when it goes out
// of scope.

#include <unistd.h>

namespace graph::onnx::detail {

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  // The descriptor; negative when the open failed.
  [[nodiscard]] int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace graph::onnx::detail

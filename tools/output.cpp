#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <system_error>
#include <utility>

namespace graph::command_line {
namespace {

// "cannot write NAME: reason".
std::string failure(std::string_view name, int error) {
  std::string message = "cannot write ";
  message += name;
  message += ": ";
  message += std::generic_category().message(error);
  return message;
}

}  // namespace

Output::Buffer::Buffer(std::FILE* file) noexcept : file_(file) {
  setp(bytes_.data(), bytes_.data() + bytes_.size());
}

bool Output::Buffer::write(const char* bytes, std::size_t count) noexcept {
  if (error_ != 0) {
    return false;  // after a failure the rest is dropped; the first error is the one reported
  }
  errno = 0;
  if (count != 0 && std::fwrite(bytes, 1, count, file_) != count) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool Output::Buffer::drain() noexcept {
  const auto count = static_cast<std::size_t>(pptr() - pbase());
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  return write(bytes_.data(), count);
}

Output::Buffer::int_type Output::Buffer::overflow(int_type byte) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(byte, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(byte);
    pbump(1);
  }
  return traits_type::not_eof(byte);
}

std::streamsize Output::Buffer::xsputn(const char* bytes, std::streamsize count) {
  const auto room = epptr() - pptr();
  if (count <= room) {
    std::copy_n(bytes, count, pptr());
    pbump(static_cast<int>(count));
    return count;
  }
  // Longer than what is left: what is buffered goes first, then these
  // bytes straight from the caller's memory.
  if (!drain() || !write(bytes, static_cast<std::size_t>(count))) {
    return 0;
  }
  return count;
}

int Output::Buffer::sync() { return drain() ? 0 : -1; }

Output::Output(Key /*key*/, std::FILE* file, bool owned, std::string name) noexcept
    : file_(file), owned_(owned), name_(std::move(name)), buffer_(file), stream_(&buffer_) {}

Output::~Output() {
  if (owned_) {
    std::fclose(file_);  // finish() reports what closing says; here only the handle goes
  }
}

std::unique_ptr<Output> Output::standard_output() {
  // Our buffer is the only one: stdio passes each block straight on.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return std::make_unique<Output>(Key{}, stdout, false, "standard output");
}

std::expected<std::unique_ptr<Output>, std::string> Output::file(
    const std::filesystem::path& path) {
  std::string name = "'";
  name += path.string();
  name += '\'';
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    const int error = errno != 0 ? errno : EIO;
    return std::unexpected(failure(name, error));
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  try {
    return std::make_unique<Output>(Key{}, file, true, std::move(name));
  } catch (...) {
    std::fclose(file);
    throw;
  }
}

std::expected<void, std::string> Output::finish() {
  buffer_.drain();
  int error = buffer_.error();
  errno = 0;
  if (std::fflush(file_) != 0 && error == 0) {
    error = errno != 0 ? errno : EIO;
  }
  if (owned_) {
    owned_ = false;
    errno = 0;
    if (std::fclose(file_) != 0 && error == 0) {
      error = errno != 0 ? errno : EIO;
    }
  }
  if (error != 0) {
    return std::unexpected(failure(name_, error));
  }
  return {};
}

}  // namespace graph::command_line

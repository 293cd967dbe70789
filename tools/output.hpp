#pragma once

// Where the shapegraph command writes its results: standard output, or a
// file it creates. Each is written through one buffer of the command's own
// (not synchronised with C's stdio, never flushed per line), and the first
// write error is kept for finish() to report, naming the output and the
// reason: a full disk or a closed standard output is a failure, not a quiet
// loss.
//
//   auto out = graph::command_line::Output::standard_output();
//   out->stream() << listing;
//   if (const auto done = out->finish(); !done) {
//     std::cerr << done.error() << '\n';   // cannot write standard output: No space left on device
//   }

#include <array>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace graph::command_line {

class Output {
 public:
  // The process's standard output.
  [[nodiscard]] static std::unique_ptr<Output> standard_output();
  // The file at `path`, created or emptied; the message when it cannot be
  // opened for writing.
  [[nodiscard]] static std::expected<std::unique_ptr<Output>, std::string> file(
      const std::filesystem::path& path);

  // Only standard_output() and file() make one (a stream refers to its
  // buffer, so an Output stays where it was made).
  struct Key {
   private:
    Key() = default;
    friend Output;
  };
  Output(Key key, std::FILE* file, bool owned, std::string name) noexcept;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  Output(Output&&) = delete;
  Output& operator=(Output&&) = delete;
  ~Output();

  [[nodiscard]] std::ostream& stream() noexcept { return stream_; }
  // Writes out what is buffered (and closes a file); the first error as
  // "cannot write 'PATH': reason", or "cannot write standard output: reason".
  [[nodiscard]] std::expected<void, std::string> finish();

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(std::FILE* file) noexcept;
    // Hands the buffered bytes to the file; false once a write failed.
    bool drain() noexcept;
    [[nodiscard]] int error() const noexcept { return error_; }

   protected:
    int_type overflow(int_type byte) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int sync() override;

   private:
    bool write(const char* bytes, std::size_t count) noexcept;
    std::FILE* file_;
    int error_ = 0;  // the errno of the first failed write; 0 while none failed
    std::array<char, std::size_t{1} << 16> bytes_{};
  };

  std::FILE* file_;
  bool owned_;        // a file this output opened, and closes
  std::string name_;  // 'PATH', or standard output
  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace graph::command_line

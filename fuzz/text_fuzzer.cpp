// libFuzzer target: feeds parse_text texts, starting from the text forms of
// the model zoo (models/golden/*.text) and texts of the kinds and element
// types the zoo leaves out (fuzz/text_seeds/*.text), and mangling them.
// Whatever the bytes, reading must end in a graph or a ParseError: no crash, hang,
// leak or exception. A text that reads must also write a text that reads
// back to an equal graph, and writes the same text again. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer like the builder fuzzer.
//
//   build/fuzz/fuzz/shapegraph-fuzz-text -dict=fuzz/text.dict <new dir> \
//       models/golden fuzz/text_seeds

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graph/graph.hpp"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = graph::parse_text(text);
  if (!read) {
    const graph::ParseError& error = read.error();
    if (error.line == 0 || error.column == 0 || error.message.empty()) {
      fault("a parse error without a position or a message: " + graph::to_string(error));
    }
    return 0;
  }
  // A graph read from any text holds what its rules give, whatever the
  // text claimed.
  if (auto verified = graph::verify(*read); !verified) {
    fault("a graph that was read fails verify: " + graph::to_string(verified.error()));
  }
  const std::string written = graph::to_text(*read);
  const auto again = graph::parse_text(written);
  if (!again) {
    fault("the text of a graph that was read does not read back: " +
          graph::to_string(again.error()) + "\n" + written);
  }
  if (*again != *read) {
    fault("the text of a graph that was read reads back to a different graph:\n" + written);
  }
  if (graph::to_text(*again) != written) {
    fault("the text of a graph that was read, read back, writes a different text:\n" + written);
  }
  return 0;
}

/*
 * Maps command-line names to workload functions. Each table row pairs a name with a captureless
 * lambda, which converts to the plain function pointer that NamedWorkload holds and fixes every
 * argument except the count. The argument parser reads the count first, then looks the name up,
 * and both kinds of failure end in the same usage text, listed from the same table.
 */
#include "workload_table.hpp"

#include <charconv>
#include <cstdio>

#include "workloads.hpp"

namespace bench {

namespace {

// Static storage, so the span and the row pointers handed out below stay valid for the whole run.
// A new row is at once found by name and listed in the usage text.
constexpr NamedWorkload table[] = {
    {"library", [](std::size_t n) { return library_chain(n, Reserve::Yes); }},
    {"library-unreserved", [](std::size_t n) { return library_chain(n, Reserve::No); }},
    {"floor", [](std::size_t n) { return floor_chain(n, Reserve::Yes); }},
    {"floor-unreserved", [](std::size_t n) { return floor_chain(n, Reserve::No); }},
    {"gemm", [](std::size_t n) { return library_kind(Kind::Gemm, n); }},
    {"view", [](std::size_t n) { return library_kind(Kind::View, n); }},
    {"flash-attention", [](std::size_t n) { return library_kind(Kind::FlashAttention, n); }},
    {"refused-unknown-value",
     [](std::size_t n) { return library_refused(Refused::UnknownValue, n); }},
    {"refused-view-count", [](std::size_t n) { return library_refused(Refused::ViewCount, n); }},
    {"refused-broadcast", [](std::size_t n) { return library_refused(Refused::Broadcast, n); }},
    {"message-unknown-value",
     [](std::size_t n) { return message_of_refusal(Refused::UnknownValue, n); }},
    {"message-view-count", [](std::size_t n) { return message_of_refusal(Refused::ViewCount, n); }},
    {"message-broadcast", [](std::size_t n) { return message_of_refusal(Refused::Broadcast, n); }},
    {"refused-attention-width",
     [](std::size_t n) { return library_refused(Refused::AttentionWidth, n); }},
    {"message-attention-width",
     [](std::size_t n) { return message_of_refusal(Refused::AttentionWidth, n); }},
};

}  // namespace

std::span<const NamedWorkload> named_workloads() { return table; }

const NamedWorkload* find_workload(std::string_view name) {
  for (const NamedWorkload& workload : table) {
    if (workload.name == name) {
      return &workload;
    }
  }
  return nullptr;
}

const NamedWorkload* parse_workload_arguments(const char* program, int argc, char** argv,
                                              std::size_t& count) {
  const NamedWorkload* workload = nullptr;
  if (argc == 3) {
    const std::string_view text = argv[2];
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text must be digits that fit: "12x" stops early, while "-5", an empty argument and
    // an overflowing number fail in from_chars. Zero is accepted. As "12x" still stores 12,
    // `count` means something only when the returned pointer is not null.
    if (parsed.ec == std::errc{} && parsed.ptr == text.data() + text.size()) {
      workload = find_workload(argv[1]);
    }
  }
  if (workload == nullptr) {
    std::fprintf(stderr, "usage: %s WORKLOAD COUNT, WORKLOAD one of:\n", program);
    for (const NamedWorkload& named : table) {
      // A string_view carries its length and promises no terminator, hence the explicit precision,
      // which printf takes as an int.
      std::fprintf(stderr, "  %.*s\n", static_cast<int>(named.name.size()), named.name.data());
    }
  }
  return workload;
}

}  // namespace bench

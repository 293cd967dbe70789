// Concurrent const reads of one builder. users() builds its index lazily
// (under a lock, published through an atomic), so several readers that
// arrive together race for the first build or for an extension after more
// appends. Each case starts readers at once and compares what each saw with
// a scan of the operations; the ThreadSanitizer build (the tsan preset)
// runs these cases and reports any unsynchronised access.

#include <doctest/doctest.h>

#include <algorithm>
#include <barrier>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "graph/graph.hpp"

namespace {

using graph::ComputeGraph;
using graph::ValueId;

constexpr std::size_t reader_count = 4;

// Runs `read(r)` on reader_count threads released together.
void read_together(const std::function<void(std::size_t)>& read) {
  std::barrier start(static_cast<std::ptrdiff_t>(reader_count));
  // std::thread, not std::jthread, which libc++ 19 keeps experimental.
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < reader_count; ++r) {
    readers.emplace_back([&start, &read, r] {
      start.arrive_and_wait();
      read(r);
    });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
}

// How many operations of `operations` read `value`, counted once each.
std::size_t scanned_users(std::span<const graph::Operation> operations, ValueId value) {
  std::size_t count = 0;
  for (const graph::Operation& operation : operations) {
    count += std::ranges::find(operation.inputs, value) != operation.inputs.end() ? 1 : 0;
  }
  return count;
}

}  // namespace

TEST_CASE("concurrent readers build the index once and extend it after appends") {
  ComputeGraph g;
  ValueId last = *g.host_input("x", {4});
  const ValueId w = *g.parameter("w", {4});
  // The first round reads a fresh graph (the first build races), the others
  // read after more appends (the extension races). Many rounds, since each
  // is one chance for the readers to overlap.
  for (int round = 0; round < 40; ++round) {
    const int appends = round == 0 ? 2000 : 200;
    for (int i = 0; i < appends; ++i) {
      last = *g.add(last, w);
    }
    const ComputeGraph& shared = g;
    const std::size_t expected_w = scanned_users(shared.operations(), w);
    std::vector<std::size_t> seen_w(reader_count);
    std::vector<char> producers_agree(reader_count);  // not vector<bool>: one byte per reader
    read_together([&](std::size_t r) {
      // Readers ask about different values first, so that each can be the
      // one that finds the index behind.
      const ValueId first = r % 2 == 0 ? w : last;
      (void)shared.users(first).size();
      seen_w[r] = shared.users(w).size();
      const graph::Operation* producer = shared.producer(last);
      producers_agree[r] =
          static_cast<char>(producer != nullptr && producer->results.front() == last);
    });
    CHECK(seen_w == std::vector<std::size_t>(reader_count, expected_w));
    CHECK(producers_agree == std::vector<char>(reader_count, 1));
  }
}

TEST_CASE("concurrent readers of a repeat body under construction") {
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {4});
  const ValueId w = *g.parameter("w", {4});
  std::vector<std::size_t> seen(reader_count);
  auto results =
      g.repeat({.count = 2, .carried = {x}, .invariant = {w}},
               [&](graph::RegionBuilder& body) -> graph::Result<std::vector<ValueId>> {
                 const ValueId carried = body.arguments()[0];
                 const ValueId weight = body.arguments()[1];
                 ValueId h = carried;
                 for (int i = 0; i < 200; ++i) {
                   h = *body.add(h, weight);
                 }
                 const graph::RegionBuilder& shared = body;
                 read_together([&](std::size_t r) { seen[r] = shared.users(weight).size(); });
                 return std::vector<ValueId>{h};
               });
  REQUIRE(results.has_value());
  CHECK(seen == std::vector<std::size_t>(reader_count, 200));
}

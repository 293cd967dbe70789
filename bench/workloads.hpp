#pragma once

// The workloads that the benchmarks time, each written twice: once through
// the library's public interface, as a caller would write it, and once on
// the hand-written FloorGraph. Each builds a fresh graph, appends
// `operations` operations and destroys the graph, and returns a number that
// depends on the work, so that the compiler cannot drop it.
//
// The chain cycles through four appends that a transformer block's code
// generator makes over and over:
//
//   x0 = gemm(x, b)                 [4, 8, 64, 64] x [1, 8, 64, 64]: batch
//                                   axes [4, 8] and [1, 8] broadcast
//   x1 = view(x0, [32, 64, 64])
//   x2 = flash_attention(x1, x1, x1)
//   x  = view(x2, [4, 8, 64, 64])
//
// Example:
//
//   bench::library_chain(1'000'000, bench::Reserve::Yes);
//   bench::floor_chain(1'000'000, bench::Reserve::No);

#include <cstddef>
#include <cstdint>

namespace bench {

// Whether the graph is told its final size up front (ComputeGraph::reserve,
// FloorGraph::reserve) or grows as it goes.
enum class Reserve : bool { No, Yes };

// One operation kind appended over and over to the same inputs.
enum class Kind : std::uint8_t { Gemm, View, FlashAttention, Gelu, Add };

// One way of refusing an append, repeated.
enum class Refused : std::uint8_t {
  UnknownValue,    // an input the graph does not hold
  ViewCount,       // a view that changes the element count
  Broadcast,       // GEMM batch axes 4 and 3 that cannot broadcast
  AttentionWidth,  // attention whose key is narrower than its query
};

[[nodiscard]] std::uint64_t library_chain(std::size_t operations, Reserve reserve);
[[nodiscard]] std::uint64_t floor_chain(std::size_t operations, Reserve reserve);

// Appends `operations` operations of `kind`. The floor has no Gelu or Add.
[[nodiscard]] std::uint64_t library_kind(Kind kind, std::size_t operations);
[[nodiscard]] std::uint64_t floor_kind(Kind kind, std::size_t operations);

// Makes `attempts` refused appends of one sort on a small graph.
[[nodiscard]] std::uint64_t library_refused(Refused refused, std::size_t attempts);
[[nodiscard]] std::uint64_t floor_refused(Refused refused, std::size_t attempts);

// Makes and drops, `attempts` times, the error that the refused append of
// that sort returns, built on its own (refusal_errors.hpp): what the
// refusal cannot avoid beyond the work of an accepted append.
[[nodiscard]] std::uint64_t message_of_refusal(Refused refused, std::size_t attempts);

}  // namespace bench

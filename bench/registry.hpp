#pragma once

// The benchmark families, each registered by a function of its own file and
// all run by main.cpp. Names, as --benchmark_filter sees them:
//
//   chain/N              the four-append chain, N operations, the graph
//                        reserved up front; compared with the floor
//   chain_unreserved/N   the same without reserve, on both sides
//   append/KIND          1000 appends of one kind; compared with the floor
//                        where it has the kind
//   refused/WHY          1000 refused appends; compared with the floor's
//                        refusal and with the accepted append of that kind
//   rule/NAME            1000 calls of broadcast or OpKind::result_shapes
//   extent/NAME          1000 builds, comparisons or decisions of
//                        symbolic extents

namespace bench {

void register_chain_benchmarks();
void register_append_benchmarks();
void register_rule_benchmarks();
void register_extent_benchmarks();

}  // namespace bench

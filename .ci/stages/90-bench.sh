# Builds the benchmarks and runs each once, briefly, to prove they build and
# run; no timing is judged here. The 10^7-operation chain is left out. The
# floor's check does judge: the floor must agree with the library, or every
# ratio measured against it is wrong. header-cost prints what including the
# library costs a caller; it judges nothing either.
set -euo pipefail
build=build/ci-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DSHAPEGRAPH_BUILD_BENCHMARKS=ON -DSHAPEGRAPH_BUILD_TESTS=OFF \
  -DSHAPEGRAPH_BUILD_CHECKS=OFF -DSHAPEGRAPH_BUILD_EXAMPLES=OFF
cmake --build "$build" --target shapegraph-bench shapegraph-run-once shapegraph-heap-once \
  shapegraph-read-back shapegraph-floor-check
"$build/bench/shapegraph-floor-check"
"$build/bench/shapegraph-bench" --benchmark_min_time=0.01 \
  --benchmark_filter='^(chain(_unreserved)?/(1000|10000|100000|1000000)|append|refused|rule|extent)/'
for workload in library library-unreserved floor floor-unreserved; do
  "$build/bench/shapegraph-run-once" "$workload" 1000
done
"$build/bench/shapegraph-heap-once" library 1000
"$build/bench/shapegraph-read-back" 1000
bench/header-cost "$build"
# The ONNX import against ONNX's infer_shapes_path and against mapping the
# file: the chain at a size that keeps the stage short (the figures of
# docs/12-performance.md are for the default, 105,000 nodes), resnet50 and the
# 24-layer decoder with their weights (exported once, kept under the build
# folder; skipped without PyTorch and torchvision).
/usr/bin/python3 bench/onnx-import "${SHAPEGRAPH_RELEASE_BUILD:-build/release}/tools/shapegraph" 6000

# The whole project built and tested with clang++ 19, warnings as errors;
# then every ONNX test model imported by the clang++ build's command and by
# the g++ build's (the README's test command builds it), whose text forms
# must agree byte for byte.
set -euo pipefail
cmake --workflow --preset clang
release="${SHAPEGRAPH_RELEASE_BUILD:-build/release}"
cmake --build "$release" --target shapegraph-command
scripts/check-same-import "$release/tools/shapegraph" build/clang/tools/shapegraph

# ThreadSanitizer (clang++ 19) over the tests that read one builder from
# several threads, whose users() index is built lazily under a lock and an
# atomic, and over the model-based random test. The tsan preset builds the
# two test executables that hold them and selects those cases.
set -euo pipefail
export TSAN_OPTIONS="halt_on_error=1:external_symbolizer_path=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)"
cmake --workflow --preset tsan

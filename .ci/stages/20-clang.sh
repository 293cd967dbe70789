# The whole project built and tested with clang++ 19, warnings as errors.
set -euo pipefail
cmake --workflow --preset clang

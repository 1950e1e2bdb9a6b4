#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite, then the same tests under
# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer, then every fuzz target
# shortly over its committed corpus. Any failure, and any sanitizer report, fails the run.
#
#   build/       the normal build (warnings are errors), as scripts/build.sh makes it
#   build-asan/  clang, -fsanitize=address,undefined; no benchmarks. Leaves out the two LV2
#                test programs that cannot run under a sanitizer (see CMakeLists.txt).
#   build-fuzz/  the libFuzzer targets (scripts/fuzz.sh --regression)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

echo "== the test suite under AddressSanitizer, LeakSanitizer and UBSan (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DZELKOR_SANITIZE=ON -DZELKOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

echo "== fuzz targets over their corpora (build-fuzz/)"
./scripts/fuzz.sh --regression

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
# intercept_tls_get_addr=0: the sanitizer runtime up to LLVM 16 (clang 14 here) takes a dynamic
# TLS block (a thread_local of a module loaded with dlopen, as the plug-in and editor modules
# are) that lies 16 bytes past a page boundary for a glibc 2.19 TLS header, reads a start and
# a size from the heap chunk's header in front of it, and its leak check then scans that
# range and dies ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal error").
# Where a block lands varies from run to run, so some runs failed. Without the interceptor the
# leak check is unchanged: the blocks are ordinary heap blocks, reachable through the thread's
# TLS descriptor, and what they point to is found through them.
sanitizer_asan_options=detect_leaks=1:intercept_tls_get_addr=0
ASAN_OPTIONS=$sanitizer_asan_options:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

echo "== fuzz targets over their corpora (build-fuzz/)"
ASAN_OPTIONS=$sanitizer_asan_options ./scripts/fuzz.sh --regression

#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, LeakSanitizer and UBSan, in
# build-fuzz/) and runs them.
#
#   ./scripts/fuzz.sh [TARGET|all] [SECONDS]  fuzzes TARGET (default: all, one after another)
#                                             for SECONDS each (default 600); also
#                                             ./scripts/fuzz.sh SECONDS
#   ./scripts/fuzz.sh --regression [TARGET]   each target once over its committed corpus, then
#                                             further inputs from a fixed seed, up to a fixed
#                                             number or 5 seconds (run-tests.sh runs this)
#   ./scripts/fuzz.sh --list                  the targets
#
# A long run starts from fuzz/corpus/TARGET/ and keeps the new inputs it finds in
# build-fuzz/corpus/TARGET/, never in the committed corpus. A failure (crash, sanitizer
# report, broken invariant, leak, timeout) is written to build-fuzz/findings/TARGET/ and
# reproduced with `build-fuzz/fuzz/TARGET FILE`. FUZZ_JOBS=N runs N processes at once.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_state_file fuzz_render_command_line fuzz_unit_host_actions fuzz_lv2_run
         fuzz_interface_file fuzz_preferences_file)

# Inputs the regression run makes beyond the committed corpus, per target, and the time it
# may take for them. The unit's Initialize builds every effect (at 384 kHz it takes about a
# second under the sanitizers), which sets the pace of the last three.
declare -A regression_runs=(
  [fuzz_state_file]=3000
  [fuzz_render_command_line]=200
  [fuzz_unit_host_actions]=200
  [fuzz_lv2_run]=100
  [fuzz_interface_file]=3000
  [fuzz_preferences_file]=1000
)
regression_seconds=5

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//' >&2
  exit 2
}

mode=fuzz
if [ "${1:-}" = "--regression" ]; then
  mode=regression
  shift
elif [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
elif [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  usage
fi

chosen=("${targets[@]}")
# Only a number: SECONDS for every target.
[ $# -eq 1 ] && [ "$mode" = fuzz ] && [[ "$1" =~ ^[0-9]+$ ]] && set -- all "$1"
if [ $# -gt 0 ] && [ "$1" != "all" ]; then
  found=no
  for t in "${targets[@]}"; do [ "$t" = "$1" ] && found=yes; done
  if [ "$found" = no ]; then
    echo "fuzz.sh: unknown target $1 (./scripts/fuzz.sh --list shows them)" >&2
    exit 2
  fi
  chosen=("$1")
fi
[ $# -gt 0 ] && shift
seconds=${1:-600}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz.sh: SECONDS is a whole number of seconds, at least 1 (got $seconds)" >&2
  exit 2
fi

./scripts/install-deps.sh
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
    -DZELKOR_FUZZ=ON -DZELKOR_BUILD_TESTS=OFF -DZELKOR_BUILD_BENCH=OFF >/dev/null
fi
build_targets=()
for t in "${chosen[@]}"; do build_targets+=(--target "$t"); done
cmake --build build-fuzz "${build_targets[@]}"

# intercept_tls_get_addr=0: see scripts/run-tests.sh (a fault of the sanitizer runtime's TLS
# handling that can crash the leak check at exit).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
# The font libraries the views draw text with keep caches for the life of the process.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

options_for() {
  local t=$1
  local options=(-timeout=60 -rss_limit_mb=4096 "-artifact_prefix=build-fuzz/findings/$t/")
  [ -f "fuzz/dictionaries/$t.dict" ] && options+=("-dict=fuzz/dictionaries/$t.dict")
  printf '%s\n' "${options[@]}"
}

status=0
for t in "${chosen[@]}"; do
  mkdir -p "build-fuzz/findings/$t" build-fuzz/logs
  mapfile -t options < <(options_for "$t")
  log=build-fuzz/logs/$t.log
  if [ "$mode" = regression ]; then
    # New inputs go to a scratch folder that is emptied first: the committed corpus is only read.
    scratch=build-fuzz/regression/$t
    rm -rf "$scratch"
    mkdir -p "$scratch"
    seeds=$(find "fuzz/corpus/$t" -type f | wc -l)
    runs=$((seeds + ${regression_runs[$t]}))
    start=$(date +%s)
    if "build-fuzz/fuzz/$t" "${options[@]}" -seed=1 "-runs=$runs" \
        "-max_total_time=$regression_seconds" -print_final_stats=1 \
        "$scratch" "fuzz/corpus/$t" >"$log" 2>&1; then
      done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
      echo "fuzz regression: $t clean (${done_runs:-?} inputs: $seeds from the corpus, then" \
           "new ones; $(( $(date +%s) - start )) s)"
    else
      echo "fuzz regression: $t FAILED; the end of $log:" >&2
      tail -n 60 "$log" >&2
      status=1
    fi
  else
    corpus=build-fuzz/corpus/$t
    mkdir -p "$corpus"
    jobs=()
    [ -n "${FUZZ_JOBS:-}" ] && jobs=("-fork=$FUZZ_JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    echo "fuzz: $t for $seconds s (log: $log, findings: build-fuzz/findings/$t/)"
    known=$(ls "build-fuzz/findings/$t" | wc -l)
    if ! "build-fuzz/fuzz/$t" "${options[@]}" "${jobs[@]}" "-max_total_time=$seconds" \
        -print_final_stats=1 "$corpus" "fuzz/corpus/$t" 2>&1 | tee "$log" | grep -E '^(INFO: Seed|#[0-9]+[[:space:]]+(INITED|DONE)|==[0-9]+==ERROR|SUMMARY)'; then
      :
    fi
    if [ "$(ls "build-fuzz/findings/$t" | wc -l)" -gt "$known" ]; then
      echo "fuzz: $t found something: $(ls -t "build-fuzz/findings/$t" | head -n 5 | tr '\n' ' ')" >&2
      echo "      reproduce with build-fuzz/fuzz/$t build-fuzz/findings/$t/FILE" >&2
      status=1
    fi
  fi
done
exit $status

// Zelkor benchmarks: nanoseconds per frame for every effect class and building block at
// 48 kHz, in 256-frame blocks of noise, with flush-to-zero and denormals-are-zero on as during
// rendering. At 48 kHz a frame lasts 20833 ns, so ns_per_frame / 20833 is the share of one
// core that one instance takes.
//
//   zelkor_bench [Google Benchmark options, e.g. --benchmark_min_time=0.2
//                 --benchmark_filter=Effect/]
#include "bench/bench_support.h"

int main(int argc, char** argv) {
  // Registered by hand rather than with the static macros so that the order is fixed: the
  // effects first, then what they are built from.
  zelkor_bench::register_effect_benchmarks();
  zelkor_bench::register_building_block_benchmarks();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

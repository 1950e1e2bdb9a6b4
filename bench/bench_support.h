// What every benchmark of the program shares: the block size and sample rate, the noise that
// feeds the processors, the floating-point mode of the render thread and the per-frame report.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace zelkor_bench {

/// Frames per process_block call, a common host block size.
inline constexpr std::uint32_t kBlockFrames = 256;
/// Blocks of distinct noise the benchmarks cycle through, so that no block repeats the last.
inline constexpr std::size_t kRingBlocks = 64;
inline constexpr std::size_t kRingFrames = kRingBlocks * kBlockFrames;
inline constexpr double kSampleRate = 48000.0;
inline constexpr double kSamplePeriod = 1.0 / kSampleRate;

/// The settings every effect benchmark runs with: rate 1.5 Hz, amplitude 0.5, delay 10 ms,
/// depth 5 ms, feedback 0.3, modulation index 2 and modulation frequency 0.5 times the rate.
inline constexpr double kRateHz = 1.5;
inline constexpr double kAmplitude = 0.5;
inline constexpr double kDelayMilliseconds = 10.0;
inline constexpr double kDepthMilliseconds = 5.0;
inline constexpr double kFeedback = 0.3;
inline constexpr double kModulationIndex = 2.0;
inline constexpr double kModulationFactor = 0.5;

/// Switches on flush-to-zero (MXCSR bit 15) and denormals-are-zero (bit 6) for its lifetime,
/// as the unit does around every render, and restores the previous mode afterwards. Without it
/// a decaying feedback loop or filter tail would be timed on the slow denormal path, which
/// the plug-in never takes.
class Render_Float_Mode {
 public:
  Render_Float_Mode() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushDenormals); }
  ~Render_Float_Mode() { _mm_setcsr(saved); }
  Render_Float_Mode(const Render_Float_Mode&) = delete;
  Render_Float_Mode& operator=(const Render_Float_Mode&) = delete;

 private:
  static constexpr unsigned int kFlushDenormals = 0x8040u;
  unsigned int saved;
};

/// Uniform white noise in [-0.5, 0.5) from xorshift64*: deterministic, the same on every
/// machine, and cheap enough to fill the ring once before timing.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) noexcept : state(seed | 1u) {}
  double next() noexcept {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t r = state * 2685821657736338717ULL;
    return static_cast<double>(r >> 11) * 0x1.0p-53 - 0.5;
  }

 private:
  std::uint64_t state;
};

/// The input of every benchmark: kRingBlocks blocks of independent noise per channel, made
/// once and shared, read-only.
struct Noise_Ring {
  std::vector<double> left;
  std::vector<double> right;

  const double* left_block(std::size_t block) const noexcept {
    return left.data() + block * kBlockFrames;
  }
  const double* right_block(std::size_t block) const noexcept {
    return right.data() + block * kBlockFrames;
  }

  static const Noise_Ring& get() {
    static const Noise_Ring ring = make();
    return ring;
  }

 private:
  static Noise_Ring make() {
    Noise_Ring r;
    r.left.resize(kRingFrames);
    r.right.resize(kRingFrames);
    Noise noise_left(0x5eed0001u);
    Noise noise_right(0x5eed0002u);
    for (double& x : r.left) x = noise_left.next();
    for (double& x : r.right) x = noise_right.next();
    return r;
  }
};

/// The in-place working buffers of one benchmark; each iteration copies a fresh noise block
/// in, since running a block through an effect twice would measure a different signal (a
/// tremolo, for one, would shrink it towards silence).
struct Work_Block {
  std::vector<double> left = std::vector<double>(kBlockFrames);
  std::vector<double> right = std::vector<double>(kBlockFrames);
  std::size_t block = 0;

  /// Copies the next noise block into the left buffer.
  void load_mono(const Noise_Ring& ring) noexcept {
    std::copy_n(ring.left_block(block), kBlockFrames, left.begin());
    block = (block + 1) % kRingBlocks;
  }
  /// Copies the next noise block into both buffers.
  void load_stereo(const Noise_Ring& ring) noexcept {
    std::copy_n(ring.left_block(block), kBlockFrames, left.begin());
    std::copy_n(ring.right_block(block), kBlockFrames, right.begin());
    block = (block + 1) % kRingBlocks;
  }
  /// Keeps the compiler from dropping work whose only result is in the buffers.
  void keep() noexcept {
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
};

/// Reports frames per second (items_per_second) and its inverse, "ns_per_frame". The counter
/// holds seconds per frame: the console prints it with an SI prefix ("12.3ns"), the JSON
/// output as a plain number of seconds (1.23e-08).
inline void report_frames(benchmark::State& state, std::uint32_t frames_per_iteration) {
  const auto frames = static_cast<std::int64_t>(frames_per_iteration);
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(frames),
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

/// Registers a mono/stereo pair of filters as "<mono>/process_sample", "<stereo>/process_sample",
/// "<mono>/process_block" and "<stereo>/process_block": one process_sample call per frame (the
/// way the unit's crossover runs) and the block form, whose history stays in registers for the
/// whole block. `tune` sets each filter up after construction at kSamplePeriod.
template <class Mono, class Stereo, class Tune>
void register_filter_pair(const std::string& mono, const std::string& stereo, Tune tune) {
  benchmark::RegisterBenchmark((mono + "/process_sample").c_str(), [tune](benchmark::State& state) {
    const Render_Float_Mode float_mode;
    const Noise_Ring& ring = Noise_Ring::get();
    Mono filter(kSamplePeriod);
    tune(filter);
    Work_Block work;
    for (auto _ : state) {
      work.load_mono(ring);
      double* x = work.left.data();
      for (std::uint32_t i = 0; i < kBlockFrames; ++i) filter.process_sample(x + i, x[i]);
      work.keep();
    }
    report_frames(state, kBlockFrames);
  });
  benchmark::RegisterBenchmark((stereo + "/process_sample").c_str(), [tune](benchmark::State& state) {
    const Render_Float_Mode float_mode;
    const Noise_Ring& ring = Noise_Ring::get();
    Stereo filter(kSamplePeriod);
    tune(filter);
    Work_Block work;
    for (auto _ : state) {
      work.load_stereo(ring);
      double* l = work.left.data();
      double* r = work.right.data();
      for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
        filter.process_sample(l + i, r + i, l[i], r[i]);
      }
      work.keep();
    }
    report_frames(state, kBlockFrames);
  });
  benchmark::RegisterBenchmark((mono + "/process_block").c_str(), [tune](benchmark::State& state) {
    const Render_Float_Mode float_mode;
    const Noise_Ring& ring = Noise_Ring::get();
    Mono filter(kSamplePeriod);
    tune(filter);
    Work_Block work;
    for (auto _ : state) {
      work.load_mono(ring);
      filter.process_block(work.left.data(), kBlockFrames);
      work.keep();
    }
    report_frames(state, kBlockFrames);
  });
  benchmark::RegisterBenchmark((stereo + "/process_block").c_str(), [tune](benchmark::State& state) {
    const Render_Float_Mode float_mode;
    const Noise_Ring& ring = Noise_Ring::get();
    Stereo filter(kSamplePeriod);
    tune(filter);
    Work_Block work;
    for (auto _ : state) {
      work.load_stereo(ring);
      filter.process_block(work.left.data(), work.right.data(), kBlockFrames);
      work.keep();
    }
    report_frames(state, kBlockFrames);
  });
}

/// Registers the twenty effect classes, mono and stereo.
void register_effect_benchmarks();
/// Registers the biquads, oscillators, delay lines and the copy baseline.
void register_building_block_benchmarks();

}  // namespace zelkor_bench

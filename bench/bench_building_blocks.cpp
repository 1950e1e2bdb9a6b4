// The signal building blocks on their own, 256 frames per iteration like the effects: the
// low-pass biquads, the oscillators (with the FM live oscillator's two sine-skipping cases),
// the fractional and whole-sample delay lines, and the cost of the harness itself.
#include <cmath>
#include <numbers>
#include <vector>

#include "bench/bench_support.h"
#include "dsp/QL_BiQuad.h"
#include "dsp/QL_FM_Live_Oscillator.h"
#include "dsp/QL_FM_Live_Phase_Oscillator.h"
#include "dsp/QL_FM_Oscillator.h"
#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "dsp/QL_Live_Oscillator.h"
#include "dsp/QL_Sample_Delay_Line.h"

namespace zelkor_bench {
namespace {

// Roughly where a crossover sits, with a Butterworth Q.
constexpr double kFilterFrequencyHz = 1000.0;
constexpr double kFilterQ = 0.7071067811865476;

// The effects' line capacities: 0.1 s for the mono lines, 0.5 s for the stereo ones.
constexpr double kMonoLineSeconds = 0.1;
constexpr double kStereoLineSeconds = 0.5;
// 10 ms: the moderate delay as a whole number of samples.
constexpr std::uint32_t kWholeDelaySamples = 480;

// ---- Baseline -------------------------------------------------------------------------------

// Only the block copy and the optimisation barrier that every other benchmark also pays.
void copy_mono(benchmark::State& state) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  Work_Block work;
  for (auto _ : state) {
    work.load_mono(ring);
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

void copy_stereo(benchmark::State& state) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  Work_Block work;
  for (auto _ : state) {
    work.load_stereo(ring);
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

// ---- Biquads --------------------------------------------------------------------------------

// The crossover's kind of setting.
constexpr auto tune = [](auto& filter) {
  filter.set_frequency(kFilterFrequencyHz);
  filter.set_resonance(kFilterQ);
};

// ---- Oscillators ----------------------------------------------------------------------------

/// Fills a block with unipolar values: a block at a time where the class can, as the effects
/// read their LFOs, otherwise (or with `per_sample`) with next_sample_zero_one.
template <class Oscillator>
void run_oscillator(benchmark::State& state, Oscillator& oscillator, bool per_sample = false) {
  const Render_Float_Mode float_mode;
  Work_Block work;
  for (auto _ : state) {
    double* out = work.left.data();
    if constexpr (requires { oscillator.next_block_zero_one(out, kBlockFrames); }) {
      if (!per_sample) {
        oscillator.next_block_zero_one(out, kBlockFrames);
        work.keep();
        continue;
      }
    }
    for (std::uint32_t i = 0; i < kBlockFrames; ++i) out[i] = oscillator.next_sample_zero_one();
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

void fm_live(benchmark::State& state, double index, double factor, bool per_sample = false) {
  QL_FM_Live_Oscillator oscillator(kSamplePeriod, kRateHz, 0.0);
  oscillator.set_modulation_index(index);
  oscillator.set_modulation_factor(factor);
  run_oscillator(state, oscillator, per_sample);
}

// Both sines every sample.
void fm_live_modulated(benchmark::State& state) { fm_live(state, kModulationIndex, kModulationFactor); }
// Index 0: the modulator's sine is skipped.
void fm_live_index_zero(benchmark::State& state) { fm_live(state, 0.0, kModulationFactor); }
// Factor 0: the modulator phase stands still, so a run takes its sine once.
void fm_live_factor_zero(benchmark::State& state) { fm_live(state, kModulationIndex, 0.0); }
// Both sines, one sample per call (process_sample's way).
void fm_live_per_sample(benchmark::State& state) {
  fm_live(state, kModulationIndex, kModulationFactor, true);
}

void live(benchmark::State& state) {
  QL_Live_Oscillator oscillator(kSamplePeriod, kRateHz, 0.0);
  run_oscillator(state, oscillator);
}

void fm_live_phase(benchmark::State& state) {
  QL_FM_Live_Phase_Oscillator oscillator(kSamplePeriod, kRateHz, 0.0);
  oscillator.set_modulation_index(kModulationIndex);
  oscillator.set_modulation_factor(kModulationFactor);
  run_oscillator(state, oscillator);
}

void fm(benchmark::State& state) {
  QL_FM_Oscillator oscillator(kSamplePeriod, kRateHz, 0.0);
  oscillator.set_modulation_index(kModulationIndex);
  oscillator.set_modulation_factor(kModulationFactor);
  run_oscillator(state, oscillator);
}

// ---- Delay lines ----------------------------------------------------------------------------

/// One delay per ring frame, swept like an effect's: 10 ms + 5 ms times a unipolar 1.5 Hz
/// sine. Read from a table so that the sweep itself costs only a load.
const std::vector<double>& swept_delays() {
  static const std::vector<double> delays = [] {
    std::vector<double> d(kRingFrames);
    const double w = 2.0 * std::numbers::pi * kRateHz * kSamplePeriod;
    for (std::size_t n = 0; n < kRingFrames; ++n) {
      const double unipolar = (std::sin(w * static_cast<double>(n)) + 1.0) * 0.5;
      d[n] = kDelayMilliseconds * 0.001 + kDepthMilliseconds * 0.001 * unipolar;
    }
    return d;
  }();
  return delays;
}

// One write, then one read at the moving delay, per frame.
void fractional_mono(benchmark::State& state) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  const std::vector<double>& delays = swept_delays();
  QL_Fractional_Delay_Line_Linear_Interpolation_Mono line(kSampleRate, kMonoLineSeconds);
  Work_Block work;
  for (auto _ : state) {
    const double* d = delays.data() + work.block * kBlockFrames;
    work.load_mono(ring);
    double* x = work.left.data();
    for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
      line.write(x[i]);
      line.read(d[i], x + i);
    }
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

void fractional_stereo(benchmark::State& state) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  const std::vector<double>& delays = swept_delays();
  QL_Fractional_Delay_Line_Linear_Interpolation_Stereo line(kSampleRate, kStereoLineSeconds);
  Work_Block work;
  for (auto _ : state) {
    const double* d = delays.data() + work.block * kBlockFrames;
    work.load_stereo(ring);
    double* l = work.left.data();
    double* r = work.right.data();
    for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
      line.write(l[i], r[i]);
      line.read(d[i], l + i, r + i);
    }
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

// A restart of the stereo 0.5 s line as the chorus and flanger classes own it: after a full
// ring of history (playing), and after one 512-frame block (the unit restarts the active
// effects at every block while the rate or an oscillator value is being dragged).
void fractional_stereo_reset(benchmark::State& state, std::uint32_t writes) {
  QL_Fractional_Delay_Line_Linear_Interpolation_Stereo line(kSampleRate, kStereoLineSeconds);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t i = 0; i < writes; ++i) line.write(0.25, -0.25);
    state.ResumeTiming();
    line.reset(kSampleRate);
    benchmark::ClobberMemory();
  }
}

// One write, then the sample written 480 writes ago, per frame.
void sample_mono(benchmark::State& state) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  QL_Sample_Delay_Line_Mono line(kWholeDelaySamples);
  Work_Block work;
  for (auto _ : state) {
    work.load_mono(ring);
    double* x = work.left.data();
    for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
      line.write(x[i]);
      x[i] = line.read(kWholeDelaySamples);
    }
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

void sample_stereo(benchmark::State& state) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  QL_Sample_Delay_Line_Stereo line(kWholeDelaySamples);
  Work_Block work;
  for (auto _ : state) {
    work.load_stereo(ring);
    double* l = work.left.data();
    double* r = work.right.data();
    for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
      line.write(l[i], r[i]);
      line.read(kWholeDelaySamples, l + i, r + i);
    }
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

}  // namespace

void register_building_block_benchmarks() {
  register_filter_pair<QL_LowPass_BiQuad_Mono, QL_LowPass_BiQuad_Stereo>(
      "BiQuad/LowPass_Mono", "BiQuad/LowPass_Stereo", tune);

  benchmark::RegisterBenchmark("Oscillator/FM_Live/index2_factor0.5", fm_live_modulated);
  benchmark::RegisterBenchmark("Oscillator/FM_Live/index0_factor0.5", fm_live_index_zero);
  benchmark::RegisterBenchmark("Oscillator/FM_Live/index2_factor0", fm_live_factor_zero);
  benchmark::RegisterBenchmark("Oscillator/FM_Live/index2_factor0.5/per_sample",
                               fm_live_per_sample);
  benchmark::RegisterBenchmark("Oscillator/Live", live);
  benchmark::RegisterBenchmark("Oscillator/FM_Live_Phase/index2_factor0.5", fm_live_phase);
  benchmark::RegisterBenchmark("Oscillator/FM/index2_factor0.5", fm);

  benchmark::RegisterBenchmark("DelayLine/Fractional_Mono/write_read", fractional_mono);
  benchmark::RegisterBenchmark("DelayLine/Fractional_Stereo/write_read", fractional_stereo);
  benchmark::RegisterBenchmark("DelayLine/Fractional_Stereo/reset_after_full_ring",
                               [](benchmark::State& state) {
                                 fractional_stereo_reset(
                                     state, static_cast<std::uint32_t>(kSampleRate *
                                                                       kStereoLineSeconds));
                               });
  benchmark::RegisterBenchmark("DelayLine/Fractional_Stereo/reset_after_one_block",
                               [](benchmark::State& state) {
                                 fractional_stereo_reset(state, kBlockFrames);
                               });
  benchmark::RegisterBenchmark("DelayLine/Sample_Mono/write_read", sample_mono);
  benchmark::RegisterBenchmark("DelayLine/Sample_Stereo/write_read", sample_stereo);

  benchmark::RegisterBenchmark("Baseline/Copy_Mono", copy_mono);
  benchmark::RegisterBenchmark("Baseline/Copy_Stereo", copy_stereo);
}

}  // namespace zelkor_bench

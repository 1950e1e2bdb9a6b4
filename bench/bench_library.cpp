// The LFO and band-limited oscillator library and the additional filters, 256 frames per
// iteration like the building blocks: every oscillator class read once per frame through
// next_sample, every filter class per frame (process_sample) and per block (process_block).
//
// These register themselves when the program starts, so they come before the hand-ordered
// benchmarks of bench_main.cpp; --benchmark_filter=Library/ selects them.
#include <cstdint>
#include <string>

#include "bench/bench_support.h"
#include "dsp/QL_BLIT_Oscillator.h"
#include "dsp/QL_BLIT_Sawtooth_Oscillator.h"
#include "dsp/QL_BLIT_Square_Oscillator.h"
#include "dsp/QL_Chamberlain.h"
#include "dsp/QL_Fast_BLIT_Oscillator.h"
#include "dsp/QL_Funky_Oscillator.h"
#include "dsp/QL_NO_LFO.h"
#include "dsp/QL_Peaking_Tone.h"
#include "dsp/QL_Ramp_LFO.h"
#include "dsp/QL_Saw_LFO.h"
#include "dsp/QL_Sin_Ramp_LFO.h"
#include "dsp/QL_Sinusoidal_Oscillator.h"
#include "dsp/QL_Sinusoidal_Zero_One_Oscillator.h"
#include "dsp/QL_Square_Zero_One_LFO.h"
#include "dsp/QL_Toothed_LFO.h"
#include "dsp/QL_Zoelzer.h"

namespace zelkor_bench {
namespace {

// The band-limited oscillators at an audio pitch, where they are meant to run; the LFOs at
// the effects' rate.
constexpr double kPitchHz = 440.0;

// Filter settings: a mid-band frequency, a Butterworth Q for the Zölzer sections, the
// default resonance for the Chamberlain filter and a moderate boost for the peaking one.
constexpr double kFilterFrequencyHz = 1000.0;
constexpr double kZoelzerQ = 0.7071067811865476;
constexpr double kChamberlainResonance = 0.5;
constexpr double kPeakingQ = 0.7;
constexpr double kPeakingGainDb = 6.0;

// ---- Oscillators ----------------------------------------------------------------------------

/// Fills a block with next_sample.
template <class Oscillator>
void oscillator(benchmark::State& state, double frequency) {
  const Render_Float_Mode float_mode;
  Oscillator osc(kSamplePeriod, frequency, 0.0);
  Work_Block work;
  for (auto _ : state) {
    double* out = work.left.data();
    for (std::uint32_t i = 0; i < kBlockFrames; ++i) out[i] = osc.next_sample();
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

// ---- Filters --------------------------------------------------------------------------------

template <class Filter>
void tune(Filter& filter) {
  filter.set_frequency(kFilterFrequencyHz);
  if constexpr (requires { filter.set_gain(0.0); }) {
    filter.set_resonance(kPeakingQ);
    filter.set_gain(kPeakingGainDb);
  } else if constexpr (requires { filter.get_damping(); }) {
    filter.set_resonance(kChamberlainResonance);
  } else {
    filter.set_resonance(kZoelzerQ);
  }
}

template <class Mono, class Stereo>
void register_filter_family(const char* mono_name, const char* stereo_name) {
  register_filter_pair<Mono, Stereo>(std::string("Library/Filter/") + mono_name,
                                     std::string("Library/Filter/") + stereo_name,
                                     [](auto& filter) { tune(filter); });
}

[[maybe_unused]] const bool registered = [] {
  benchmark::RegisterBenchmark("Library/Oscillator/NO_LFO", oscillator<QL_NO_LFO>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Ramp_LFO", oscillator<QL_Ramp_LFO>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Saw_LFO", oscillator<QL_Saw_LFO>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Square_Zero_One_LFO",
                               oscillator<QL_Square_Zero_One_LFO>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Sinusoidal_Oscillator",
                               oscillator<QL_Sinusoidal_Oscillator>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Sinusoidal_Zero_One_Oscillator",
                               oscillator<QL_Sinusoidal_Zero_One_Oscillator>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Funky_Oscillator",
                               oscillator<QL_Funky_Oscillator>, kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Toothed_LFO", oscillator<QL_Toothed_LFO>,
                               kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Sin_Ramp_LFO", oscillator<QL_Sin_Ramp_LFO>,
                               kRateHz);
  benchmark::RegisterBenchmark("Library/Oscillator/BLIT_Oscillator/440Hz",
                               oscillator<QL_BLIT_Oscillator>, kPitchHz);
  benchmark::RegisterBenchmark("Library/Oscillator/BLIT_Square_Oscillator/440Hz",
                               oscillator<QL_BLIT_Square_Oscillator>, kPitchHz);
  benchmark::RegisterBenchmark("Library/Oscillator/BLIT_Sawtooth_Oscillator/440Hz",
                               oscillator<QL_BLIT_Sawtooth_Oscillator>, kPitchHz);
  benchmark::RegisterBenchmark("Library/Oscillator/Fast_BLIT_Oscillator/440Hz",
                               oscillator<QL_Fast_BLIT_Oscillator>, kPitchHz);

  register_filter_family<QL_HighPass_Zoelzer_Mono, QL_HighPass_Zoelzer_Stereo>(
      "HighPass_Zoelzer_Mono", "HighPass_Zoelzer_Stereo");
  register_filter_family<QL_LowPass_Zoelzer_Mono, QL_LowPass_Zoelzer_Stereo>(
      "LowPass_Zoelzer_Mono", "LowPass_Zoelzer_Stereo");
  register_filter_family<QL_LowPass_Chamberlain_Mono, QL_LowPass_Chamberlain_Stereo>(
      "LowPass_Chamberlain_Mono", "LowPass_Chamberlain_Stereo");
  register_filter_family<QL_Peaking_Tone_Mono, QL_Peaking_Tone_Stereo>("Peaking_Tone_Mono",
                                                                      "Peaking_Tone_Stereo");
  return true;
}();

}  // namespace
}  // namespace zelkor_bench

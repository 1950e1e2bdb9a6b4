// The twenty effect classes, each driven the way the unit drives it: built for 48 kHz, given
// the moderate settings, restarted, then fed 256-frame blocks through the virtual
// process_block of its modulation base.
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "effects/QL_Modulation_Analog_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Flanger_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Analog_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Chorus_Effect.h"
#include "effects/QL_Modulation_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Chorus_Effect.h"
#include "effects/QL_Modulation_Pan_Flanger_Effect.h"
#include "effects/QL_Modulation_Pan_Vibrato_Effect.h"
#include "effects/QL_Modulation_Panner_Effect.h"
#include "effects/QL_Modulation_Tremolo_Effect.h"
#include "effects/QL_Modulation_Vibrato_Effect.h"

namespace zelkor_bench {
namespace {

using Mono_Effect = QL_Modulation_Pass_Effect_Mono;
using Stereo_Effect = QL_Modulation_Pass_Effect_Stereo;

// One row of the effect tables: a name for the report and a factory. It is a template over the
// modulation base, so the mono and stereo tables share it while their process_block signatures
// differ.
template <class Base>
struct Effect_Entry {
  // Middle part of the benchmark name, so "Tremolo" in the mono table is reported as
  // Effect/Tremolo/Mono.
  const char* name;
  // Returns a new effect owned by the caller. The lambdas spell out this return type because
  // make_unique alone would deduce a pointer to the derived class, and the lambda would then no
  // longer convert to this function pointer.
  std::unique_ptr<Base> (*make)(double sample_period);
};

// Captureless lambdas, so that each converts to the entry's plain function pointer.
const Effect_Entry<Mono_Effect> kMonoEffects[] = {
    {"Tremolo", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Tremolo_Effect_Mono>(p); }},
    {"Vibrato", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Vibrato_Effect_Mono>(p); }},
    {"Pan", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Panner_Effect_Mono>(p); }},
    {"Pan_Vibrato", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Pan_Vibrato_Effect_Mono>(p); }},
    {"Chorus", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Chorus_Effect_Mono>(p); }},
    {"Analog_Chorus", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Analog_Chorus_Effect_Mono>(p); }},
    {"Flanger", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Flanger_Effect_Mono>(p); }},
    {"Analog_Flanger", [](double p) -> std::unique_ptr<Mono_Effect> { return std::make_unique<QL_Modulation_Analog_Flanger_Effect_Mono>(p); }},
};

// Twelve rows against eight in the mono table: the four pan chorus and pan flanger variants appear
// only here.
const Effect_Entry<Stereo_Effect> kStereoEffects[] = {
    {"Tremolo", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Tremolo_Effect_Stereo>(p); }},
    {"Vibrato", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Vibrato_Effect_Stereo>(p); }},
    {"Pan", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Panner_Effect_Stereo>(p); }},
    {"Pan_Vibrato", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Pan_Vibrato_Effect_Stereo>(p); }},
    {"Chorus", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Chorus_Effect_Stereo>(p); }},
    {"Analog_Chorus", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Analog_Chorus_Effect_Stereo>(p); }},
    {"Pan_Chorus", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Pan_Chorus_Effect_Stereo>(p); }},
    {"Analog_Pan_Chorus", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>(p); }},
    {"Flanger", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Flanger_Effect_Stereo>(p); }},
    {"Analog_Flanger", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Analog_Flanger_Effect_Stereo>(p); }},
    {"Pan_Flanger", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Pan_Flanger_Effect_Stereo>(p); }},
    {"Analog_Pan_Flanger", [](double p) -> std::unique_ptr<Stereo_Effect> { return std::make_unique<QL_Modulation_Analog_Pan_Flanger_Effect_Stereo>(p); }},
};

/// The unit's order: every value handed over, then a restart, as after a rate change.
template <class Base>
void apply_moderate_settings(Base& effect) {
  effect.set_amplitude(kAmplitude);
  // Delay and depth are handed over in milliseconds, unlike swept_delays in the building blocks,
  // which scales the same constants by 0.001.
  effect.set_delay(kDelayMilliseconds);
  effect.set_depth(kDepthMilliseconds);
  effect.set_rate(kRateHz);
  // Despite the setter's name, this is the same factor that the FM oscillator benchmarks pass to
  // set_modulation_factor.
  effect.set_modulation_frequency(kModulationFactor);
  effect.set_modulation_index(kModulationIndex);
  effect.set_feedback(kFeedback);
  // Handing the effect its own period back leaves the rate at 48 kHz and serves only as the
  // restart. It stays last so that the restart happens with all the values above in place.
  effect.set_sample_period(effect.get_sample_period());
}

// Construction and settings come before the loop, so only the loop body is timed. The effect lives
// through all iterations, so its state carries over from block to block.
void run_mono(benchmark::State& state, const Effect_Entry<Mono_Effect>& entry) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  const std::unique_ptr<Mono_Effect> effect = entry.make(kSamplePeriod);
  apply_moderate_settings(*effect);
  Work_Block work;
  for (auto _ : state) {
    // process_block works in place, so the block is refilled each time; otherwise the effect would
    // be fed its own previous output. The copy is timed too, and Baseline/Copy_Mono shows its
    // share.
    work.load_mono(ring);
    effect->process_block(work.left.data(), kBlockFrames);
    work.keep();
  }
  report_frames(state, kBlockFrames);
}

// Same course as run_mono with separate left and right buffers; Baseline/Copy_Stereo is the
// matching copy cost.
void run_stereo(benchmark::State& state, const Effect_Entry<Stereo_Effect>& entry) {
  const Render_Float_Mode float_mode;
  const Noise_Ring& ring = Noise_Ring::get();
  const std::unique_ptr<Stereo_Effect> effect = entry.make(kSamplePeriod);
  apply_moderate_settings(*effect);
  Work_Block work;
  for (auto _ : state) {
    work.load_stereo(ring);
    effect->process_block(work.left.data(), work.right.data(), kBlockFrames);
    work.keep();
  }
  // A left and right pair counts as one frame: 256 per iteration, not 512, so the figure is the
  // cost of both channels together.
  report_frames(state, kBlockFrames);
}

}  // namespace

// Only registers; an effect is built when its benchmark runs. Table order gives the registration
// order, mono before stereo.
void register_effect_benchmarks() {
  // The lambda keeps a reference to the entry and runs after this function has returned. That
  // works because entry refers to an element of a namespace-scope array; a by-value loop variable
  // would leave it dangling.
  for (const auto& entry : kMonoEffects) {
    benchmark::RegisterBenchmark((std::string("Effect/") + entry.name + "/Mono").c_str(),
                                 [&entry](benchmark::State& state) { run_mono(state, entry); });
  }
  for (const auto& entry : kStereoEffects) {
    benchmark::RegisterBenchmark((std::string("Effect/") + entry.name + "/Stereo").c_str(),
                                 [&entry](benchmark::State& state) { run_stereo(state, entry); });
  }
}

}  // namespace zelkor_bench

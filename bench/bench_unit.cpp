// The whole unit as a host drives it: opened through ZelkorEntry, 48 kHz stereo, initialised,
// its parameter events delivered, then 512-frame blocks of noise rendered through
// AudioUnitProcess into separate output buffers. Once with the default settings (two
// tremolos through the crossover), then with each family compared against other plug-ins
// (chorus, flanger, tremolo, pan, vibrato) and the heaviest type, the analog chorus, on both
// channels with the moderate settings every effect benchmark uses.
//
// Besides ns_per_frame it reports "x_realtime": seconds of audio rendered per second of
// processing, so 100 means one instance takes 1 % of a core, and "instance_MB": the heap one
// initialised instance holds.
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/bench_support.h"
#include "platform/audio_unit/AUComponent.h"
#include "platform/audio_unit/RunLoop.h"
#include "unit/Zelkor.h"
#include "unit/ZelkorParameters.h"

namespace zelkor_bench {
namespace {

constexpr std::uint32_t kUnitBlockFrames = 512;
constexpr std::size_t kUnitRingBlocks = kRingFrames / kUnitBlockFrames;

struct Unit_Setting {
  AudioUnitParameterID id;
  float value;
};

/// One effect type on both channels, moderate values, a little dry signal.
std::vector<Unit_Setting> settings_for_type(float effect_type) {
  std::vector<Unit_Setting> s;
  for (const bool two : {false, true}) {
    const AudioUnitParameterID o = two ? 8u : 0u;
    s.push_back({kZelkorParam_EffectTypeOne + o, effect_type});
    s.push_back({kZelkorParam_AmplitudeOne + o, static_cast<float>(kAmplitude)});
    s.push_back({kZelkorParam_RateOne + o, static_cast<float>(kRateHz)});
    s.push_back({kZelkorParam_DelayOne + o, static_cast<float>(kDelayMilliseconds)});
    s.push_back({kZelkorParam_DepthOne + o, static_cast<float>(kDepthMilliseconds)});
    s.push_back({kZelkorParam_ModIndexOne + o, static_cast<float>(kModulationIndex)});
    s.push_back({kZelkorParam_FrequencyModOne + o, static_cast<float>(kModulationFactor)});
  }
  s.push_back({kZelkorParam_FeedbackOne, static_cast<float>(kFeedback)});
  s.push_back({kZelkorParam_FeedbackTwo, static_cast<float>(kFeedback)});
  s.push_back({kZelkorParam_DryLevelOne, -20.0f});
  s.push_back({kZelkorParam_DryLevelTwo, -20.0f});
  return s;
}

/// The noise ring as the float samples a host hands over.
struct Float_Ring {
  std::vector<float> left;
  std::vector<float> right;

  static const Float_Ring& get() {
    static const Float_Ring ring = [] {
      const Noise_Ring& noise = Noise_Ring::get();
      Float_Ring r;
      for (double x : noise.left) r.left.push_back(static_cast<float>(x));
      for (double x : noise.right) r.right.push_back(static_cast<float>(x));
      return r;
    }();
    return ring;
  }
};

void run_unit(benchmark::State& state, const std::vector<Unit_Setting>& settings) {
  const std::size_t heap_before = mallinfo2().uordblks;
  AudioComponentInstance unit = nullptr;
  if (AudioComponentInstanceNew(ZelkorEntry, &unit) != noErr) {
    state.SkipWithError("the unit did not open");
    return;
  }
  AudioStreamBasicDescription format;
  format.mSampleRate = kSampleRate;
  format.mChannelsPerFrame = 2;
  for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
    AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof(format));
  }
  for (const Unit_Setting& s : settings) {
    AudioUnitSetParameter(unit, s.id, kAudioUnitScope_Global, 0, s.value, 0);
  }
  if (AudioUnitInitialize(unit) != noErr) {
    state.SkipWithError("the unit did not initialise");
    AudioComponentInstanceDispose(unit);
    return;
  }
  // The values reach the signal path through the unit's own listener on this thread.
  RunLoop::current()->run_until_idle(std::chrono::milliseconds(200));
  // Heap held by one initialised instance (all forty effects, their lines and buffers).
  const double instance_bytes = static_cast<double>(mallinfo2().uordblks - heap_before);

  const Float_Ring& ring = Float_Ring::get();
  std::vector<float> out_left(kUnitBlockFrames), out_right(kUnitBlockFrames);
  constexpr std::uint32_t bytes = kUnitBlockFrames * sizeof(float);
  std::size_t block = 0;
  OSStatus status = noErr;
  for (auto _ : state) {
    const std::size_t offset = block * kUnitBlockFrames;
    AudioBufferList in;
    in.mNumberBuffers = 2;
    in.mBuffers[0] = AudioBuffer{1, bytes, const_cast<float*>(ring.left.data() + offset)};
    in.mBuffers[1] = AudioBuffer{1, bytes, const_cast<float*>(ring.right.data() + offset)};
    AudioBufferList out;
    out.mNumberBuffers = 2;
    out.mBuffers[0] = AudioBuffer{1, bytes, out_left.data()};
    out.mBuffers[1] = AudioBuffer{1, bytes, out_right.data()};
    AudioUnitRenderActionFlags flags = 0;
    status |= AudioUnitProcess(unit, &flags, nullptr, kUnitBlockFrames, &in, &out);
    benchmark::DoNotOptimize(out_left.data());
    benchmark::DoNotOptimize(out_right.data());
    benchmark::ClobberMemory();
    block = (block + 1) % kUnitRingBlocks;
  }
  if (status != noErr) state.SkipWithError("a render call failed");
  report_frames(state, kUnitBlockFrames);
  state.counters["instance_MB"] = instance_bytes / 1.0e6;
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kUnitBlockFrames) / kSampleRate,
                         benchmark::Counter::kIsIterationInvariantRate);
  AudioComponentInstanceDispose(unit);
}

// Registered when the program starts, ahead of the effect and building-block benchmarks
// that main registers.
const bool kRegistered = [] {
  benchmark::RegisterBenchmark("Unit/Default/Stereo",
                               [](benchmark::State& state) { run_unit(state, {}); });
  // The families compared with other plug-ins, then the heaviest type, the analog chorus.
  static const struct {
    const char* name;
    float type;
  } kTypes[] = {{"Unit/Chorus/Stereo", 4.0f},  {"Unit/Flanger/Stereo", 8.0f},
                {"Unit/Tremolo/Stereo", 0.0f}, {"Unit/Pan/Stereo", 2.0f},
                {"Unit/Vibrato/Stereo", 1.0f}, {"Unit/Analog_Chorus/Stereo", 5.0f}};
  for (const auto& t : kTypes) {
    const std::vector<Unit_Setting> settings = settings_for_type(t.type);
    benchmark::RegisterBenchmark(t.name, [settings](benchmark::State& state) {
      run_unit(state, settings);
    });
  }
  return true;
}();

}  // namespace
}  // namespace zelkor_bench

// Shared helpers of the effect tests: one handle that drives any of the twenty modulation
// effects (mono or stereo) through the same calls, the table of all twenty classes, the
// parameter sets the unit can send, and deterministic test signals.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "effects/QL_Effect.h"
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

namespace effect_test {

/// The seven values the unit sends to an effect, in the units it sends them: rate in Hz,
/// amplitude linear, delay and depth in milliseconds, feedback, modulation index and
/// modulation frequency (factor).
struct Settings {
  double rate;
  double amplitude;
  double delay_ms;
  double depth_ms;
  double feedback;
  double index;
  double factor;
};

/// Non-trivial settings with every value non-zero, and a second set for mid-run changes. The
/// depths are values whose product with 0.001 differs from their quotient by 1000.
inline constexpr Settings kBusySettings{3.7, 0.6, 7.0, 1.3, 0.45, 2.5, 1.75};
inline constexpr Settings kOtherSettings{11.3, 0.85, 4.5, 13.7, -0.7, 0.8, 3.5};

/// Calls the seven setters in the unit's parameter order.
template <class Effect>
void apply_settings(Effect& effect, const Settings& s) {
  effect.set_rate(s.rate);
  effect.set_amplitude(s.amplitude);
  effect.set_delay(s.delay_ms);
  effect.set_depth(s.depth_ms);
  effect.set_feedback(s.feedback);
  effect.set_modulation_index(s.index);
  effect.set_modulation_frequency(s.factor);
}

/// Any of the twenty effects behind one set of calls. A mono effect processes the left sample
/// of a frame and leaves the right one alone.
class Effect_Handle {
 public:
  explicit Effect_Handle(std::unique_ptr<QL_Modulation_Pass_Effect_Mono> effect)
      : mono(std::move(effect)) {}
  explicit Effect_Handle(std::unique_ptr<QL_Modulation_Pass_Effect_Stereo> effect)
      : stereo(std::move(effect)) {}

  bool is_stereo() const { return stereo != nullptr; }

  void set_rate(double v) { mono ? mono->set_rate(v) : stereo->set_rate(v); }
  void set_amplitude(double v) { mono ? mono->set_amplitude(v) : stereo->set_amplitude(v); }
  void set_delay(double v) { mono ? mono->set_delay(v) : stereo->set_delay(v); }
  void set_depth(double v) { mono ? mono->set_depth(v) : stereo->set_depth(v); }
  void set_feedback(double v) { mono ? mono->set_feedback(v) : stereo->set_feedback(v); }
  void set_modulation_index(double v) {
    mono ? mono->set_modulation_index(v) : stereo->set_modulation_index(v);
  }
  void set_modulation_frequency(double v) {
    mono ? mono->set_modulation_frequency(v) : stereo->set_modulation_frequency(v);
  }
  void apply(const Settings& s) { apply_settings(*this, s); }

  void frame(double& left, double& right) {
    if (mono) {
      mono->process_sample(&left);
    } else {
      stereo->process_sample(&left, &right);
    }
  }
  void block(double* left, double* right, std::uint32_t count) {
    if (mono) {
      mono->process_block(left, count);
    } else {
      stereo->process_block(left, right, count);
    }
  }
  void set_sample_period(double period) {
    mono ? mono->set_sample_period(period) : stereo->set_sample_period(period);
  }
  /// How the unit restarts an effect: the unchanged period handed back.
  void restart() { set_sample_period(sample_period()); }
  void reset() { mono ? mono->reset() : stereo->reset(); }

  double feedback() const { return mono ? mono->get_feedback() : stereo->get_feedback(); }
  double sample_period() const {
    return mono ? mono->get_sample_period() : stereo->get_sample_period();
  }

 private:
  std::unique_ptr<QL_Modulation_Pass_Effect_Mono> mono;
  std::unique_ptr<QL_Modulation_Pass_Effect_Stereo> stereo;
};

enum class Family { tremolo, panner, vibrato, pan_vibrato, chorus, flanger };

struct Effect_Class {
  const char* name;
  bool stereo;
  Family family;
  Effect_Handle (*make)(double period);
};

template <class Effect>
Effect_Handle make_handle(double period) {
  if constexpr (std::is_base_of_v<QL_Modulation_Pass_Effect_Mono, Effect>) {
    return Effect_Handle(std::unique_ptr<QL_Modulation_Pass_Effect_Mono>(new Effect(period)));
  } else {
    return Effect_Handle(std::unique_ptr<QL_Modulation_Pass_Effect_Stereo>(new Effect(period)));
  }
}

/// Every modulation effect class: eight mono, twelve stereo.
inline const std::vector<Effect_Class>& all_effect_classes() {
  static const std::vector<Effect_Class> classes{
      {"Tremolo_Mono", false, Family::tremolo, &make_handle<QL_Modulation_Tremolo_Effect_Mono>},
      {"Tremolo_Stereo", true, Family::tremolo,
       &make_handle<QL_Modulation_Tremolo_Effect_Stereo>},
      {"Panner_Mono", false, Family::panner, &make_handle<QL_Modulation_Panner_Effect_Mono>},
      {"Panner_Stereo", true, Family::panner, &make_handle<QL_Modulation_Panner_Effect_Stereo>},
      {"Vibrato_Mono", false, Family::vibrato, &make_handle<QL_Modulation_Vibrato_Effect_Mono>},
      {"Vibrato_Stereo", true, Family::vibrato,
       &make_handle<QL_Modulation_Vibrato_Effect_Stereo>},
      {"Pan_Vibrato_Mono", false, Family::pan_vibrato,
       &make_handle<QL_Modulation_Pan_Vibrato_Effect_Mono>},
      {"Pan_Vibrato_Stereo", true, Family::pan_vibrato,
       &make_handle<QL_Modulation_Pan_Vibrato_Effect_Stereo>},
      {"Chorus_Mono", false, Family::chorus, &make_handle<QL_Modulation_Chorus_Effect_Mono>},
      {"Chorus_Stereo", true, Family::chorus, &make_handle<QL_Modulation_Chorus_Effect_Stereo>},
      {"Analog_Chorus_Mono", false, Family::chorus,
       &make_handle<QL_Modulation_Analog_Chorus_Effect_Mono>},
      {"Analog_Chorus_Stereo", true, Family::chorus,
       &make_handle<QL_Modulation_Analog_Chorus_Effect_Stereo>},
      {"Pan_Chorus_Stereo", true, Family::chorus,
       &make_handle<QL_Modulation_Pan_Chorus_Effect_Stereo>},
      {"Analog_Pan_Chorus_Stereo", true, Family::chorus,
       &make_handle<QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>},
      {"Flanger_Mono", false, Family::flanger, &make_handle<QL_Modulation_Flanger_Effect_Mono>},
      {"Flanger_Stereo", true, Family::flanger,
       &make_handle<QL_Modulation_Flanger_Effect_Stereo>},
      {"Analog_Flanger_Mono", false, Family::flanger,
       &make_handle<QL_Modulation_Analog_Flanger_Effect_Mono>},
      {"Analog_Flanger_Stereo", true, Family::flanger,
       &make_handle<QL_Modulation_Analog_Flanger_Effect_Stereo>},
      {"Pan_Flanger_Stereo", true, Family::flanger,
       &make_handle<QL_Modulation_Pan_Flanger_Effect_Stereo>},
      {"Analog_Pan_Flanger_Stereo", true, Family::flanger,
       &make_handle<QL_Modulation_Analog_Pan_Flanger_Effect_Stereo>},
  };
  return classes;
}

/// Test-name generator for suites parameterised over Effect_Class.
struct Effect_Class_Name {
  std::string operator()(const testing::TestParamInfo<Effect_Class>& info) const {
    return info.param.name;
  }
};

inline void PrintTo(const Effect_Class& c, std::ostream* os) { *os << c.name; }

/// Deterministic uniform noise in [-1, 1) (xorshift32), the same on every platform.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state(seed == 0 ? 0x9e3779b9U : seed) {}
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state;
};

/// A busy test signal: two sines (one in the flangers' comb range) plus noise, peak below 1.
inline std::vector<double> test_signal(std::size_t count, std::uint32_t seed) {
  Noise noise(seed);
  std::vector<double> x(count);
  const double f1 = 0.0123 + 0.001 * static_cast<double>(seed % 7);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n);
    x[n] = 0.4 * std::sin(2.0 * std::numbers::pi * f1 * t) +
           0.25 * std::sin(2.0 * std::numbers::pi * 0.0731 * t) + 0.3 * noise.next();
  }
  return x;
}

/// x[n] = n + 1: a read that lags d samples behind the last write returns n + 1 - d, so the
/// delay an effect applies can be read off its output.
inline std::vector<double> ramp(std::size_t count) {
  std::vector<double> x(count);
  for (std::size_t n = 0; n < count; ++n) x[n] = static_cast<double>(n + 1);
  return x;
}

inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

/// The LFO value (unipolar) of a plain sine LFO with phase offset `cycles` at frame n:
/// (sin(2 pi (cycles + rate n / fs)) + 1) / 2.
inline double sine_lfo(double rate, double sample_rate, std::size_t n, double cycles) {
  const double phase = cycles + rate * static_cast<double>(n) / sample_rate;
  return (std::sin(2.0 * std::numbers::pi * phase) + 1.0) * 0.5;
}

}  // namespace effect_test

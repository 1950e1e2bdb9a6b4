/*
 * Computes the output an effect unit is expected to give and pairs that model with a real unit
 * driven by the same calls. Values are written to a store, a delivery hands the posted ones to the
 * listener, and the next render passes them to effects and filters before its first frame. Each
 * render runs the input through two effects in parallel, adds dry signal, low-passes channel one,
 * high-passes channel two and sums them. The stereo and mono paths own separate effects and
 * filters but share values and pending flags, so whichever path renders first takes the changes.
 */
#include "reference_unit.h"

#include <cmath>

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
#include "unit/ZelkorParameters.h"

namespace unit_test {

std::unique_ptr<QL_Modulation_Pass_Effect_Stereo> make_stereo_effect(std::size_t index,
                                                                      double p) {
  switch (index) {
    case 0: return std::make_unique<QL_Modulation_Tremolo_Effect_Stereo>(p);
    case 1: return std::make_unique<QL_Modulation_Vibrato_Effect_Stereo>(p);
    case 2: return std::make_unique<QL_Modulation_Panner_Effect_Stereo>(p);
    case 3: return std::make_unique<QL_Modulation_Pan_Vibrato_Effect_Stereo>(p);
    case 4: return std::make_unique<QL_Modulation_Chorus_Effect_Stereo>(p);
    case 5: return std::make_unique<QL_Modulation_Analog_Chorus_Effect_Stereo>(p);
    case 6: return std::make_unique<QL_Modulation_Pan_Chorus_Effect_Stereo>(p);
    case 7: return std::make_unique<QL_Modulation_Analog_Pan_Chorus_Effect_Stereo>(p);
    case 8: return std::make_unique<QL_Modulation_Flanger_Effect_Stereo>(p);
    case 9: return std::make_unique<QL_Modulation_Analog_Flanger_Effect_Stereo>(p);
    case 10: return std::make_unique<QL_Modulation_Pan_Flanger_Effect_Stereo>(p);
    default: return std::make_unique<QL_Modulation_Analog_Pan_Flanger_Effect_Stereo>(p);
  }
}

std::unique_ptr<QL_Modulation_Pass_Effect_Mono> make_mono_effect(std::size_t index, double p) {
  // Switches on the slot, not on the type: types 4 and 6 both map to slot 4 and build the plain
  // chorus, 8 and 10 both build the plain flanger. Slots 6, 7, 10 and 11 do not occur in the
  // table, and slot 9 is the default. The table is read unchecked, so index must be below 12.
  switch (kMonoInstanceOfType[index]) {
    case 0: return std::make_unique<QL_Modulation_Tremolo_Effect_Mono>(p);
    case 1: return std::make_unique<QL_Modulation_Vibrato_Effect_Mono>(p);
    case 2: return std::make_unique<QL_Modulation_Panner_Effect_Mono>(p);
    case 3: return std::make_unique<QL_Modulation_Pan_Vibrato_Effect_Mono>(p);
    case 4: return std::make_unique<QL_Modulation_Chorus_Effect_Mono>(p);
    case 5: return std::make_unique<QL_Modulation_Analog_Chorus_Effect_Mono>(p);
    case 8: return std::make_unique<QL_Modulation_Flanger_Effect_Mono>(p);
    default: return std::make_unique<QL_Modulation_Analog_Flanger_Effect_Mono>(p);
  }
}

double decibels_to_gain(float decibels) {
  // The factor 0.05 is the division by 20 of the amplitude formula: 12 dB gives 10^0.6, about
  // 3.98, and 0 dB gives exactly 1. A NaN fails the comparison and yields 0.
  return decibels > -79.0f ? std::pow(10.0, 0.05 * static_cast<double>(decibels)) : 0.0;
}

// ---- reference unit ---------------------------------------------------------------------------

Reference_Unit::Reference_Unit(double rate) : sample_rate(rate), sample_period(1.0 / rate) {
  // Only the store gets the defaults. Nothing is posted, so the gains stay at 0 and renders are
  // silent until a delivery.
  for (std::uint32_t id = 0; id < kParameterCount; ++id) {
    stored[id] = kExpectedParameters[id].default_value;
  }
  low_pass_stereo = std::make_unique<QL_LowPass_BiQuad_Stereo>(sample_period);
  high_pass_stereo = std::make_unique<QL_HighPass_BiQuad_Stereo>(sample_period);
  low_pass_mono = std::make_unique<QL_LowPass_BiQuad_Mono>(sample_period);
  high_pass_mono = std::make_unique<QL_HighPass_BiQuad_Mono>(sample_period);
}

QL_Modulation_Pass_Effect_Stereo* Reference_Unit::Channel::active_stereo(double period) {
  // A late-built instance gets the sample period of the moment, so it needs no share in earlier
  // restarts.
  if (!stereo[type]) stereo[type] = make_stereo_effect(type, period);
  return stereo[type].get();
}

QL_Modulation_Pass_Effect_Mono* Reference_Unit::Channel::active_mono(double period) {
  const std::size_t slot = kMonoInstanceOfType[type];
  // The factory takes the type and maps it to the slot itself. Because types 4 and 6 meet in one
  // slot, switching between them in mono keeps the same instance.
  if (!mono[slot]) mono[slot] = make_mono_effect(type, period);
  return mono[slot].get();
}

void Reference_Unit::deliver_pending() {
  for (std::uint32_t id = 0; id < kParameterCount; ++id) {
    if (!posted[id]) continue;
    // One flag per id means that several posts before a delivery collapse into one call with the
    // latest stored value. Delivery runs in ascending id order, not in the order of posting.
    posted[id] = false;
    listen(id, stored[id]);
  }
}

void Reference_Unit::listen(AudioUnitParameterID id, float v) {
  if (id >= kParameterCount) return;
  if (id == kZelkorParam_EffectTypeOne || id == kZelkorParam_EffectTypeTwo) {
    // Rounds to the nearest type, with ties to even in the default rounding mode: 2.5 selects 2,
    // 11.4 selects 11, and 11.5 becomes 12 and is refused. Types are refused rather than clamped,
    // and NaN fails both comparisons.
    const double index = std::nearbyint(static_cast<double>(v));
    if (index >= 0.0 && index <= 11.0) {
      const bool first = id == kZelkorParam_EffectTypeOne;
      (first ? channel_one : channel_two).type = static_cast<std::size_t>(index);
      (first ? type_switched_one : type_switched_two) = true;
    }
    // Raised even for a refused index. The type and its switched flag then stay as they were, so
    // the next render hands over the values and restarts the oscillators.
    parameters_changed = true;
    effects_need_restart = true;
    return;
  }
  // NaN compares false with both limits, so the clamp below would let it through into gains and
  // filters.
  if (std::isnan(v)) return;
  const Expected_Parameter& p = kExpectedParameters[id];
  if (v < p.minimum) v = p.minimum;
  if (v > p.maximum) v = p.maximum;
  const double x = static_cast<double>(v);
  bool restart = false;
  switch (id) {
    // The four gains return early because the frame loops read them directly; they need no
    // hand-over and raise no flag.
    case kZelkorParam_OutputLevelOne: output_gain_one = decibels_to_gain(v); return;
    case kZelkorParam_OutputLevelTwo: output_gain_two = decibels_to_gain(v); return;
    case kZelkorParam_DryLevelOne: dry_gain_one = decibels_to_gain(v); return;
    case kZelkorParam_DryLevelTwo: dry_gain_two = decibels_to_gain(v); return;
    case kZelkorParam_AmplitudeOne: one.amplitude = x; break;
    // Rate, modulation index and modulation frequency ask for a restart. The restart flag is
    // common to both channels, so a new rate for channel one also restarts the oscillators of
    // channel two.
    case kZelkorParam_RateOne: one.rate = x; restart = true; break;
    case kZelkorParam_DelayOne: one.delay = x; break;
    case kZelkorParam_DepthOne: one.depth = x; break;
    case kZelkorParam_ModIndexOne: one.modulation_index = x; restart = true; break;
    case kZelkorParam_FrequencyModOne: one.modulation_frequency = x; restart = true; break;
    case kZelkorParam_FeedbackOne: one.feedback = x; break;
    case kZelkorParam_AmplitudeTwo: two.amplitude = x; break;
    case kZelkorParam_RateTwo: two.rate = x; restart = true; break;
    case kZelkorParam_DelayTwo: two.delay = x; break;
    case kZelkorParam_DepthTwo: two.depth = x; break;
    case kZelkorParam_ModIndexTwo: two.modulation_index = x; restart = true; break;
    case kZelkorParam_FrequencyModTwo: two.modulation_frequency = x; restart = true; break;
    case kZelkorParam_FeedbackTwo: two.feedback = x; break;
    case kZelkorParam_SplitFrequency: split_frequency = x; break;
    case kZelkorParam_SplitResonance: split_resonance = x; break;
    default: return;
  }
  parameters_changed = true;
  if (restart) effects_need_restart = true;
}

void Reference_Unit::restart_everything() {
  // Covers idle instances as well as the running ones, so an effect selected later does not come
  // back with an old sample period or old state. Empty slots are skipped.
  for (Channel* c : {&channel_one, &channel_two}) {
    for (auto& e : c->stereo) {
      if (e) e->set_sample_period(sample_period);
    }
    for (auto& e : c->mono) {
      if (e) e->set_sample_period(sample_period);
    }
  }
  low_pass_stereo->set_sample_period(sample_period);
  high_pass_stereo->set_sample_period(sample_period);
  low_pass_mono->set_sample_period(sample_period);
  high_pass_mono->set_sample_period(sample_period);
}

void Reference_Unit::reset(double new_sample_rate) {
  sample_rate = new_sample_rate;
  sample_period = 1.0 / new_sample_rate;
  // Must follow the assignment of sample_period, which it passes to every instance. The posted
  // values reach the listener only at the next delivery.
  restart_everything();
  post_all();
}

void Reference_Unit::initialize_again(double new_sample_rate, bool new_slice_size) {
  // With the same rate and slice size the effects and filters keep their state, and only the
  // parameters are posted again.
  if (new_sample_rate != sample_rate || new_slice_size) {
    sample_rate = new_sample_rate;
    sample_period = 1.0 / new_sample_rate;
    restart_everything();
  }
  post_all();
}

double Reference_Unit::crossover(double hz) const {
  // At 8000 Hz a request for 4000 Hz or more becomes 3996 Hz, while 3999 Hz passes unchanged
  // because it is still below half the rate.
  return hz >= 0.5 * sample_rate ? 0.4995 * sample_rate : hz;
}

namespace {

/// A restart: a switched effect restarts clean, any other only its LFOs.
template <class Effect>
void restart(Effect* e, bool switched, double period) {
  if (switched) {
    e->set_sample_period(period);
  } else {
    e->restart_oscillators();
  }
}

// Hands over all seven values whichever one changed, so an instance that has just been selected or
// built gets the complete set.
template <class Effect>
void hand_values(Effect* e, const Reference_Unit::Channel_Values& v) {
  e->set_amplitude(v.amplitude);
  e->set_delay(v.delay);
  e->set_depth(v.depth);
  e->set_rate(v.rate);
  e->set_modulation_frequency(v.modulation_frequency);
  e->set_modulation_index(v.modulation_index);
  e->set_feedback(v.feedback);
}

// Keeps NaN and infinity out of the delay lines and filter states, where feedback could carry them
// into later output.
double finite_or_silence(float x) { return std::isfinite(x) ? static_cast<double>(x) : 0.0; }

}  // namespace

Block Reference_Unit::render_stereo(const Block& input) {
  const Render_Float_Mode float_mode;
  QL_Modulation_Pass_Effect_Stereo* e1 = channel_one.active_stereo(sample_period);
  QL_Modulation_Pass_Effect_Stereo* e2 = channel_two.active_stereo(sample_period);
  // Runs before the frame loop, so a block of 0 frames also takes the changes and clears the
  // flags.
  if (parameters_changed) {
    hand_values(e1, one);
    hand_values(e2, two);
    high_pass_stereo->set_frequency(forced_high_pass_hz.value_or(crossover(split_frequency)));
    low_pass_stereo->set_frequency(forced_low_pass_hz.value_or(crossover(split_frequency)));
    high_pass_stereo->set_resonance(split_resonance);
    low_pass_stereo->set_resonance(split_resonance);
    // The restart follows the hand-over, so the oscillators start again with the new rate and
    // modulation already set.
    if (effects_need_restart) {
      restart(e1, type_switched_one, sample_period);
      restart(e2, type_switched_two, sample_period);
      effects_need_restart = type_switched_one = type_switched_two = false;
    }
    parameters_changed = false;
  }
  Block out;
  out.left.resize(input.frames());
  out.right.resize(input.frames());
  for (std::size_t i = 0; i < input.frames(); ++i) {
    const double a = finite_or_silence(input.left[i]);
    const double b = finite_or_silence(input.right[i]);
    double l1 = a, r1 = b, l2 = a, r2 = b;
    e1->process_sample(&l1, &r1);
    e2->process_sample(&l2, &r2);
    // The dry signal joins ahead of the filter, so it is band-limited together with the effect
    // output.
    l1 = dry_gain_one * a + l1;
    r1 = dry_gain_one * b + r1;
    l2 = dry_gain_two * a + l2;
    r2 = dry_gain_two * b + r2;
    low_pass_stereo->process_sample(&l1, &r1, l1, r1);
    high_pass_stereo->process_sample(&l2, &r2, l2, r2);
    // The conversion with its clip is applied to the sum, not to each channel, so two loud
    // channels of opposite sign can still cancel.
    out.left[i] = to_output_sample(output_gain_one * l1 + output_gain_two * l2);
    out.right[i] = to_output_sample(output_gain_one * r1 + output_gain_two * r2);
  }
  return out;
}

Block Reference_Unit::render_mono(const Block& input) {
  const Render_Float_Mode float_mode;
  QL_Modulation_Pass_Effect_Mono* e1 = channel_one.active_mono(sample_period);
  QL_Modulation_Pass_Effect_Mono* e2 = channel_two.active_mono(sample_period);
  if (parameters_changed) {
    hand_values(e1, one);
    hand_values(e2, two);
    // The mono filters overlap by 20 Hz: a split of 1200 Hz gives a high-pass at 1190 and a
    // low-pass at 1210. The shift comes before the limit, so at 8000 Hz a split of 3995 gives 3985
    // and 3996.
    high_pass_mono->set_frequency(forced_high_pass_hz.value_or(crossover(split_frequency - 10.0)));
    low_pass_mono->set_frequency(forced_low_pass_hz.value_or(crossover(split_frequency + 10.0)));
    high_pass_mono->set_resonance(split_resonance);
    low_pass_mono->set_resonance(split_resonance);
    if (effects_need_restart) {
      restart(e1, type_switched_one, sample_period);
      restart(e2, type_switched_two, sample_period);
      effects_need_restart = type_switched_one = type_switched_two = false;
    }
    parameters_changed = false;
  }
  Block out;
  out.left.resize(input.frames());
  for (std::size_t i = 0; i < input.frames(); ++i) {
    const double x = finite_or_silence(input.left[i]);
    double c1 = x, c2 = x;
    e1->process_sample(&c1);
    e2->process_sample(&c2);
    c1 = dry_gain_one * x + c1;
    c2 = dry_gain_two * x + c2;
    low_pass_mono->process_sample(&c1, c1);
    high_pass_mono->process_sample(&c2, c2);
    out.left[i] = to_output_sample(output_gain_one * c1 + output_gain_two * c2);
  }
  return out;
}

// ---- twin -------------------------------------------------------------------------------------

Twin::Twin(double rate, std::uint32_t channels, std::uint32_t seed)
    : host(rate, channels), model(rate), signal(seed) {}

void Twin::set(AudioUnitParameterID id, float value) {
  EXPECT_EQ(host.set_parameter(id, value), noErr);
  model.store(id, value);
}

void Twin::set_all(const Parameter_Values& values) {
  for (const auto& [id, v] : values) set(id, v);
}

void Twin::send(AudioUnitParameterID id, float value) {
  EXPECT_EQ(host.send_parameter(id, value), noErr);
  model.send(id, value);
}

void Twin::initialize() {
  // A failed assertion leaves this function before the model is posted, but the calling test goes
  // on.
  ASSERT_EQ(host.initialize(), noErr);
  model.post_all();
}

void Twin::initialize_again(double rate, bool new_slice_size) {
  ASSERT_EQ(host.initialize(), noErr);
  // The rate goes to the model alone; the host must already have been given its matching format.
  model.initialize_again(rate, new_slice_size);
}

void Twin::reset() {
  ASSERT_EQ(host.reset(), noErr);
  model.reset(model.sample_rate);
}

void Twin::deliver() {
  deliver_events();
  model.deliver_pending();
}

Block Twin::render(std::uint32_t frames) {
  // The channel count is asked for at every block, so a format change on the host also switches
  // the model's path, which follows the shape of the input.
  const Block input = signal.next(frames, host.channels() != 1);
  const Block actual = host.render(input);
  const Block expected = model.render(input);
  EXPECT_TRUE(identical(actual, expected));
  return actual;
}

}  // namespace unit_test

// The effect interfaces through which the unit drives every effect, the pass and off effects,
// and the modulation base with the seven parameter setters.
//
//   QL_Effect_Mono    <- QL_Pass_Effect_Mono    <- QL_Modulation_Pass_Effect_Mono
//                     <- QL_Off_Effect_Mono
//   QL_Effect_Stereo  <- QL_Pass_Effect_Stereo  <- QL_Modulation_Pass_Effect_Stereo
//                     <- QL_Off_Effect_Stereo
//
// Processing is in place on double samples, one frame per process_sample call. Everything is
// called from the render thread; the render-path operations are noexcept and allocate nothing.
#pragma once

#include <cstdint>

namespace ql_detail {

/// Stores a new sample period and rederives the other four timing fields; false when the
/// period is unchanged (exact comparison).
inline bool store_sample_period(double period, double& effective_rate, double& effective_period,
                                double& sample_rate, double& sample_period,
                                double rate_multiplier) noexcept {
  if (!(period != sample_period)) return false;
  sample_period = period;
  sample_rate = 1.0 / period;
  effective_period = period / rate_multiplier;
  effective_rate = sample_rate * rate_multiplier;
  return true;
}

}  // namespace ql_detail

class QL_Effect_Mono {
 public:
  /// `period`: seconds per sample.
  explicit QL_Effect_Mono(double period) noexcept
      : effective_rate((1.0 / period) * 1.0),
        effective_period(period / 1.0),
        sample_rate(1.0 / period),
        sample_period(period),
        rate_multiplier(1.0) {}
  virtual ~QL_Effect_Mono() = default;
  QL_Effect_Mono(const QL_Effect_Mono&) = delete;
  QL_Effect_Mono& operator=(const QL_Effect_Mono&) = delete;

  /// Takes a new period (running sample_period_changed when it differs) and restarts the
  /// effect with reset in every case. May allocate when the period changes.
  virtual void set_sample_period(double period) {
    if (ql_detail::store_sample_period(period, effective_rate, effective_period, sample_rate,
                                       sample_period, rate_multiplier)) {
      sample_period_changed();
    }
    reset();
  }
  /// One frame in place.
  virtual void process_sample(double* sample) noexcept = 0;
  /// `count` frames in place, frame 0 first.
  virtual void process_block(double* buffer, std::uint32_t count) noexcept {
    for (std::uint32_t i = 0; i < count; ++i) process_sample(buffer + i);
  }
  virtual void spare_hook() noexcept = 0;
  virtual void sample_period_changed() noexcept = 0;
  /// Restarts the effect: oscillators at their start phases, all history cleared.
  virtual void reset() = 0;

  double get_effective_rate() const noexcept { return effective_rate; }
  double get_effective_period() const noexcept { return effective_period; }
  double get_sample_rate() const noexcept { return sample_rate; }
  double get_sample_period() const noexcept { return sample_period; }

 protected:
  double effective_rate;    // sample_rate * rate_multiplier, samples per second
  double effective_period;  // sample_period / rate_multiplier, seconds
  double sample_rate;       // 1 / sample_period
  double sample_period;     // seconds per sample, as the owner gives it
  double rate_multiplier;   // 1; nothing changes it
};

class QL_Effect_Stereo {
 public:
  /// `period`: seconds per sample.
  explicit QL_Effect_Stereo(double period) noexcept
      : effective_rate((1.0 / period) * 1.0),
        effective_period(period / 1.0),
        sample_rate(1.0 / period),
        sample_period(period),
        rate_multiplier(1.0) {}
  virtual ~QL_Effect_Stereo() = default;
  QL_Effect_Stereo(const QL_Effect_Stereo&) = delete;
  QL_Effect_Stereo& operator=(const QL_Effect_Stereo&) = delete;

  virtual void set_sample_period(double period) {
    if (ql_detail::store_sample_period(period, effective_rate, effective_period, sample_rate,
                                       sample_period, rate_multiplier)) {
      sample_period_changed();
    }
    reset();
  }
  /// One frame in place: left and right are both read and overwritten.
  virtual void process_sample(double* left, double* right) noexcept = 0;
  virtual void process_block(double* left, double* right, std::uint32_t count) noexcept {
    for (std::uint32_t i = 0; i < count; ++i) process_sample(left + i, right + i);
  }
  virtual void spare_hook() noexcept = 0;
  virtual void sample_period_changed() noexcept = 0;
  virtual void reset() = 0;

  double get_effective_rate() const noexcept { return effective_rate; }
  double get_effective_period() const noexcept { return effective_period; }
  double get_sample_rate() const noexcept { return sample_rate; }
  double get_sample_period() const noexcept { return sample_period; }

 protected:
  double effective_rate;    // sample_rate * rate_multiplier, samples per second
  double effective_period;  // sample_period / rate_multiplier, seconds
  double sample_rate;       // 1 / sample_period
  double sample_period;     // seconds per sample, as the owner gives it
  double rate_multiplier;   // 1; nothing changes it
};

/// Leaves every sample untouched.
class QL_Pass_Effect_Mono : public QL_Effect_Mono {
 public:
  using QL_Effect_Mono::QL_Effect_Mono;
  void process_sample(double*) noexcept override {}
  void process_block(double*, std::uint32_t) noexcept override {}
  void spare_hook() noexcept override {}
  void sample_period_changed() noexcept override {}
  void reset() override {}
};

class QL_Pass_Effect_Stereo : public QL_Effect_Stereo {
 public:
  using QL_Effect_Stereo::QL_Effect_Stereo;
  void process_sample(double*, double*) noexcept override {}
  void process_block(double*, double*, std::uint32_t) noexcept override {}
  void spare_hook() noexcept override {}
  void sample_period_changed() noexcept override {}
  void reset() override {}
};

/// Silences every sample.
class QL_Off_Effect_Mono : public QL_Effect_Mono {
 public:
  using QL_Effect_Mono::QL_Effect_Mono;
  void process_sample(double* sample) noexcept override { *sample = 0.0; }
  void process_block(double* buffer, std::uint32_t count) noexcept override {
    for (std::uint32_t i = 0; i < count; ++i) buffer[i] = 0.0;
  }
  void spare_hook() noexcept override {}
  void sample_period_changed() noexcept override {}
  void reset() override {}
};

class QL_Off_Effect_Stereo : public QL_Effect_Stereo {
 public:
  using QL_Effect_Stereo::QL_Effect_Stereo;
  void process_sample(double* left, double* right) noexcept override {
    *left = 0.0;
    *right = 0.0;
  }
  void process_block(double* left, double* right, std::uint32_t count) noexcept override {
    for (std::uint32_t i = 0; i < count; ++i) {
      left[i] = 0.0;
      right[i] = 0.0;
    }
  }
  void spare_hook() noexcept override {}
  void sample_period_changed() noexcept override {}
  void reset() override {}
};

namespace ql_detail {

/// Feedback as the modulation effects store it: at or beyond +1 becomes 0.999, at or beyond
/// -1 (and NaN) becomes -0.999; anything strictly between is kept.
inline double clamp_feedback(double v) noexcept {
  if (v >= 1.0) return 0.999;
  if (!(v > -1.0)) return -0.999;
  return v;
}

}  // namespace ql_detail

/// Base of every modulation effect (mono tree). Values arrive as the unit's parameters send
/// them: rate in Hz (0..20), amplitude linear (0..1), delay and depth in milliseconds
/// (0..50, 0..20), feedback (-1..1), modulation index and frequency (0..20). The setters are
/// called between frames on the render thread and take effect from the next frame.
class QL_Modulation_Pass_Effect_Mono : public QL_Pass_Effect_Mono {
 public:
  using QL_Pass_Effect_Mono::QL_Pass_Effect_Mono;
  virtual void set_rate(double hz) noexcept = 0;
  virtual void set_amplitude(double amount) noexcept = 0;
  virtual void set_delay(double milliseconds) noexcept = 0;
  virtual void set_depth(double milliseconds) noexcept = 0;
  virtual void set_feedback(double v) noexcept { feedback = ql_detail::clamp_feedback(v); }
  virtual void set_modulation_index(double index) noexcept = 0;
  virtual void set_modulation_frequency(double factor) noexcept = 0;
  /// Restarts the oscillators at their phase offsets and keeps everything else: the delay
  /// lines' and filters' history and any fed-back output. reset() restarts and clears all.
  virtual void restart_oscillators() noexcept = 0;

  double get_feedback() const noexcept { return feedback; }

 protected:
  double feedback = 0.0;  // always in (-1, 1)
};

/// Base of every modulation effect (stereo tree); see the mono base.
class QL_Modulation_Pass_Effect_Stereo : public QL_Pass_Effect_Stereo {
 public:
  using QL_Pass_Effect_Stereo::QL_Pass_Effect_Stereo;
  virtual void set_rate(double hz) noexcept = 0;
  virtual void set_amplitude(double amount) noexcept = 0;
  virtual void set_delay(double milliseconds) noexcept = 0;
  virtual void set_depth(double milliseconds) noexcept = 0;
  virtual void set_feedback(double v) noexcept { feedback = ql_detail::clamp_feedback(v); }
  virtual void set_modulation_index(double index) noexcept = 0;
  virtual void set_modulation_frequency(double factor) noexcept = 0;
  /// Restarts the oscillators at their phase offsets and keeps everything else: the delay
  /// lines' and filters' history and any fed-back output. reset() restarts and clears all.
  virtual void restart_oscillators() noexcept = 0;

  double get_feedback() const noexcept { return feedback; }

 protected:
  double feedback = 0.0;
};

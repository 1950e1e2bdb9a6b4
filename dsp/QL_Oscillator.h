// Abstract base of the restartable oscillators (the FM oscillator and the LFO library).
// A change of frequency or start phase runs frequency_changed; a change of sample period runs
// sample_period_changed; every set_sample_period call ends with reset.
#pragma once

class QL_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase` the start phase in cycles (0..1).
  QL_Oscillator(double period, double hz, double start_phase) noexcept
      : sample_period(period), frequency(hz), phase(start_phase) {}
  virtual ~QL_Oscillator() = default;
  QL_Oscillator(const QL_Oscillator&) = delete;
  QL_Oscillator& operator=(const QL_Oscillator&) = delete;

  /// Stores both and runs frequency_changed if either differs (exact comparison).
  virtual void set_frequency_and_phase(double f, double p) noexcept {
    if (f != frequency || p != phase) {
      frequency = f;
      phase = p;
      frequency_changed();
    }
  }
  /// Stores the frequency and runs frequency_changed if it differs.
  virtual void set_frequency(double f) noexcept {
    if (f != frequency) {
      frequency = f;
      frequency_changed();
    }
  }
  /// Stores the start phase and runs frequency_changed if it differs.
  virtual void set_phase(double p) noexcept {
    if (p != phase) {
      phase = p;
      frequency_changed();
    }
  }
  /// Stores the period and runs sample_period_changed if it differs; then reset in every case.
  virtual void set_sample_period(double t) noexcept {
    if (t != sample_period) {
      sample_period = t;
      sample_period_changed();
    }
    reset();
  }
  /// Advances one sample and returns it.
  virtual double next_sample() noexcept = 0;
  /// Hook run after the frequency or the start phase changed.
  virtual void frequency_changed() noexcept = 0;
  /// Hook run after the sample period changed.
  virtual void sample_period_changed() noexcept = 0;
  /// Hook run at the end of every set_sample_period call.
  virtual void reset() noexcept = 0;

  double get_sample_period() const noexcept { return sample_period; }
  double get_frequency() const noexcept { return frequency; }
  double get_phase() const noexcept { return phase; }

 protected:
  double sample_period;
  double frequency;
  double phase;
};

// The LFO of every modulation effect: a sine carrier whose phase is modulated by a second sine.
// Both run as phases in radians; parameter changes never restart the waveform.
//
// With constant settings sample n (from construction or the last reset) is
//   sin(2 pi c + n w + I sin(n r w + 2 pi c r))
// with w the carrier increment, r the modulation factor, I the index and c the phase offset.
#pragma once

#include <cstddef>
#include <cstdint>

class QL_FM_Live_Oscillator {
 public:
  /// `sample_period` in seconds, `frequency` in Hz, `phase_offset` in cycles (0.25 = a
  /// quarter period ahead). Factor and index start at 0.
  QL_FM_Live_Oscillator(double sample_period, double frequency, double phase_offset) noexcept;
  virtual ~QL_FM_Live_Oscillator() = default;

  /// Carrier frequency in Hz; the phases keep running.
  void set_frequency(double hz) noexcept;
  /// Modulator frequency as a multiple of the carrier frequency; the phases keep running.
  void set_modulation_factor(double factor) noexcept;
  /// Peak extra carrier phase in radians.
  void set_modulation_index(double index) noexcept { modulation_index = index; }
  /// Stores the period and restarts both phases at 0. The increments are kept: the rate
  /// follows a new period only from the next set_frequency.
  void reset(double period) noexcept;

  /// Advances one sample; bipolar value in [-1, 1].
  double next_sample() noexcept;
  /// Advances one sample exactly as next_sample; unipolar value (v + 1) * 0.5 in [0, 1].
  double next_sample_zero_one() noexcept { return (next_sample() + 1.0) * 0.5; }
  /// Advances `count` samples, writing what as many next_sample calls would return, bit for
  /// bit: the phases step one sample at a time as there, and the sines of the whole run are
  /// then taken an array at a time.
  void next_block(double* out, std::uint32_t count) noexcept;
  /// next_block, unipolar.
  void next_block_zero_one(double* out, std::uint32_t count) noexcept;
  /// next_block_zero_one for each of the `size` oscillators of `bank` into out[k], bit for bit.
  /// Oscillators that run in step (same phases and increments, as those of one effect always
  /// do, since they are built, set and restarted together) step their phases only once.
  static void next_block_zero_one(QL_FM_Live_Oscillator* const* bank, std::size_t size,
                                  double* const* out, std::uint32_t count) noexcept;

  double get_frequency() const noexcept { return frequency; }
  double get_sample_period() const noexcept { return sample_period; }
  double get_carrier_increment() const noexcept { return carrier_increment; }
  double get_modulator_increment() const noexcept { return modulator_increment; }
  double get_modulation_factor() const noexcept { return modulation_factor; }
  double get_modulation_index() const noexcept { return modulation_index; }

 private:
  /// At most this many samples are computed at once, in arrays on the stack.
  static constexpr std::uint32_t kRun = 64;
  void next_run(double* out, std::uint32_t count, bool zero_one) noexcept;
  /// Writes the phases of `count` samples and advances past them.
  void step_phases(double* carrier, double* modulator, std::uint32_t count) noexcept;
  /// The values (unipolar if `zero_one`) for the given phases of a run.
  void values_of_run(const double* carrier_phases, const double* modulator_phases, double* out,
                     std::uint32_t count, bool zero_one) const noexcept;
  bool runs_in_step_with(const QL_FM_Live_Oscillator& other) const noexcept;

  double two_pi;
  double sample_period;
  double frequency;
  double carrier_phase = 0.0;
  double carrier_increment;
  double modulation_factor = 0.0;
  double modulation_index = 0.0;
  double modulator_phase = 0.0;
  double modulator_increment = 0.0;
  double offset_radians;
  double modulator_offset = 0.0;
};

#include "dsp/QL_FM_Live_Oscillator.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "dsp/QL_Vector_Sine.h"

QL_FM_Live_Oscillator::QL_FM_Live_Oscillator(double period, double hz, double phase_offset) noexcept
    : two_pi(2.0 * std::numbers::pi),
      sample_period(period),
      frequency(hz),
      carrier_increment(hz * (2.0 * std::numbers::pi) * period),
      offset_radians((2.0 * std::numbers::pi) * phase_offset) {}

void QL_FM_Live_Oscillator::set_frequency(double hz) noexcept {
  frequency = hz;
  carrier_increment = frequency * two_pi * sample_period;
  modulator_increment = carrier_increment * modulation_factor;
}

void QL_FM_Live_Oscillator::set_modulation_factor(double factor) noexcept {
  modulation_factor = factor;
  modulator_increment = carrier_increment * factor;
  modulator_offset = factor * offset_radians;
}

void QL_FM_Live_Oscillator::reset(double period) noexcept {
  sample_period = period;
  carrier_phase = 0.0;
  modulator_phase = 0.0;
}

namespace {

/// True when every element of the array has the same bits as the first.
bool all_same(const double* x, std::uint32_t count) noexcept {
  const std::uint64_t first = std::bit_cast<std::uint64_t>(x[0]);
  // A moving phase almost never comes back to the same bits within a run.
  if (std::bit_cast<std::uint64_t>(x[count - 1]) != first) return false;
  bool same = true;
  for (std::uint32_t i = 1; i < count; ++i) same &= std::bit_cast<std::uint64_t>(x[i]) == first;
  return same;
}

/// out[i] = sin(x[i]); a run of one repeated argument (a phase that does not move) costs a
/// single sine, which gives the same bits.
void sine_of_run(const double* x, double* out, std::uint32_t count) noexcept {
  if (all_same(x, count)) {
    const double v = ql_detail::vector_sine(x[0]);
    for (std::uint32_t i = 0; i < count; ++i) out[i] = v;
  } else {
    ql_detail::vector_sine(x, out, count);
  }
}

/// True when adding index * sin(a) to c cannot change c for any element: the index is zero,
/// so the product is a zero of either sign, no c is -0 (the only value a signed zero can
/// change) and every a is finite (so the product is not NaN).
bool run_is_unmodulated(double index, const double* c, const double* a,
                          std::uint32_t count) noexcept {
  if (index != 0.0) return false;
  bool silent = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    silent &= std::isfinite(a[i]) & (std::bit_cast<std::uint64_t>(c[i]) != 0x8000000000000000ULL);
  }
  return silent;
}

}  // namespace

void QL_FM_Live_Oscillator::next_run(double* out, std::uint32_t count) noexcept {
  if (count == 0) return;
  double carrier[kRun];
  double modulator[kRun] = {};  // zeroed only to reassure the compiler
  for (std::uint32_t i = 0; i < count; ++i) {
    carrier[i] = offset_radians + carrier_phase;
    modulator[i] = modulator_phase + modulator_offset;
    carrier_phase += carrier_increment;
    if (carrier_phase > two_pi) carrier_phase -= two_pi;
    modulator_phase += modulator_increment;
    if (modulator_phase > two_pi) modulator_phase -= two_pi;
  }
  if (!run_is_unmodulated(modulation_index, carrier, modulator, count)) {
    sine_of_run(modulator, modulator, count);
    for (std::uint32_t i = 0; i < count; ++i) carrier[i] += modulation_index * modulator[i];
  }
  sine_of_run(carrier, out, count);
}

void QL_FM_Live_Oscillator::next_block(double* out, std::uint32_t count) noexcept {
  for (std::uint32_t start = 0; start < count; start += kRun) {
    next_run(out + start, count - start < kRun ? count - start : kRun);
  }
}

void QL_FM_Live_Oscillator::next_block_zero_one(double* out, std::uint32_t count) noexcept {
  next_block(out, count);
  for (std::uint32_t i = 0; i < count; ++i) out[i] = (out[i] + 1.0) * 0.5;
}

double QL_FM_Live_Oscillator::next_sample() noexcept {
  double v;
  next_run(&v, 1);
  return v;
}

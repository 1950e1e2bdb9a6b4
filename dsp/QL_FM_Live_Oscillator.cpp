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

void QL_FM_Live_Oscillator::step_phases(double* carrier, double* modulator,
                                        std::uint32_t count) noexcept {
  // In locals, since a store to the arrays could otherwise alias the fields.
  const double carrier_step = carrier_increment;
  const double modulator_step = modulator_increment;
  const double wrap = two_pi;
  double c = carrier_phase;
  double m = modulator_phase;
  for (std::uint32_t i = 0; i < count; ++i) {
    carrier[i] = c;
    modulator[i] = m;
    c += carrier_step;
    if (c > wrap) c -= wrap;
    m += modulator_step;
    if (m > wrap) m -= wrap;
  }
  carrier_phase = c;
  modulator_phase = m;
}

void QL_FM_Live_Oscillator::values_of_run(const double* carrier_phases,
                                          const double* modulator_phases, double* out,
                                          std::uint32_t count, bool zero_one) const noexcept {
  // Only the first `count` elements are written and read; GCC cannot see that count is at
  // least 1 and warns about the rest.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  double carrier[kRun];
  double modulator[kRun];
  for (std::uint32_t i = 0; i < count; ++i) {
    carrier[i] = offset_radians + carrier_phases[i];
    modulator[i] = modulator_phases[i] + modulator_offset;
  }
  if (!run_is_unmodulated(modulation_index, carrier, modulator, count)) {
    sine_of_run(modulator, modulator, count);
    for (std::uint32_t i = 0; i < count; ++i) carrier[i] += modulation_index * modulator[i];
  }
  sine_of_run(carrier, out, count);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (zero_one) {
    for (std::uint32_t i = 0; i < count; ++i) out[i] = (out[i] + 1.0) * 0.5;
  }
}

void QL_FM_Live_Oscillator::next_run(double* out, std::uint32_t count, bool zero_one) noexcept {
  if (count == 0) return;
  double carrier_phases[kRun];
  double modulator_phases[kRun];
  step_phases(carrier_phases, modulator_phases, count);
  values_of_run(carrier_phases, modulator_phases, out, count, zero_one);
}

bool QL_FM_Live_Oscillator::runs_in_step_with(const QL_FM_Live_Oscillator& o) const noexcept {
  auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  return same(carrier_phase, o.carrier_phase) && same(modulator_phase, o.modulator_phase) &&
         same(carrier_increment, o.carrier_increment) &&
         same(modulator_increment, o.modulator_increment) && same(two_pi, o.two_pi);
}

void QL_FM_Live_Oscillator::next_block_zero_one(QL_FM_Live_Oscillator* const* bank,
                                                std::size_t size, double* const* out,
                                                std::uint32_t count) noexcept {
  bool in_step = true;
  for (std::size_t k = 1; k < size; ++k) in_step = in_step && bank[0]->runs_in_step_with(*bank[k]);
  if (!in_step) {
    for (std::size_t k = 0; k < size; ++k) bank[k]->next_block_zero_one(out[k], count);
    return;
  }
  for (std::uint32_t start = 0; start < count; start += kRun) {
    const std::uint32_t n = count - start < kRun ? count - start : kRun;
    double carrier_phases[kRun];
    double modulator_phases[kRun];
    bank[0]->step_phases(carrier_phases, modulator_phases, n);
    for (std::size_t k = 1; k < size; ++k) {
      bank[k]->carrier_phase = bank[0]->carrier_phase;
      bank[k]->modulator_phase = bank[0]->modulator_phase;
    }
    for (std::size_t k = 0; k < size; ++k) {
      bank[k]->values_of_run(carrier_phases, modulator_phases, out[k] + start, n, true);
    }
  }
}

void QL_FM_Live_Oscillator::next_block(double* out, std::uint32_t count) noexcept {
  for (std::uint32_t start = 0; start < count; start += kRun) {
    next_run(out + start, count - start < kRun ? count - start : kRun, false);
  }
}

void QL_FM_Live_Oscillator::next_block_zero_one(double* out, std::uint32_t count) noexcept {
  for (std::uint32_t start = 0; start < count; start += kRun) {
    next_run(out + start, count - start < kRun ? count - start : kRun, true);
  }
}

double QL_FM_Live_Oscillator::next_sample() noexcept {
  double v;
  next_run(&v, 1, false);
  return v;
}

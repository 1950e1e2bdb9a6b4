// The library sine is the most expensive operation on the render path (two per oscillator per
// sample). These helpers skip evaluations whose result is already known, without changing a bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace ql_detail {

/// std::sin with a one-entry memo keyed on the argument's bit pattern: a phase that does not
/// move (rate or modulator frequency 0) costs one compare instead of a sine. Exact by
/// construction, since the same bits always give the same result.
class Cached_Sine {
 public:
  double operator()(double x) noexcept {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    if (bits != argument_bits) {
      argument_bits = bits;
      value = std::sin(x);
    }
    return value;
  }

 private:
  // Starts as the memo of sin(+0) = +0, which is exact, so no sentinel is needed.
  std::uint64_t argument_bits = 0;
  double value = 0.0;
};

/// True when adding index * sin(modulator_argument) to `carrier` cannot change `carrier`:
/// the index is zero, so the product is a zero of either sign, and `carrier` is not -0
/// (the only value a signed zero can change) and the sine is finite.
inline bool modulation_is_silent(double index, double carrier, double modulator_argument) noexcept {
  return index == 0.0 && std::isfinite(modulator_argument) &&
         std::bit_cast<std::uint64_t>(carrier) != 0x8000000000000000ULL;
}

}  // namespace ql_detail

// Small helpers shared by the signal building block tests: bit-exact comparison, a
// deterministic noise source, and runtime sine/cosine that the compiler cannot fold.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>

#include "dsp/QL_BiQuad.h"

namespace zelkor_test {

/// 2 pi as the library holds it: 6.283185307179586.
inline constexpr double two_pi = 2.0 * std::numbers::pi;

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

inline std::string describe(double x) {
  std::ostringstream out;
  out << std::setprecision(17) << x << " (0x" << std::hex << bits(x) << ")";
  return out.str();
}

/// gtest predicate: the two doubles have the same bit pattern (so -0 differs from +0 and a
/// NaN equals a NaN of the same payload).
inline ::testing::AssertionResult SameBits(const char* expr_a, const char* expr_b, double a,
                                           double b) {
  if (bits(a) == bits(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expr_a << " = " << describe(a) << " but " << expr_b
                                       << " = " << describe(b);
}

// The library calls the libm sine and cosine at run time; expected values must come from the
// same functions, not from the compiler's constant folding (which may round differently).
[[gnu::noinline]] inline double rt_sin(double x) {
  volatile double v = x;
  return std::sin(v);
}
[[gnu::noinline]] inline double rt_cos(double x) {
  volatile double v = x;
  return std::cos(v);
}

/// Deterministic white noise in [-1, 1) (xorshift64*), the same sequence on every run.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state(seed | 1u) {}
  double next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t r = state * 0x2545F4914F6CDD1DULL;
    return static_cast<double>(r >> 11) * 0x1.0p-52 - 1.0;
  }
  /// Uniform in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() + 1.0) * 0.5; }

 private:
  std::uint64_t state;
};

/// Whether two sets of normalised coefficients are equal bit for bit; the failure names the
/// first coefficient that differs.
inline ::testing::AssertionResult same_coefficients(const ql_detail::BiQuad_Normalised& got,
                                                    const ql_detail::BiQuad_Normalised& want) {
  const double g[5] = {got.b0, got.b1, got.b2, got.a1, got.a2};
  const double w[5] = {want.b0, want.b1, want.b2, want.a1, want.a2};
  const char* names[5] = {"norm_b0", "norm_b1", "norm_b2", "norm_a1", "norm_a2"};
  for (int i = 0; i < 5; ++i) {
    if (bits(g[i]) != bits(w[i])) {
      return ::testing::AssertionFailure() << names[i] << " is " << describe(g[i])
                                           << ", the formulas give " << describe(w[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

/// Direct form I as defined: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, left to right, on a
/// filter's own coefficients.
struct Reference_DF1 {
  ql_detail::BiQuad_Normalised c{};
  double y1 = 0.0, y2 = 0.0, x1 = 0.0, x2 = 0.0;
  double step(double x) {
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    y2 = y1;
    y1 = y;
    x2 = x1;
    x1 = x;
    return y;
  }
};

}  // namespace zelkor_test

#define EXPECT_SAME_BITS(a, b) EXPECT_PRED_FORMAT2(::zelkor_test::SameBits, a, b)
#define ASSERT_SAME_BITS(a, b) ASSERT_PRED_FORMAT2(::zelkor_test::SameBits, a, b)

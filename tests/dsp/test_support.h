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

}  // namespace zelkor_test

#define EXPECT_SAME_BITS(a, b) EXPECT_PRED_FORMAT2(::zelkor_test::SameBits, a, b)
#define ASSERT_SAME_BITS(a, b) ASSERT_PRED_FORMAT2(::zelkor_test::SameBits, a, b)

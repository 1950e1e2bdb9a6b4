// The LFOs' vector sine: every variant this processor runs gives the same bits (so a render
// does not depend on the machine), each stays within 1 ulp of the library sine over the
// arguments the LFOs produce, and an element's result does not depend on its neighbours or
// on the length of the array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/QL_Vector_Sine.h"
#include "test_support.h"

namespace {

using ql_detail::Sine_Kernel;

const Sine_Kernel kAllKernels[] = {Sine_Kernel::portable, Sine_Kernel::sse2, Sine_Kernel::sse4,
                                   Sine_Kernel::avx, Sine_Kernel::avx512};

/// The arguments the LFOs produce: a carrier phase and offset below 2 pi + 1.5 pi plus an
/// index of up to 20 times a sine, and a modulator phase plus up to 20 times the offset.
constexpr double kLowest = -32.0;
constexpr double kHighest = 102.0;

/// A dense sweep of the range, the neighbours of every multiple of pi / 2 in it (where the
/// sine is smallest or flattest), and some awkward values.
std::vector<double> lfo_arguments() {
  std::vector<double> x;
  constexpr int kSteps = 1 << 20;
  for (int i = 0; i <= kSteps; ++i) x.push_back(kLowest + (kHighest - kLowest) * i / kSteps);
  for (int k = -20; k <= 64; ++k) {
    double v = k * (std::numbers::pi / 2.0);
    for (int n = 0; n < 4; ++n) v = std::nextafter(v, -1e9);
    for (int n = 0; n < 9; ++n, v = std::nextafter(v, 1e9)) x.push_back(v);
  }
  for (double v : {0.0, -0.0, 1e-300, -1e-300, 5e-324, 1e-8, 0.5, 2.0 * std::numbers::pi}) {
    x.push_back(v);
  }
  return x;
}

/// The distance in ulps between two finite doubles.
std::uint64_t ulps_apart(double a, double b) {
  auto ordered = [](double v) {
    const auto u = static_cast<std::int64_t>(zelkor_test::bits(v));
    return u < 0 ? std::numeric_limits<std::int64_t>::min() - u : u;
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

std::vector<double> sines_with(Sine_Kernel kernel, const std::vector<double>& x) {
  std::vector<double> y(x.size());
  ql_detail::vector_sine_with(kernel, x.data(), y.data(), static_cast<std::uint32_t>(x.size()));
  return y;
}

TEST(VectorSine, TheChosenVariantIsOneThisProcessorRuns) {
  EXPECT_TRUE(ql_detail::sine_kernel_available(ql_detail::active_sine_kernel()))
      << ql_detail::sine_kernel_name(ql_detail::active_sine_kernel());
#if defined(__x86_64__)
  EXPECT_NE(ql_detail::active_sine_kernel(), Sine_Kernel::portable);
#endif
}

TEST(VectorSine, EveryVariantIsWithinOneUlpOfTheLibrarySineOverTheLFORange) {
  const std::vector<double> x = lfo_arguments();
  for (const Sine_Kernel kernel : kAllKernels) {
    if (!ql_detail::sine_kernel_available(kernel)) continue;
    SCOPED_TRACE(ql_detail::sine_kernel_name(kernel));
    const std::vector<double> y = sines_with(kernel, x);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double want = zelkor_test::rt_sin(x[i]);
      ASSERT_LE(ulps_apart(y[i], want), 1u)
          << "sin(" << zelkor_test::describe(x[i]) << ") = " << zelkor_test::describe(y[i])
          << ", the library sine gives " << zelkor_test::describe(want);
    }
  }
}

// The variants run on different processors: a render is only the same everywhere if they
// agree to the bit, also outside the LFO range and for values that are not finite.
TEST(VectorSine, TheVectorVariantsAgreeBitForBit) {
  std::vector<double> x = lfo_arguments();
  for (double v : {1e3, -1e4, 1e6, 3e9, -1e15, 1e22, 1e300, std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    x.push_back(v);
  }
  const std::vector<double> reference = sines_with(Sine_Kernel::sse2, x);
  int compared = 0;
  for (const Sine_Kernel kernel :
       {Sine_Kernel::sse2, Sine_Kernel::sse4, Sine_Kernel::avx, Sine_Kernel::avx512}) {
    if (!ql_detail::sine_kernel_available(kernel)) continue;
    ++compared;
    SCOPED_TRACE(ql_detail::sine_kernel_name(kernel));
    const std::vector<double> y = sines_with(kernel, x);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_TRUE(zelkor_test::bits(y[i]) == zelkor_test::bits(reference[i]) ||
                  (std::isnan(y[i]) && std::isnan(reference[i])))
          << "sin(" << zelkor_test::describe(x[i]) << "): " << zelkor_test::describe(y[i])
          << " against " << zelkor_test::describe(reference[i]) << " from sse2";
    }
  }
#if defined(__x86_64__)
  EXPECT_GE(compared, 1);
#endif
}

// Arrays of every length up to a few vectors, at every alignment, give what the same
// arguments give one at a time; the input is left as it was, and in place works.
TEST(VectorSine, AnArrayGivesWhatEachArgumentGivesAlone) {
  std::vector<double> x;
  for (int i = 0; i < 40; ++i) x.push_back(-7.0 + 0.731 * i);
  for (const Sine_Kernel kernel : kAllKernels) {
    if (!ql_detail::sine_kernel_available(kernel)) continue;
    SCOPED_TRACE(ql_detail::sine_kernel_name(kernel));
    for (std::uint32_t start = 0; start < 4; ++start) {
      for (std::uint32_t count = 0; start + count <= 37; ++count) {
        std::vector<double> in(x.begin() + start, x.begin() + start + count);
        const std::vector<double> copy = in;
        std::vector<double> out(count + 1, 42.0);
        ql_detail::vector_sine_with(kernel, in.data(), out.data(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
          double alone;
          ql_detail::vector_sine_with(kernel, &in[i], &alone, 1);
          ASSERT_EQ(zelkor_test::bits(out[i]), zelkor_test::bits(alone))
              << "start " << start << ", count " << count << ", element " << i;
        }
        EXPECT_EQ(out[count], 42.0) << "written past the end, count " << count;
        EXPECT_EQ(in, copy);
        ql_detail::vector_sine_with(kernel, in.data(), in.data(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
          ASSERT_EQ(zelkor_test::bits(in[i]), zelkor_test::bits(out[i])) << "in place, " << i;
        }
      }
    }
  }
  // The dispatcher splits an array into whole vectors of its variant and a narrow rest.
  for (std::uint32_t count = 0; count <= 37; ++count) {
    std::vector<double> out(count);
    ql_detail::vector_sine(x.data(), out.data(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_EQ(zelkor_test::bits(out[i]), zelkor_test::bits(ql_detail::vector_sine(x[i])))
          << "count " << count << ", element " << i;
    }
  }
}

}  // namespace

// The fractional delay lines with linear interpolation, and the decision
// that reads are clamped into a line's valid range 1 <= rate * delay < size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/QL_Fractional_Delay_Line_Linear_Interpolation.h"
#include "test_support.h"

namespace {

using Mono = QL_Fractional_Delay_Line_Linear_Interpolation_Mono;
using Stereo = QL_Fractional_Delay_Line_Linear_Interpolation_Stereo;
using zelkor_test::bits;
using zelkor_test::Noise;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

double read(const Mono& line, double delay) {
  double out = -12345.0;
  line.read(delay, &out);
  return out;
}

/// A delay in seconds for which rate * delay is exactly k: k / rate, or a double a few ulps
/// from it where the division rounds so that the product does not come back to k. NaN when
/// no double has that property (at 48 kHz, k = 7 and k = 14: the products step over k).
double exact_delay(double rate, double k) {
  const double first = k / rate;
  for (double direction : {kInf, 0.0}) {
    double d = first;
    for (int i = 0; i < 16; ++i, d = std::nextafter(d, direction)) {
      if (rate * d == k) return d;
    }
  }
  return kNaN;
}

/// The defined line, kept as the whole input history: read at t = rate * D, clamped into
/// [1, the largest double below size]; n = floor(t), w = (n - t) + 1, output
/// w * (x[L-n+1] - x[L-n]) + x[L-n], with 0.0 before the first write.
class Reference_Line {
 public:
  Reference_Line(double sample_rate, std::uint32_t line_size) : rate(sample_rate), size(line_size) {}
  void write(double x) { history.push_back(x); }
  void clear() { history.clear(); }
  double sample(long k) const { return k < 0 ? 0.0 : history[static_cast<std::size_t>(k)]; }
  double clamped_t(double delay) const {
    double t = rate * delay;
    if (!(t >= 1.0)) t = 1.0;
    const double t_max = std::nextafter(static_cast<double>(size), 0.0);
    if (t > t_max) t = t_max;
    return t;
  }
  double read(double delay) const {
    const double t = clamped_t(delay);
    const double n = std::floor(t);
    const double w = (n - t) + 1.0;
    const long last = static_cast<long>(history.size()) - 1;
    const long back = static_cast<long>(n);
    const double older = sample(last - back);
    const double newer = sample(last - back + 1);
    const double difference = newer - older;  // as write stored it: x - previous sample
    return w * difference + older;
  }

 private:
  double rate;
  std::uint32_t size;
  std::vector<double> history;
};

// ---------------------------------------------------------------------------------------------
// Size

TEST(FractionalDelayLine, SizeIsCeilOfRateTimesMaximumDelay) {
  struct Case {
    double rate, max_delay;
    std::uint32_t size;
  };
  const Case cases[] = {{48000.0, 0.1, 4800u},   {48000.0, 0.5, 24000u}, {44100.0, 0.1, 4410u},
                        {96000.0, 0.5, 48000u},  {44100.0, 0.0123, 543u}, {8000.0, 0.00025, 2u},
                        {1000.0, 0.0015, 2u},    {192000.0, 0.1, 19200u}, {384000.0, 0.5, 192000u},
                        {22050.0, 0.0333, 735u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz x " << c.max_delay << " s");
    Mono mono(c.rate, c.max_delay);
    Stereo stereo(c.rate, c.max_delay);
    EXPECT_EQ(mono.get_size(), c.size);
    EXPECT_EQ(stereo.get_size(), c.size);
    EXPECT_EQ(mono.get_sample_rate(), c.rate);
    EXPECT_EQ(mono.get_max_delay_time(), c.max_delay);
    EXPECT_EQ(static_cast<double>(c.size), std::ceil(c.rate * c.max_delay));
  }
}

TEST(FractionalDelayLine, ResetWithTheSameRateKeepsTheSizeAndANewRateResizes) {
  Mono mono(48000.0, 0.1);
  Stereo stereo(48000.0, 0.1);
  Noise noise(3);
  for (int n = 0; n < 1000; ++n) {
    mono.write(noise.next());
    stereo.write(noise.next(), noise.next());
  }
  struct Step {
    double rate;
    std::uint32_t size;
  };
  const Step steps[] = {{48000.0, 4800u}, {96000.0, 9600u}, {44100.0, 4410u},
                        {44100.0, 4410u}, {8000.0, 800u},   {48000.0, 4800u}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.rate);
    mono.reset(s.rate);
    stereo.reset(s.rate);
    EXPECT_EQ(mono.get_size(), s.size);
    EXPECT_EQ(stereo.get_size(), s.size);
    EXPECT_EQ(mono.get_sample_rate(), s.rate);
    EXPECT_EQ(mono.get_max_delay_time(), 0.1);
    EXPECT_EQ(stereo.get_max_delay_time(), 0.1);
    // Empty, and the impulse comes out at the new rate's delays.
    const double d = exact_delay(s.rate, 5.0);
    mono.write(1.0);
    stereo.write(1.0, -1.0);
    for (int k = 1; k < 5; ++k) {
      mono.write(0.0);
      stereo.write(0.0, 0.0);
    }
    EXPECT_EQ(read(mono, d), 1.0);
    double l = 0.0, r = 0.0;
    stereo.read(d, &l, &r);
    EXPECT_EQ(l, 1.0);
    EXPECT_EQ(r, -1.0);
    EXPECT_EQ(read(mono, exact_delay(s.rate, 6.0)), 0.0);
    for (int n = 0; n < 2000; ++n) {
      mono.write(noise.next());
      stereo.write(noise.next(), noise.next());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Empty lines

std::vector<double> probe_delays(double rate, double max_delay) {
  std::vector<double> d = {0.0, -1.0, kNaN, kInf, -kInf, 1e9, max_delay, max_delay * 0.999,
                           1.0 / rate, 1.5 / rate, 2.0 / rate, max_delay * 2.0};
  for (int i = 1; i < 64; ++i) d.push_back(max_delay * i / 64.0);
  return d;
}

TEST(FractionalDelayLine, EveryReadIsZeroAfterConstructionAndReset) {
  for (double rate : {48000.0, 44100.0}) {
    SCOPED_TRACE(rate);
    Mono mono(rate, 0.1);
    Stereo stereo(rate, 0.1);
    auto all_zero = [&](const char* when) {
      for (double d : probe_delays(mono.get_sample_rate(), 0.1)) {
        double l = 1.0, r = 1.0;
        stereo.read(d, &l, &r);
        EXPECT_SAME_BITS(read(mono, d), 0.0) << when << ", delay " << d;
        EXPECT_SAME_BITS(l, 0.0) << when << ", delay " << d;
        EXPECT_SAME_BITS(r, 0.0) << when << ", delay " << d;
      }
    };
    all_zero("after construction");
    Noise noise(8);
    for (int n = 0; n < 10000; ++n) {
      mono.write(noise.next());
      stereo.write(noise.next(), noise.next());
    }
    mono.reset(rate);
    stereo.reset(rate);
    all_zero("after reset with the same rate");
    for (int n = 0; n < 10000; ++n) {
      mono.write(noise.next());
      stereo.write(noise.next(), noise.next());
    }
    mono.reset(rate * 2.0);
    stereo.reset(rate * 2.0);
    all_zero("after reset with a new rate");
  }
}

// A reset clears only what was written since the last one: whatever the number of writes
// before it (none, a few, one short of a full ring, exactly one, a ring and a bit), both
// copies of every written sample are gone and later reads match a fresh line.
TEST(FractionalDelayLine, ResetAfterAnyNumberOfWritesLeavesNothingBehind) {
  const double rate = 48000.0;
  Mono mono(rate, 0.01);
  Stereo stereo(rate, 0.01);
  const long size = mono.get_size();
  Noise noise(41);
  for (const long writes : {0L, 1L, 100L, size - 1, size, size + 1, 3 * size + 7, 5L}) {
    SCOPED_TRACE(testing::Message() << writes << " writes");
    for (long n = 0; n < writes; ++n) {
      mono.write(noise.next());
      stereo.write(noise.next(), noise.next());
    }
    mono.reset(rate);
    stereo.reset(rate);
    Mono fresh_mono(rate, 0.01);
    Stereo fresh_stereo(rate, 0.01);
    for (long n = 0; n < size + 3; ++n) {
      for (double d : probe_delays(rate, 0.01)) {
        double l = 1.0, r = 1.0, fl = 2.0, fr = 2.0;
        stereo.read(d, &l, &r);
        fresh_stereo.read(d, &fl, &fr);
        ASSERT_SAME_BITS(read(mono, d), read(fresh_mono, d)) << "after " << n << ", " << d;
        ASSERT_SAME_BITS(l, fl) << "after " << n << ", delay " << d;
        ASSERT_SAME_BITS(r, fr) << "after " << n << ", delay " << d;
      }
      const double x = n % 2 ? 0.0 : 1.0 / (1.0 + static_cast<double>(n));
      mono.write(x);
      fresh_mono.write(x);
      stereo.write(x, -x);
      fresh_stereo.write(x, -x);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Whole-sample delays

TEST(FractionalDelayLine, ImpulseComesOutAfterKMinusOneWritesAndNowhereElse) {
  struct Case {
    double rate, max_delay;
    std::vector<int> ks;
  };
  const Case cases[] = {
      {48000.0, 0.1, {1, 2, 3, 4, 5, 6, 8, 10, 13, 100, 1000, 2400, 4798, 4799}},
      {44100.0, 0.1, {1, 2, 7, 14, 441, 4409}},
      {1000.0, 0.016, {1, 2, 3, 8, 14, 15}},
      {8000.0, 0.00025, {1}},  // the smallest line: 2 samples
  };
  for (const Case& c : cases) {
    Mono probe(c.rate, c.max_delay);
    const long size = probe.get_size();
    for (int k : c.ks) {
      SCOPED_TRACE(::testing::Message() << c.rate << " Hz, size " << size << ", k " << k);
      Mono line(c.rate, c.max_delay);
      const double d = exact_delay(c.rate, k);
      ASSERT_EQ(c.rate * d, static_cast<double>(k)) << "no delay of exactly k samples";
      // Write the impulse, then zeros past the point where the ring has wrapped twice.
      for (long j = 0; j < 2 * size + k + 3; ++j) {
        line.write(j == 0 ? 1.0 : 0.0);
        const double want = j == k - 1 ? 1.0 : 0.0;
        ASSERT_SAME_BITS(read(line, d), want) << "after write " << j;
      }
    }
  }
}

TEST(FractionalDelayLine, DelayOfKOverRateIsTheImpulseWithinRounding) {
  // Where rate * (k / rate) is not exactly k (k = 7 at 48 kHz gives 7.0000000000000009, and
  // no double delay gives exactly 7), the defined formula interpolates by that rounding:
  // the impulse and its neighbours are off by at most the rounding of t, a few ulps of k.
  const double rate = 48000.0;
  for (int k : {7, 14, 1002, 4092}) {
    SCOPED_TRACE(k);
    const double kd = static_cast<double>(k);
    ASSERT_NE(rate * (kd / rate), kd);
    const double tolerance = 4.0 * (std::nextafter(kd, kInf) - kd);
    Mono line(rate, 0.1);
    const double d = kd / rate;
    for (long j = 0; j < 6000; ++j) {
      line.write(j == 0 ? 1.0 : 0.0);
      const double want = j == k - 1 ? 1.0 : 0.0;
      ASSERT_NEAR(read(line, d), want, tolerance) << "after write " << j;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fractional delays

TEST(FractionalDelayLine, OneAndAHalfSamplesIsTheMeanOfTheLastTwo) {
  for (double rate : {48000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    Mono line(rate, 0.1);
    const double d = 1.5 / rate;
    const double t = rate * d;
    const double n = std::floor(t);
    ASSERT_EQ(n, 1.0);
    const double w = (n - t) + 1.0;
    Noise noise(21);
    double last = 0.0, before_last = 0.0;
    for (int j = 0; j < 10000; ++j) {
      const double x = noise.next();
      line.write(x);
      before_last = last;
      last = x;
      const double got = read(line, d);
      // Bit-exact per the defined formula: w * (x[L] - x[L-1]) + x[L-1].
      ASSERT_SAME_BITS(got, w * (last - before_last) + before_last) << "after write " << j;
      ASSERT_NEAR(got, 0.5 * (last + before_last), 1e-15) << "after write " << j;
    }
  }
}

TEST(FractionalDelayLine, TwoAndAQuarterSamplesWeighsThePreviousTwo) {
  for (double rate : {48000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    Mono line(rate, 0.1);
    const double d = 2.25 / rate;
    const double t = rate * d;
    const double n = std::floor(t);
    ASSERT_EQ(n, 2.0);
    const double w = (n - t) + 1.0;
    ASSERT_EQ(w, 0.75);
    Noise noise(22);
    std::vector<double> x;
    for (int j = 0; j < 10000; ++j) {
      x.push_back(noise.next());
      line.write(x.back());
      const double just_before_last = j >= 1 ? x[x.size() - 2] : 0.0;
      const double two_before_last = j >= 2 ? x[x.size() - 3] : 0.0;
      const double got = read(line, d);
      ASSERT_SAME_BITS(got, w * (just_before_last - two_before_last) + two_before_last)
          << "after write " << j;
      ASSERT_NEAR(got, 0.25 * two_before_last + 0.75 * just_before_last, 1e-15)
          << "after write " << j;
    }
  }
}

TEST(FractionalDelayLine, MatchesTheDocumentedFormulaAtRandomDelays) {
  // Several lines, several thousand writes (the ring wraps many times), four reads per write
  // at random delays across and beyond the valid range.
  struct Case {
    double rate, max_delay;
  };
  for (const Case& c : {Case{48000.0, 0.1}, Case{44100.0, 0.0123}, Case{1000.0, 0.016}}) {
    SCOPED_TRACE(c.rate);
    Mono line(c.rate, c.max_delay);
    Reference_Line ref(c.rate, line.get_size());
    Noise noise(31), delays(32);
    const long writes = 5 * static_cast<long>(line.get_size()) + 17;
    for (long j = 0; j < writes; ++j) {
      const double x = noise.next();
      line.write(x);
      ref.write(x);
      for (int r = 0; r < 4; ++r) {
        const double d = delays.uniform(-0.1 * c.max_delay, 1.1 * c.max_delay);
        ASSERT_SAME_BITS(read(line, d), ref.read(d)) << "after write " << j << ", delay " << d;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Wrap and the long end of the range

TEST(FractionalDelayLine, WrapDoesNotDisturbReads) {
  // Rate 1024 (a power of two) so that every k / rate multiplies back exactly; a ramp input
  // makes every interpolated value exact too.
  const double rate = 1024.0;
  Mono line(rate, 0.0625);
  const long size = line.get_size();
  ASSERT_EQ(size, 64);
  for (long j = 1; j <= 10 * size + 5; ++j) {
    line.write(static_cast<double>(j));
    for (long k = 1; k < size; ++k) {
      const double whole = j - k + 1 >= 1 ? static_cast<double>(j - k + 1) : 0.0;
      ASSERT_EQ(read(line, static_cast<double>(k) / rate), whole) << "write " << j << " k " << k;
      if (j - k >= 1) {
        // Half a sample further back: halfway to the sample before.
        ASSERT_EQ(read(line, (static_cast<double>(k) + 0.5) / rate), whole - 0.5)
            << "write " << j << " k " << k;
        ASSERT_EQ(read(line, (static_cast<double>(k) + 0.75) / rate), whole - 0.75)
            << "write " << j << " k " << k;
      }
    }
  }
}

TEST(FractionalDelayLine, DelaysJustBelowTheMaximumReturnRealHistory) {
  const double rate = 1024.0, max_delay = 0.0625;
  Mono line(rate, max_delay);
  const long size = line.get_size();
  const double just_below = std::nextafter(max_delay, 0.0);
  for (long j = 1; j <= 5 * size; ++j) {
    line.write(static_cast<double>(j));
    if (j >= size) {
      // t just below size: the oldest sample still held, written size - 1 writes before the last.
      ASSERT_NEAR(read(line, just_below), static_cast<double>(j - size + 1), 1e-9) << j;
      ASSERT_NEAR(read(line, (static_cast<double>(size) - 0.5) / rate),
                  static_cast<double>(j - size + 1) + 0.5, 1e-12)
          << j;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Clamping (delay reads are clamped into a line's valid range)

TEST(FractionalDelayLine, ShortDelaysReadAsOneSamplePeriod) {
  Mono line(48000.0, 0.1);
  Reference_Line ref(48000.0, line.get_size());
  Noise noise(41);
  const double low[] = {0.0,  -0.0, -1e-9, -1.0, -kInf, kNaN, -kNaN, 0.5 / 48000.0,
                        std::numeric_limits<double>::denorm_min(),
                        std::nextafter(1.0 / 48000.0, 0.0)};
  for (int j = 0; j < 10000; ++j) {
    const double x = noise.next();
    line.write(x);
    ref.write(x);
    // One sample period: t = 1, w = 1, the difference plus the sample before it.
    const double at_one = ref.read(1.0 / 48000.0);
    ASSERT_NEAR(at_one, x, 1e-15);
    for (double d : low) {
      ASSERT_SAME_BITS(read(line, d), at_one) << "after write " << j << ", delay " << d;
    }
  }
}

TEST(FractionalDelayLine, LongDelaysReadAsJustBelowTheMaximum) {
  for (double max_delay : {0.1, 0.0123}) {
    SCOPED_TRACE(max_delay);
    const double rate = 44100.0;
    Mono line(rate, max_delay);
    const long size = line.get_size();
    Reference_Line ref(rate, line.get_size());
    const double high[] = {static_cast<double>(size) / rate, max_delay * 1.5, 1.0, 1e9, 1e300,
                           std::numeric_limits<double>::max(), kInf};
    Noise noise(42);
    std::vector<double> x;
    for (long j = 0; j < 3 * size; ++j) {
      x.push_back(noise.next());
      line.write(x.back());
      ref.write(x.back());
      const double want = ref.read(kInf);  // clamped to the largest t below size
      if (j + 1 >= size) {
        // The oldest sample held, written size - 1 writes before the last; the newer
        // neighbour weighs size - t, one ulp of size (under 1e-12), so 1e-11 covers it.
        ASSERT_NEAR(want, x[static_cast<std::size_t>(j - size + 1)], 1e-11) << j;
      }
      for (double d : high) {
        ASSERT_SAME_BITS(read(line, d), want) << "after write " << j << ", delay " << d;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Stereo

TEST(FractionalDelayLine, StereoEqualsTwoMonoLines) {
  const double rate = 44100.0, max_delay = 0.01;
  Stereo stereo(rate, max_delay);
  Mono left(rate, max_delay), right(rate, max_delay);
  Noise noise_l(51), noise_r(52), delays(53);
  const double special[] = {0.0, kNaN, kInf, -1.0, 1.5 / rate, 2.25 / rate, max_delay};
  for (int phase = 0; phase < 4; ++phase) {
    if (phase == 1) {
      stereo.reset(rate);
      left.reset(rate);
      right.reset(rate);
    } else if (phase == 2) {
      stereo.reset(48000.0);
      left.reset(48000.0);
      right.reset(48000.0);
    } else if (phase == 3) {
      stereo.reset(96000.0);
      left.reset(96000.0);
      right.reset(96000.0);
    }
    ASSERT_EQ(stereo.get_size(), left.get_size());
    const long writes = 3 * static_cast<long>(stereo.get_size()) + 11;
    for (long j = 0; j < writes; ++j) {
      const double xl = noise_l.next();
      const double xr = 2.0 * noise_r.next();
      stereo.write(xl, xr);
      left.write(xl);
      right.write(xr);
      for (int r = 0; r < 5; ++r) {
        const double d = r < 4 ? delays.uniform(-0.001, 1.1 * max_delay) : special[j % 7];
        double sl = 0.0, sr = 0.0;
        stereo.read(d, &sl, &sr);
        ASSERT_SAME_BITS(sl, read(left, d)) << "phase " << phase << " write " << j << " d " << d;
        ASSERT_SAME_BITS(sr, read(right, d)) << "phase " << phase << " write " << j << " d " << d;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Invalid construction

template <class Line>
void expect_invalid(double rate, double max_delay, const std::string& naming) {
  SCOPED_TRACE(::testing::Message() << "rate " << rate << ", max delay " << max_delay);
  try {
    Line line(rate, max_delay);
    ADD_FAILURE() << "no exception; size " << line.get_size();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(naming), std::string::npos)
        << "message \"" << e.what() << "\" does not name \"" << naming << "\"";
  } catch (...) {
    ADD_FAILURE() << "threw something other than std::invalid_argument";
  }
}

TEST(FractionalDelayLine, InvalidConstructionThrowsNamingTheProblem) {
  struct Case {
    double rate, max_delay;
    const char* naming;
  };
  const Case cases[] = {
      {0.0, 0.1, "sample rate"},        {-48000.0, 0.1, "sample rate"},
      {kNaN, 0.1, "sample rate"},       {kInf, 0.1, "sample rate"},
      {48000.0, 0.0, "maximum delay"},  {48000.0, -0.1, "maximum delay"},
      {48000.0, kNaN, "maximum delay"}, {48000.0, kInf, "maximum delay"},
      {1000.0, 0.001, "samples"},       // ceil(1.0) = 1 sample
      {48000.0, 1e-9, "samples"},       // ceil(0.000048) = 1 sample
  };
  for (const Case& c : cases) {
    expect_invalid<Mono>(c.rate, c.max_delay, c.naming);
    expect_invalid<Stereo>(c.rate, c.max_delay, c.naming);
  }
}

TEST(FractionalDelayLine, ResetWithAnInvalidRateThrowsAndKeepsTheLine) {
  Mono mono(48000.0, 0.1);
  Stereo stereo(48000.0, 0.1);
  for (int j = 0; j < 10; ++j) {
    mono.write(j);
    stereo.write(j, -j);
  }
  for (double bad : {0.0, -1.0, kNaN, kInf}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(mono.reset(bad), std::invalid_argument);
    EXPECT_THROW(stereo.reset(bad), std::invalid_argument);
    EXPECT_EQ(mono.get_size(), 4800u);
    EXPECT_EQ(mono.get_sample_rate(), 48000.0);
    EXPECT_EQ(read(mono, 1.0 / 48000.0), 9.0);
    double l = 0.0, r = 0.0;
    stereo.read(3.0 / 48000.0, &l, &r);
    EXPECT_EQ(l, 7.0);
    EXPECT_EQ(r, -7.0);
  }
}

}  // namespace

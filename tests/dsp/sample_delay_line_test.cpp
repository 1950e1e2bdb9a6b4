// The whole-sample delay lines QL_Sample_Delay_Line_Mono and _Stereo.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "dsp/QL_Sample_Delay_Line.h"

namespace {

using MonoLine = QL_Sample_Delay_Line_Mono;
using StereoLine = QL_Sample_Delay_Line_Stereo;

// A uniform view of the two classes: the stereo line carries x on the left and -x - 1000 on
// the right, and every check is made on both channels.
struct Mono_Adapter {
  MonoLine line;
  explicit Mono_Adapter(std::uint32_t n) : line(n) {}
  void write(double x) { line.write(x); }
  double read(std::uint32_t n) { return line.read(n); }
  double read_guarded(std::uint32_t n) {
    double out = -1.0;
    line.read_guarded(n, &out);
    return out;
  }
  double read_oldest() { return line.read_oldest(); }
  void set_length(std::uint32_t n) { line.set_length(n); }
  void clear() { line.clear(); }
  std::uint32_t length() const { return line.get_length(); }
  std::uint32_t capacity() const { return line.get_capacity(); }
};

double right_of(double x) { return -x - 1000.0; }

struct Stereo_Adapter {
  StereoLine line;
  explicit Stereo_Adapter(std::uint32_t n) : line(n) {}
  void write(double x) { line.write(x, right_of(x)); }
  // Unwritten or cleared slots are 0.0 on both sides; written ones carry the pair.
  static double checked(double l, double r) {
    EXPECT_EQ(r, l == 0.0 ? 0.0 : right_of(l)) << "left " << l;
    return l;
  }
  double read(std::uint32_t n) {
    double l = -1.0, r = -1.0;
    line.read(n, &l, &r);
    return checked(l, r);
  }
  double read_guarded(std::uint32_t n) {
    double l = -1.0, r = -1.0;
    line.read_guarded(n, &l, &r);
    return checked(l, r);
  }
  double read_oldest() {
    double l = -1.0, r = -1.0;
    line.read_oldest(&l, &r);
    return checked(l, r);
  }
  void set_length(std::uint32_t n) { line.set_length(n); }
  void clear() { line.clear(); }
  std::uint32_t length() const { return line.get_length(); }
  std::uint32_t capacity() const { return line.get_capacity(); }
};

template <class T>
class SampleDelayLine : public ::testing::Test {};

struct LineNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, Mono_Adapter> ? "Mono" : "Stereo";
  }
};
using Lines = ::testing::Types<Mono_Adapter, Stereo_Adapter>;
TYPED_TEST_SUITE(SampleDelayLine, Lines, LineNames);

TYPED_TEST(SampleDelayLine, NewLineIsFullLengthAndSilent) {
  TypeParam line(6);
  EXPECT_EQ(line.capacity(), 6u);
  EXPECT_EQ(line.length(), 6u);
  for (std::uint32_t n = 1; n <= 6; ++n) EXPECT_EQ(line.read(n), 0.0) << n;
  EXPECT_EQ(line.read_oldest(), 0.0);
}

TYPED_TEST(SampleDelayLine, ReadCountsBackFromTheLastWrite) {
  TypeParam line(4);
  for (int j = 1; j <= 23; ++j) {
    line.write(j);
    // read(1) is the last write, read(4) the one four writes ago (0.0 before it exists).
    for (std::uint32_t n = 1; n <= 4; ++n) {
      const int written = j - static_cast<int>(n) + 1;
      EXPECT_EQ(line.read(n), written >= 1 ? written : 0.0) << "write " << j << " n " << n;
    }
    // The oldest is the one written length (4) writes ago, which the next write overwrites.
    EXPECT_EQ(line.read_oldest(), line.read(4)) << "write " << j;
  }
}

TYPED_TEST(SampleDelayLine, ReadGuardedIsZeroOutsideTheLength) {
  TypeParam line(4);
  for (int j = 1; j <= 9; ++j) line.write(j);
  EXPECT_EQ(line.read_guarded(0), 0.0);
  EXPECT_EQ(line.read_guarded(5), 0.0);
  EXPECT_EQ(line.read_guarded(0xffffffffu), 0.0);
  for (std::uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(line.read_guarded(n), line.read(n)) << n;
  EXPECT_EQ(line.read_guarded(1), 9.0);
  EXPECT_EQ(line.read_guarded(4), 6.0);
}

TYPED_TEST(SampleDelayLine, SetLengthIsLimitedToTheCapacity) {
  TypeParam line(8);
  line.set_length(10);
  EXPECT_EQ(line.length(), 8u);
  line.set_length(3);
  EXPECT_EQ(line.length(), 3u);
  line.set_length(3);
  EXPECT_EQ(line.length(), 3u);
  line.set_length(0xffffffffu);
  EXPECT_EQ(line.length(), 8u);
  EXPECT_EQ(line.capacity(), 8u);
}

TYPED_TEST(SampleDelayLine, ShorterLengthDelaysLess) {
  TypeParam line(8);
  line.set_length(3);
  for (int j = 1; j <= 20; ++j) {
    line.write(j);
    EXPECT_EQ(line.read(1), j);
    if (j >= 3) {
      EXPECT_EQ(line.read(3), j - 2);
      EXPECT_EQ(line.read_oldest(), j - 2);
    }
    EXPECT_EQ(line.read_guarded(4), 0.0);
  }
}

TYPED_TEST(SampleDelayLine, ShrinkingBelowTheWritePositionKeepsAccessesInside) {
  // Six writes into a capacity-8 line put the write position at 6; a length of 4 leaves it
  // outside the new ring. Writes and reads must stay inside and return written samples.
  for (std::uint32_t shrink_to : {1u, 2u, 4u, 5u}) {
    SCOPED_TRACE(shrink_to);
    TypeParam line(8);
    for (int j = 1; j <= 6; ++j) line.write(j);
    line.set_length(shrink_to);
    EXPECT_EQ(line.length(), shrink_to);
    for (int j = 100; j < 130; ++j) {
      line.write(j);
      EXPECT_EQ(line.read(1), j);
      const int n = static_cast<int>(shrink_to);
      if (j - 100 + 1 >= n) {
        EXPECT_EQ(line.read(shrink_to), j - n + 1) << "write " << j;
        EXPECT_EQ(line.read_oldest(), j - n + 1) << "write " << j;
      }
    }
  }
}

TYPED_TEST(SampleDelayLine, ZeroLengthIsRaisedToOne) {
  TypeParam line(8);
  for (int j = 1; j <= 5; ++j) line.write(j);
  line.set_length(0);
  EXPECT_EQ(line.length(), 1u);
  line.write(42.0);
  EXPECT_EQ(line.read(1), 42.0);
  EXPECT_EQ(line.read_oldest(), 42.0);
}

TYPED_TEST(SampleDelayLine, ClearZeroesAndKeepsTheWritePosition) {
  TypeParam line(8);
  line.set_length(4);
  for (int j = 1; j <= 3; ++j) line.write(j);  // write position 3
  line.clear();
  for (std::uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(line.read(n), 0.0) << n;
  EXPECT_EQ(line.read_oldest(), 0.0);
  line.write(7.0);  // lands at position 3 if the position was kept; the position becomes 0
  EXPECT_EQ(line.read(1), 7.0);
  // Growing the ring to 8 keeps position 0 and exposes the absolute slots: read(8 - 3) is
  // slot 3, read(1) slot 7.
  line.set_length(8);
  EXPECT_EQ(line.read(5), 7.0);
  EXPECT_EQ(line.read(1), 0.0);
}

TYPED_TEST(SampleDelayLine, ConstructorRejectsZeroCapacity) {
  try {
    TypeParam line(0);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("capacity"), std::string::npos) << e.what();
  }
}

TYPED_TEST(SampleDelayLine, CapacityOneHoldsTheLastSample) {
  TypeParam line(1);
  for (int j = 1; j <= 5; ++j) {
    line.write(j);
    EXPECT_EQ(line.read(1), j);
    EXPECT_EQ(line.read_oldest(), j);
    EXPECT_EQ(line.read_guarded(2), 0.0);
  }
}

}  // namespace

// What the LV2 tests measure clicks with: the part of the output above a few kHz.
#pragma once

#include <cmath>
#include <numbers>

namespace lv2_test {

/// An 8th-order Butterworth high-pass at `hz` as four cookbook biquads, one per channel.
class High_Pass_8 {
 public:
  High_Pass_8(double hz, double sample_rate) {
    constexpr double kQ[4] = {0.50979558, 0.60134489, 0.89997622, 2.56291545};
    const double w0 = 2.0 * std::numbers::pi * hz / sample_rate;
    for (int k = 0; k < 4; ++k) {
      const double alpha = std::sin(w0) / (2.0 * kQ[k]);
      const double a0 = 1.0 + alpha;
      const double c = std::cos(w0);
      section[k] = {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                    (1.0 - alpha) / a0};
    }
  }
  double process(int channel, double x) {
    for (int k = 0; k < 4; ++k) {
      const Coefficients& s = section[k];
      State& h = state[channel][k];
      const double y = s.b0 * x + s.b1 * h.x1 + s.b2 * h.x2 - s.a1 * h.y1 - s.a2 * h.y2;
      h = {x, h.x1, y, h.y1};
      x = y;
    }
    return x;
  }

 private:
  struct Coefficients {
    double b0, b1, b2, a1, a2;
  };
  struct State {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  Coefficients section[4];
  State state[2][4];
};

}  // namespace lv2_test

// Every effect against its reference model, sample by sample and bit for bit, through busy
// settings, a change of every parameter mid-run, a restart, a change of sample period and a
// rate change at the new period; and, rendered by blocks, within a stated bound of the same
// computation on the library sine at the three common sample rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "effect_reference_models.h"
#include "dsp/QL_Vector_Sine.h"
#include "effect_test_support.h"

namespace effect_test {
namespace {

class Reference_Model_Test : public testing::TestWithParam<Effect_Class> {
 protected:
  /// Runs `count` frames of the test signal through the effect and the model and stops at the
  /// first frame whose bits differ.
  void run_and_compare(const char* phase, std::size_t count) {
    SCOPED_TRACE(phase);
    for (std::size_t n = 0; n < count; ++n, ++position) {
      double el = left[position];
      double er = right[position];
      double rl = left[position];
      double rr = right[position];
      effect.frame(el, er);
      model->frame(rl, rr);
      ASSERT_EQ(el, rl) << "left channel, frame " << n << " of this phase";
      if (effect.is_stereo()) {
        ASSERT_EQ(er, rr) << "right channel, frame " << n;
      }
    }
  }

  template <class F>
  void on_both(F f) {
    f(effect);
    f(*model);
  }

  static constexpr double kPeriod = 1.0 / 44100.0;
  static constexpr std::size_t kFrames = 10600;
  Effect_Handle effect = GetParam().make(kPeriod);
  std::unique_ptr<Reference_Effect> model = make_reference(GetParam().name, kPeriod);
  std::vector<double> left = test_signal(kFrames, 11);
  std::vector<double> right = test_signal(kFrames, 23);
  std::size_t position = 0;
};

TEST_P(Reference_Model_Test, MatchesItsReferenceModelBitForBit) {
  ASSERT_NE(model, nullptr);

  run_and_compare("construction defaults", 500);
  if (HasFatalFailure()) return;

  on_both([](auto& e) { apply_settings(e, kBusySettings); });
  run_and_compare("busy settings", 3000);
  if (HasFatalFailure()) return;

  on_both([](auto& e) { apply_settings(e, kOtherSettings); });
  run_and_compare("every parameter changed mid-run", 1500);
  if (HasFatalFailure()) return;

  // Single setters between frames, as automation delivers them.
  on_both([](auto& e) { e.set_depth(1.5); });
  run_and_compare("depth changed", 300);
  if (HasFatalFailure()) return;
  on_both([](auto& e) { e.set_modulation_frequency(0.0); });
  run_and_compare("modulator stopped", 300);
  if (HasFatalFailure()) return;
  // Below the two-period bound: only some classes raise the depth, all raise the delay.
  on_both([](auto& e) {
    e.set_depth(0.0);
    e.set_delay(0.0);
  });
  run_and_compare("delay and depth 0", 300);
  if (HasFatalFailure()) return;
  on_both([](auto& e) { e.set_depth(0.03); });
  run_and_compare("depth just below two periods", 300);
  if (HasFatalFailure()) return;
  on_both([](auto& e) {
    e.set_delay(kOtherSettings.delay_ms);
    e.set_depth(kOtherSettings.depth_ms);
  });

  on_both([](auto& e) { e.set_sample_period(kPeriod); });
  run_and_compare("restart at the same period", 1500);
  if (HasFatalFailure()) return;

  on_both([](auto& e) { e.set_sample_period(1.0 / 48000.0); });
  run_and_compare("new sample period, old LFO increments", 1500);
  if (HasFatalFailure()) return;

  on_both([](auto& e) {
    e.set_rate(kBusySettings.rate);
    e.set_modulation_frequency(kBusySettings.factor);
  });
  run_and_compare("rate and factor at the new period", 1400);
}

// The LFOs take their sines from a vector sine that may differ from the library sine by an
// ulp. A 1-ulp change of an LFO value moves a read position near 700 samples by about an ulp
// of 700, some 1e-13 of a sample, and a gain by 1e-16: at the output that stays far below
// 1e-12 for every type, even through the flangers' feedback and the analog filters. The whole
// run goes by blocks of awkward lengths, as the unit renders.
TEST_P(Reference_Model_Test, StaysWithin1e12OfTheLibrarySineComputation) {
  constexpr double kBound = 1e-12;
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    Effect_Handle e = GetParam().make(1.0 / rate);
    std::unique_ptr<Reference_Effect> library_model;
    {
      Library_Sine_Models on_the_library_sine;
      library_model = make_reference(GetParam().name, 1.0 / rate);
    }
    ASSERT_NE(library_model, nullptr);
    apply_settings(e, kBusySettings);
    apply_settings(*library_model, kBusySettings);
    bool changed = false;
    const std::size_t frames = static_cast<std::size_t>(rate / 4.0);
    std::vector<double> l = test_signal(frames * 2, 41);
    std::vector<double> r = test_signal(frames * 2, 43);
    std::vector<double> ml = l;
    std::vector<double> mr = r;
    const std::uint32_t sizes[] = {512, 1, 63, 64, 65, 300};
    std::size_t start = 0;
    double largest = 0.0;
    for (std::size_t k = 0; start < l.size(); ++k) {
      if (!changed && start >= frames) {  // every parameter changes between two blocks
        apply_settings(e, kOtherSettings);
        apply_settings(*library_model, kOtherSettings);
        changed = true;
      }
      const auto n =
          static_cast<std::uint32_t>(std::min<std::size_t>(sizes[k % 6], l.size() - start));
      e.block(l.data() + start, r.data() + start, n);
      for (std::size_t i = start; i < start + n; ++i) library_model->frame(ml[i], mr[i]);
      for (std::size_t i = start; i < start + n; ++i) {
        ASSERT_LE(std::fabs(l[i] - ml[i]), kBound) << "left, frame " << i;
        largest = std::max(largest, std::fabs(l[i] - ml[i]));
        if (e.is_stereo()) {
          ASSERT_LE(std::fabs(r[i] - mr[i]), kBound) << "right, frame " << i;
          largest = std::max(largest, std::fabs(r[i] - mr[i]));
        }
      }
      start += n;
    }
    RecordProperty("largest_difference_" + std::to_string(static_cast<int>(rate)),
                   (std::ostringstream() << largest).str());
  }
}

// With rate 0 and index 0 the LFOs only ever take the sines of their phase offsets (0, a
// quarter, a half and three quarters of a turn), where the vector sine gives the library
// sine's bits: such a render is the library-sine render bit for bit.
TEST_P(Reference_Model_Test, AtRate0AndIndex0MatchesTheLibrarySineBitForBit) {
  for (const double turn : {0.0, 0.25, 0.5, 0.75}) {
    const double x = (2.0 * std::numbers::pi) * turn;
    ASSERT_EQ(ql_detail::vector_sine(x), zelkor_test::library_sine(x)) << turn;
  }
  Settings still = kBusySettings;
  still.rate = 0.0;
  still.index = 0.0;
  Effect_Handle e = GetParam().make(kPeriod);
  std::unique_ptr<Reference_Effect> library_model;
  {
    Library_Sine_Models on_the_library_sine;
    library_model = make_reference(GetParam().name, kPeriod);
  }
  apply_settings(e, still);
  apply_settings(*library_model, still);
  std::vector<double> ml = left;
  std::vector<double> mr = right;
  e.block(left.data(), right.data(), static_cast<std::uint32_t>(left.size()));
  for (std::size_t i = 0; i < left.size(); ++i) {
    library_model->frame(ml[i], mr[i]);
    ASSERT_EQ(left[i], ml[i]) << "left, frame " << i;
    if (e.is_stereo()) {
      ASSERT_EQ(right[i], mr[i]) << "right, frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllEffects, Reference_Model_Test, testing::ValuesIn(all_effect_classes()),
                         Effect_Class_Name());

}  // namespace
}  // namespace effect_test

// Saved state: the class-information state carries the unit's identity and its 22 values;
// a state from another unit, with an unknown parameter or a non-finite value is refused as a
// whole; a restored state reaches the signal path at the next Reset.
#include <gtest/gtest.h>

#include <limits>

#include "reference_unit.h"
#include "unit/ZelkorParameters.h"
#include "unit_test_host.h"

namespace unit_test {
namespace {

constexpr std::uint32_t kEffectUnitType = four_char_code("aufx");

AUClassInfo save(Unit_Host& host) {
  AUClassInfo state;
  std::uint32_t size = sizeof(state);
  EXPECT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &state, &size),
            noErr);
  return state;
}

OSStatus restore(Unit_Host& host, const AUClassInfo& state) {
  return AudioUnitSetProperty(host.get(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                              &state, sizeof(state));
}

/// A value for every parameter, each different from its default.
float distinct_value(AudioUnitParameterID id) {
  const Expected_Parameter& p = kExpectedParameters[id];
  if (id == kZelkorParam_EffectTypeOne) return 7.0f;
  if (id == kZelkorParam_EffectTypeTwo) return 10.0f;
  return p.minimum + (p.maximum - p.minimum) * (0.1f + 0.03f * static_cast<float>(id));
}

TEST(UnitState, SavedStateCarriesTheIdentityAndAllValues) {
  Unit_Host source;
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    ASSERT_EQ(source.set_parameter(id, distinct_value(id)), noErr);
  }
  const AUClassInfo state = save(source);
  EXPECT_EQ(state.version, 0x00010100);
  EXPECT_EQ(state.type, kEffectUnitType);
  EXPECT_NE(state.subtype, 0u);
  EXPECT_NE(state.manufacturer, 0u);
  ASSERT_EQ(state.parameters.size(), kParameterCount);
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    EXPECT_EQ(state.parameters[id].first, id);
    EXPECT_EQ(state.parameters[id].second, distinct_value(id));
  }

  Unit_Host target;
  ASSERT_EQ(restore(target, state), noErr);
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    EXPECT_EQ(target.parameter(id), distinct_value(id)) << kExpectedParameters[id].name;
  }
}

TEST(UnitState, InvalidStatesAreRefusedWholeAndChangeNothing) {
  Unit_Host source;
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    ASSERT_EQ(source.set_parameter(id, distinct_value(id)), noErr);
  }
  const AUClassInfo good = save(source);
  struct Case {
    const char* what;
    void (*spoil)(AUClassInfo&);
  };
  const Case cases[] = {
      {"another subtype", [](AUClassInfo& s) { s.subtype ^= 1u; }},
      {"another type", [](AUClassInfo& s) { s.type = four_char_code("aumu"); }},
      {"another manufacturer", [](AUClassInfo& s) { s.manufacturer ^= 0x100u; }},
      {"an unknown parameter last", [](AUClassInfo& s) { s.parameters.emplace_back(22u, 0.5f); }},
      {"a NaN value last",
       [](AUClassInfo& s) { s.parameters.back().second = std::numeric_limits<float>::quiet_NaN(); }},
      {"an infinite value last",
       [](AUClassInfo& s) { s.parameters.back().second = -std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AUClassInfo bad = good;
    c.spoil(bad);
    Unit_Host target;
    EXPECT_EQ(restore(target, bad), kAudioUnitErr_InvalidPropertyValue);
    for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
      EXPECT_EQ(target.parameter(id), kExpectedParameters[id].default_value) << kExpectedParameters[id].name;
    }
  }
}

TEST(UnitState, PartialStateChangesOnlyItsValues) {
  Unit_Host source, target;
  AUClassInfo state = save(source);
  state.parameters = {{kZelkorParam_RateTwo, 9.0f}, {kZelkorParam_SplitFrequency, 3000.0f}};
  ASSERT_EQ(restore(target, state), noErr);
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    const float expected = id == kZelkorParam_RateTwo            ? 9.0f
                           : id == kZelkorParam_SplitFrequency ? 3000.0f
                                                               : kExpectedParameters[id].default_value;
    EXPECT_EQ(target.parameter(id), expected) << kExpectedParameters[id].name;
  }
}

// A restore writes the store without events: the running unit keeps its values until Reset
// posts them all, and then sounds like a unit set up with them from the start.
TEST(UnitState, RestoredValuesReachTheSignalPathAtReset) {
  Unit_Host source;
  source.set_parameters(busy_settings(6, 11));
  ASSERT_EQ(source.set_parameter(kZelkorParam_RateOne, 100.0f), noErr);  // kept as stored
  const AUClassInfo state = save(source);

  Twin twin(44100.0, 2, 83);
  twin.initialize();
  twin.deliver();
  twin.render(512);
  ASSERT_EQ(restore(twin.host, state), noErr);
  EXPECT_EQ(twin.host.parameter(kZelkorParam_RateOne), 100.0f);
  for (const auto& [id, v] : state.parameters) twin.model.store(id, v);
  twin.deliver();
  twin.render(512);  // unchanged so far
  twin.reset();
  twin.deliver();
  twin.render(512);
  twin.render(512);
}

}  // namespace
}  // namespace unit_test

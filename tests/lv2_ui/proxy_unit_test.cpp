// The stand-in unit the LV2 UI gives the editor: parameter reads from the host's last values,
// parameter writes to the host's write function, and nothing else.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "lv2/ui/ProxyUnit.h"
#include "platform/audio_unit/AUEventServices.h"
#include "platform/audio_unit/RunLoop.h"
#include "tempo/sync_parameters.h"
#include "unit/ZelkorParameters.h"

namespace {

using zelkor_lv2::ProxyUnit;

// One call of the host's write function as it arrived. The tests compare all four fields, so a
// right value sent to a wrong port or with a wrong size still fails.
struct Write {
  std::uint32_t port, size, protocol;
  float value;
};

// Plays the host's side of the UI. ProxyUnit hands its controller pointer back as the first
// argument, and that pointer is the Host itself, which is how the static function finds its list.
// Declare a Host before the proxy that uses it, so that it is destroyed after it.
struct Host {
  std::vector<Write> writes;
  static void write(void* controller, std::uint32_t port, std::uint32_t size,
                    std::uint32_t protocol, const void* buffer) {
    float v = 0.0f;
    // The buffer is read as a float only when it has a float's size; otherwise the value stays 0
    // and the recorded size tells the test what went wrong.
    if (size == sizeof(float)) v = *static_cast<const float*>(buffer);
    static_cast<Host*>(controller)->writes.push_back({port, size, protocol, v});
  }
};

float get(AudioUnit unit, AudioUnitParameterID id) {
  // A start value that no test expects, so a read that reports success without filling in the
  // value fails the caller's comparison.
  float v = -12345.0f;
  EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v), noErr);
  return v;
}

// Reads are answered from the proxy's own store: the defaults are there before the host has sent
// anything, and reading causes no write.
TEST(ProxyUnit, StartsAtTheDefaultsAndAnswersReadsFromTheStore) {
  Host host;
  ProxyUnit proxy(&Host::write, &host);
  for (AudioUnitParameterID id = 0; id < kZelkorParameterCount; ++id) {
    EXPECT_EQ(get(proxy.unit(), id), kZelkorParameters[id].default_value) << id;
  }
  float v = 0.0f;
  // These three reads each have one bad argument (the id, the scope, then the element), so the
  // error code tells which check refused it.
  EXPECT_EQ(AudioUnitGetParameter(proxy.unit(), 22, kAudioUnitScope_Global, 0, &v),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AudioUnitGetParameter(proxy.unit(), 2, kAudioUnitScope_Input, 0, &v),
            kAudioUnitErr_InvalidScope);
  EXPECT_EQ(AudioUnitGetParameter(proxy.unit(), 2, kAudioUnitScope_Global, 1, &v),
            kAudioUnitErr_InvalidElement);
  EXPECT_TRUE(host.writes.empty());
}

// A write to the unit is clamped, stored and passed to the host under the parameter's own number
// as the port.
TEST(ProxyUnit, ParameterWritesBecomePortWritesClampedToTheRange) {
  Host host;
  ProxyUnit proxy(&Host::write, &host);
  AudioUnit unit = proxy.unit();
  ASSERT_EQ(
      AudioUnitSetParameter(unit, kZelkorParam_AmplitudeOne, kAudioUnitScope_Global, 0, 0.25f, 0),
      noErr);
  ASSERT_EQ(AudioUnitSetParameter(unit, kZelkorParam_SplitFrequency, kAudioUnitScope_Global, 0,
                                  1.0e6f, 0),
            noErr);
  // Infinity has an order, so it can be clamped to the lower end, here -1. NaN has none and is
  // refused, as the next test shows.
  ASSERT_EQ(AudioUnitSetParameter(unit, kZelkorParam_FeedbackTwo, kAudioUnitScope_Global, 0,
                                  -std::numeric_limits<float>::infinity(), 0),
            noErr);
  // The same value again still goes out: a gesture's every step reaches the host.
  ASSERT_EQ(
      AudioUnitSetParameter(unit, kZelkorParam_AmplitudeOne, kAudioUnitScope_Global, 0, 0.25f, 0),
      noErr);
  // This stops the test on a wrong count, because the loop below indexes four entries.
  ASSERT_EQ(host.writes.size(), 4u);
  // The columns are port, size, protocol and value. The million asked for port 16 arrives as
  // 16000. Protocol 0 is LV2's plain float for a control port, hence the size of 4.
  const Write expected[] = {
      {2, 4, 0, 0.25f}, {16, 4, 0, 16000.0f}, {20, 4, 0, -1.0f}, {2, 4, 0, 0.25f}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(host.writes[i].port, expected[i].port) << i;
    EXPECT_EQ(host.writes[i].size, expected[i].size) << i;
    EXPECT_EQ(host.writes[i].protocol, expected[i].protocol) << i;
    EXPECT_EQ(host.writes[i].value, expected[i].value) << i;
  }
  // The store holds the clamped value too, so the editor reads back what the host was sent and not
  // what it asked for.
  EXPECT_EQ(get(unit, kZelkorParam_SplitFrequency), 16000.0f);
  EXPECT_EQ(get(unit, kZelkorParam_FeedbackTwo), -1.0f);
}

// A refused call must leave no trace: the host hears nothing and the stored value stays as it was.
TEST(ProxyUnit, RefusesWhatIsNotAParameterValueAndWritesNothingForIt) {
  Host host;
  ProxyUnit proxy(&Host::write, &host);
  AudioUnit unit = proxy.unit();
  EXPECT_EQ(AudioUnitSetParameter(unit, 2, kAudioUnitScope_Global, 0,
                                  std::numeric_limits<float>::quiet_NaN(), 0),
            paramErr);
  EXPECT_EQ(AudioUnitSetParameter(unit, 22, kAudioUnitScope_Global, 0, 1.0f, 0),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AudioUnitSetParameter(unit, 2, kAudioUnitScope_Output, 0, 1.0f, 0),
            kAudioUnitErr_InvalidScope);
  EXPECT_EQ(AudioUnitSetParameter(unit, 2, kAudioUnitScope_Global, 3, 1.0f, 0),
            kAudioUnitErr_InvalidElement);
  EXPECT_TRUE(host.writes.empty());
  // Neither the NaN nor any of the 1.0 writes was stored. A stored NaN would fail here as well,
  // since it equals nothing.
  EXPECT_EQ(get(unit, 2), 0.0f);

  // Nothing but parameters: no initialisation, properties or rendering.
  EXPECT_NE(AudioUnitInitialize(unit), noErr);
  // From here on the checks ask only for some error, so the proxy may choose which code it
  // returns.
  EXPECT_NE(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr);
  std::uint32_t size = 0;
  bool writable = false;
  EXPECT_NE(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                     0, &size, &writable),
            noErr);
  double rate = 0.0;
  // The size is right for a double, so the refusal cannot come from a buffer that is too small.
  size = sizeof(rate);
  EXPECT_NE(AudioUnitGetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0,
                                 &rate, &size),
            noErr);
  AudioUnitRenderActionFlags flags = 0;
  AudioBufferList in, out;
  in.mNumberBuffers = out.mNumberBuffers = 0;
  EXPECT_NE(AudioUnitProcess(unit, &flags, nullptr, 16, &in, &out), noErr);
  EXPECT_TRUE(host.writes.empty());
}

// The result of take_host_value says whether the stored value changed, not whether the input was
// in range. With an upper end of 50, 99 is stored as 50 and returns true, then 75 also becomes 50
// and returns false.
TEST(ProxyUnit, HostValuesAreStoredClampedAndNeverWrittenBack) {
  Host host;
  ProxyUnit proxy(&Host::write, &host);
  EXPECT_TRUE(proxy.take_host_value(kZelkorParam_DelayOne, 20.0f));
  EXPECT_EQ(get(proxy.unit(), kZelkorParam_DelayOne), 20.0f);
  EXPECT_FALSE(proxy.take_host_value(kZelkorParam_DelayOne, 20.0f)) << "no change, no news";
  EXPECT_TRUE(proxy.take_host_value(kZelkorParam_DelayOne, 99.0f));
  EXPECT_EQ(proxy.value(kZelkorParam_DelayOne), 50.0f);
  EXPECT_FALSE(proxy.take_host_value(kZelkorParam_DelayOne, 75.0f)) << "clamps to the same";
  // NaN is ignored and the 50 stays; there is no error code on this path, just false.
  EXPECT_FALSE(
      proxy.take_host_value(kZelkorParam_DelayOne, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(proxy.value(kZelkorParam_DelayOne), 50.0f);
  EXPECT_FALSE(proxy.take_host_value(22, 0.0f)) << "the enabled port is not a parameter";
  EXPECT_FALSE(proxy.take_host_value(23, 0.0f));
  EXPECT_TRUE(host.writes.empty());
}

// What the editor does with it: AUParameterSet with its own listener reaches the host and
// every other listener of the unit, not the editor itself; a host value announced from no
// listener reaches the editor with the stored value.
TEST(ProxyUnit, CarriesTheEditorsEditsOutAndTheHostsValuesIn) {
  Host host;
  ProxyUnit proxy(&Host::write, &host);
  // The user data of the two listeners. Their callbacks hold plain pointers to these locals, so
  // both listeners are disposed of before the test ends.
  struct Heard {
    std::vector<std::pair<AudioUnitParameterID, float>> events;
  } editor, other;
  // The lambda captures nothing, so it converts to the plain function pointer the listener needs;
  // the recorder comes in through the user pointer.
  const auto proc = [](void* user, void*, const AudioUnitEvent* e, std::uint64_t, float value) {
    static_cast<Heard*>(user)->events.emplace_back(e->mArgument.mParameter.mParameterID, value);
  };
  AUEventListenerRef editor_listener = nullptr, other_listener = nullptr;
  // The listeners sit on this thread's run loop, the one pumped below. Interval and granularity
  // are zero, so neither delays a delivery.
  ASSERT_EQ(AUEventListenerCreate(proc, &editor, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.0f,
                                  0.0f, &editor_listener),
            noErr);
  ASSERT_EQ(AUEventListenerCreate(proc, &other, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.0f,
                                  0.0f, &other_listener),
            noErr);
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = {proxy.unit(), kZelkorParam_RateOne, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUEventListenerAddEventType(editor_listener, nullptr, &event), noErr);
  ASSERT_EQ(AUEventListenerAddEventType(other_listener, nullptr, &event), noErr);

  // Passing the editor's listener as the sender is what keeps the edit from echoing back to the
  // editor.
  ASSERT_EQ(AUParameterSet(editor_listener, nullptr, &event.mArgument.mParameter, 7.5f, 0), noErr);
  RunLoop::current()->run_until_idle(std::chrono::minutes(5));
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.writes[0].port, kZelkorParam_RateOne);
  EXPECT_EQ(host.writes[0].value, 7.5f);
  EXPECT_TRUE(editor.events.empty());
  ASSERT_EQ(other.events.size(), 1u);
  EXPECT_EQ(other.events[0].second, 7.5f);

  // Not a number is refused before anyone hears of it.
  EXPECT_NE(AUParameterSet(editor_listener, nullptr, &event.mArgument.mParameter,
                           std::numeric_limits<float>::quiet_NaN(), 0),
            noErr);
  // Pumped again before counting, because a delivery queued by mistake would show only once the
  // loop has run.
  RunLoop::current()->run_until_idle(std::chrono::minutes(5));
  EXPECT_EQ(other.events.size(), 1u);
  EXPECT_EQ(host.writes.size(), 1u);

  // Store first, then announce: the event carries no value, and the listener is given what the
  // unit holds when the callback runs. The null sender means nobody is skipped, so the editor
  // hears it.
  ASSERT_TRUE(proxy.take_host_value(kZelkorParam_RateOne, 3.0f));
  ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &event), noErr);
  RunLoop::current()->run_until_idle(std::chrono::minutes(5));
  ASSERT_EQ(editor.events.size(), 1u);
  EXPECT_EQ(editor.events[0], std::make_pair(AudioUnitParameterID{kZelkorParam_RateOne}, 3.0f));
  EXPECT_EQ(host.writes.size(), 1u) << "a host value went back to the host";

  AUListenerDispose(editor_listener);
  AUListenerDispose(other_listener);
}

// With a plug-in layout as third argument the proxy also answers parameters whose ids differ from
// their port numbers. Index 1 is the second of each kind.
TEST(ProxyUnit, AnswersTheSyncHostParametersThroughThePluginsSyncPorts) {
  Host host;
  ProxyUnit proxy(&Host::write, &host, &zelkor_lv2::kStereo);
  const AudioUnit unit = proxy.unit();
  const std::uint32_t sync_two = zelkor_lv2::kStereo.sync_port(1);
  const std::uint32_t rate_two = zelkor_lv2::kStereo.effective_rate_port(1);
  // Ports translate to parameters: the two extra ports map to the sync ids, while an ordinary port
  // keeps its number.
  EXPECT_EQ(proxy.parameter_of_port(sync_two), zelkor_tempo::kSyncParameter + 1);
  EXPECT_EQ(proxy.parameter_of_port(rate_two), zelkor_tempo::kEffectiveRateParameter + 1);
  EXPECT_EQ(proxy.parameter_of_port(kZelkorParam_RateTwo), kZelkorParam_RateTwo);

  // The editor's choice goes to the sync port, as a note value's number.
  EXPECT_EQ(get(unit, zelkor_tempo::kSyncParameter + 1), 0.0f);
  // A choice is a whole number, so 12.2 is both sent and stored as 12.
  ASSERT_EQ(AudioUnitSetParameter(unit, zelkor_tempo::kSyncParameter + 1, kAudioUnitScope_Global, 0, 12.2f, 0), noErr);
  ASSERT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(host.writes[0].port, sync_two);
  EXPECT_EQ(host.writes[0].value, 12.0f);
  EXPECT_EQ(get(unit, zelkor_tempo::kSyncParameter + 1), 12.0f);
  // The effective rate is the plug-in's output: the host tells it, the editor cannot set it.
  EXPECT_NE(AudioUnitSetParameter(unit, zelkor_tempo::kEffectiveRateParameter, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);
  // Host values are addressed by port, here rate_two, but read back by parameter id.
  EXPECT_TRUE(proxy.take_host_value(rate_two, 4.0f));
  EXPECT_FALSE(proxy.take_host_value(rate_two, 4.0f));
  EXPECT_EQ(get(unit, zelkor_tempo::kEffectiveRateParameter + 1), 4.0f);
  // Unlike an ordinary parameter, an impossible choice is not clamped to the nearest end: 99
  // becomes 0. The result is true because the stored 12 changed.
  EXPECT_TRUE(proxy.take_host_value(sync_two, 99.0f)) << "out of range: off";
  EXPECT_EQ(get(unit, zelkor_tempo::kSyncParameter + 1), 0.0f);
  EXPECT_EQ(host.writes.size(), 1u);

  // Without the plug-in's layout there is no sync to answer: the editor shows no menus.
  ProxyUnit plain(&Host::write, &host);
  float value = 0.0f;
  EXPECT_NE(AudioUnitGetParameter(plain.unit(), zelkor_tempo::kSyncParameter, kAudioUnitScope_Global, 0, &value), noErr);
}

// A null write function is allowed: the set succeeds and is stored, and there is simply no host to
// tell.
TEST(ProxyUnit, KeepsValuesWithoutAWriteFunction) {
  ProxyUnit proxy(nullptr, nullptr);
  EXPECT_EQ(AudioUnitSetParameter(proxy.unit(), 4, kAudioUnitScope_Global, 0, 12.0f, 0), noErr);
  EXPECT_EQ(get(proxy.unit(), 4), 12.0f);
}

}  // namespace

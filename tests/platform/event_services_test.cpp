/*
 * Exercises the event services from a notification to the listener's callback. A tiny unit keeps
 * four floats per instance in a shared, locked map, and a Recorder, passed as the listener's user
 * data, logs what each callback received. A typical test registers a listener, sets or announces a
 * parameter, pumps the run loop and then inspects a snapshot; until the loop is pumped no callback
 * has run. The fixture's loop is pumped by the test itself, while two tests run a listener on a
 * second thread to check where callbacks run and how disposal waits for them.
 */
#include "platform/audio_unit/AUEventServices.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_unit/AUComponent.h"

namespace {

using Clock = RunLoop::Clock;
using std::chrono::milliseconds;
// How long a test waits for another thread before it fails: only a guard against a hang, far
// beyond any delay a loaded machine causes.
constexpr auto kGiveUp = std::chrono::minutes(5);

// ---- a tiny unit: four global parameters and nothing else ----------------------------------

constexpr AudioUnitParameterID kParameterCount = 4;

// Guards the map returned by stores(). Values may be set on one thread and read for a delivery on
// another.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}
// One array per open instance, so two units alive at once keep separate values. Hold store_mutex()
// while using it.
std::map<AudioComponentInstance, std::array<AudioUnitParameterValue, kParameterCount>>& stores() {
  static std::map<AudioComponentInstance, std::array<AudioUnitParameterValue, kParameterCount>> s;
  return s;
}

// The unit's single entry point: the selector in params says which call it is. The lock covers the
// whole switch, so a lookup and the access to the entry it found are not split by a Close on
// another thread.
OSStatus TestUnitEntry(ComponentParameters* params, AudioComponentInstance instance) {
  std::lock_guard<std::mutex> lock(store_mutex());
  switch (params->what) {
    case AUSelector::Open:
      // A new unit starts with all four values at zero, even if an earlier instance had the same
      // address.
      stores()[instance] = {};
      return noErr;
    case AUSelector::Close:
      stores().erase(instance);
      return noErr;
    case AUSelector::GetParameter:
    case AUSelector::SetParameter: {
      auto it = stores().find(instance);
      // An instance that was not opened, or is closed already, has no entry.
      if (it == stores().end()) return paramErr;
      // Scope, element and id are checked in this order, so a call with several wrong arguments
      // reports the first. Valid ids are 0 to 3.
      if (params->scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (params->element != 0) return kAudioUnitErr_InvalidElement;
      if (params->parameter >= kParameterCount) return kAudioUnitErr_InvalidParameter;
      if (params->what == AUSelector::SetParameter) {
        it->second[params->parameter] = params->value;
      } else {
        *params->value_out = it->second[params->parameter];
      }
      return noErr;
    }
    default:
      return badComponentSelector;
  }
}

// ---- what a listener heard --------------------------------------------------------------

struct Heard {
  // The pointer given when the event was added, not the user data.
  void* object;
  AudioUnitEventType type;
  AudioUnit unit;
  std::uint32_t id;  // parameter or property id
  std::uint64_t host_time;
  // The value passed to the callback; 0 for a property change.
  AudioUnitParameterValue value;
  std::thread::id thread;
  // Taken inside the callback, before any lingering, so the timing tests measure when it started.
  Clock::time_point at;
};

// The user data of a test listener. Callbacks may arrive on another thread, so it is locked.
struct Recorder {
  // Guards the list of heard events. The settings below are read by the callback without it, so
  // set them before sending the notification that triggers the callback.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Heard> heard;
  AUEventListenerRef self = nullptr;  // disposed of from the callback when dispose_on_callback
  bool dispose_on_callback = false;
  OSStatus dispose_result = noErr;
  milliseconds linger{0};  // how long each callback takes

  // Returns a copy, so a test can look through it while callbacks go on adding to the original.
  std::vector<Heard> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return heard;
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return heard.size();
  }
};

// The callback used by all listeners here. It logs the event first and wakes waiting threads, and
// only then lingers or disposes of its own listener.
void RecordEvent(void* user_data, void* object, const AudioUnitEvent* event,
                 std::uint64_t host_time, AudioUnitParameterValue value) {
  auto* recorder = static_cast<Recorder*>(user_data);
  Heard h{};
  h.object = object;
  h.type = event->mEventType;
  // The event type decides which member of the argument is filled in, so it must be looked at
  // before either is read.
  if (event->mEventType == kAudioUnitEvent_PropertyChange) {
    h.unit = event->mArgument.mProperty.mAudioUnit;
    h.id = event->mArgument.mProperty.mPropertyID;
  } else {
    h.unit = event->mArgument.mParameter.mAudioUnit;
    h.id = event->mArgument.mParameter.mParameterID;
  }
  h.host_time = host_time;
  h.value = value;
  h.thread = std::this_thread::get_id();
  h.at = Clock::now();
  {
    // The lock ends with this block, before the sleep and the disposal. A waiting test can
    // therefore read the entry while the callback is still running.
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->heard.push_back(h);
  }
  recorder->changed.notify_all();
  if (recorder->linger.count() > 0) std::this_thread::sleep_for(recorder->linger);
  if (recorder->dispose_on_callback) {
    // Runs while the listener is in the middle of its own delivery, which is the case the disposal
    // test is after. The result is kept because a callback cannot return it.
    recorder->dispose_result = AUListenerDispose(recorder->self);
    recorder->dispose_on_callback = false;
  }
}

AudioUnitParameter ParameterOf(AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitParameter p;
  p.mAudioUnit = unit;
  p.mParameterID = id;
  // Global scope and element 0 are the one address TestUnitEntry accepts, so tests for other
  // addresses change a copy.
  p.mScope = kAudioUnitScope_Global;
  p.mElement = 0;
  return p;
}

AudioUnitEvent ValueChange(AudioUnit unit, AudioUnitParameterID id) {
  AudioUnitEvent e;
  e.mEventType = kAudioUnitEvent_ParameterValueChange;
  e.mArgument.mParameter = ParameterOf(unit, id);
  return e;
}

AudioUnitEvent PropertyChange(AudioUnit unit, AudioUnitPropertyID id) {
  AudioUnitEvent e;
  e.mEventType = kAudioUnitEvent_PropertyChange;
  AudioUnitProperty p;
  p.mAudioUnit = unit;
  p.mPropertyID = id;
  e.mArgument.mProperty = p;
  return e;
}

// Each test gets a fresh unit and a run loop of its own (so nothing queued by one test can
// reach another); listeners made through the fixture are disposed of at the end.
class EventServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(AudioComponentInstanceNew(&TestUnitEntry, &unit), noErr);
  }

  // The recorders were locals of the test body and are gone by now, so the loop must not be pumped
  // here. Listeners a test has disposed of itself just return an error, which is ignored.
  void TearDown() override {
    // Some are gone already; deliveries still queued on `loop` are dropped with it.
    for (AUEventListenerRef l : listeners) AUListenerDispose(l);
    AudioComponentInstanceDispose(unit);
  }

  // Creates a listener that reports to the recorder and remembers it for TearDown. The defaults
  // are a 5 ms interval and no granularity. The recorder also learns the handle, which it needs to
  // dispose of the listener from inside a callback.
  AUEventListenerRef MakeListener(Recorder& recorder, float interval = 0.005f,
                                  float granularity = 0.0f, RunLoop* on = nullptr) {
    AUEventListenerRef l = nullptr;
    // A null loop here means the fixture's own, so this helper cannot be used to test a missing
    // loop.
    EXPECT_EQ(AUEventListenerCreate(&RecordEvent, &recorder, on != nullptr ? on : &loop,
                                    kCFRunLoopDefaultMode, interval, granularity, &l),
              noErr);
    listeners.push_back(l);
    recorder.self = l;
    return l;
  }

  // A failed ASSERT leaves just this helper; the test goes on, already marked as failed.
  void Listen(AUEventListenerRef l, AudioUnitParameterID id, void* object = nullptr) {
    const AudioUnitEvent e = ValueChange(unit, id);
    ASSERT_EQ(AUEventListenerAddEventType(l, object, &e), noErr);
  }

  // Stores the value and announces it in one call. A null sender means no listener is skipped.
  OSStatus Set(AUEventListenerRef sender, AudioUnitParameterID id, AudioUnitParameterValue v) {
    const AudioUnitParameter p = ParameterOf(unit, id);
    return AUParameterSet(sender, nullptr, &p, v, 0);
  }

  // Announces a change without making one, so listeners get whatever value the unit holds.
  OSStatus Notify(AUEventListenerRef sender, AudioUnitParameterID id) {
    const AudioUnitEvent e = ValueChange(unit, id);
    return AUEventListenerNotify(sender, nullptr, &e);
  }

  // Returns once the loop is idle; the bound only guards against a loop that never empties.
  void Pump() { loop.run_until_idle(std::chrono::minutes(5)); }

  AudioUnit unit = nullptr;
  // Separate from the test thread's current loop, which lets a test check that nothing was posted
  // there.
  RunLoop loop;
  std::vector<AUEventListenerRef> listeners;
};

// Keeps order and repeats, so one comparison covers which events came, how often and in what
// sequence.
std::vector<std::uint32_t> IdsOf(const std::vector<Heard>& heard) {
  std::vector<std::uint32_t> ids;
  for (const Heard& h : heard) ids.push_back(h.id);
  return ids;
}

// ---- argument checking -------------------------------------------------------------------

TEST_F(EventServices, CreateRefusesMissingOrMalformedArguments) {
  Recorder r;
  int user_data = 0;
  // Every row spoils one argument and leaves the rest valid, so a refusal can be put down to that
  // argument.
  struct Case {
    const char* what;
    AUEventListenerProc proc;
    RunLoop* run_loop;
    float interval;
    float granularity;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"null proc", nullptr, &loop, 0.005f, 0.05f},
      {"null run loop", &RecordEvent, nullptr, 0.005f, 0.05f},
      {"negative interval", &RecordEvent, &loop, -0.001f, 0.05f},
      {"negative granularity", &RecordEvent, &loop, 0.005f, -1.0f},
      {"NaN interval", &RecordEvent, &loop, nan, 0.05f},
      {"infinite granularity", &RecordEvent, &loop, 0.005f, inf},
  };
  for (const Case& c : cases) {
    // Starts as a non-null address that is no listener. Finding null afterwards shows that a
    // refused creation clears the result and does not leave it as it was.
    AUEventListenerRef l = reinterpret_cast<AUEventListenerRef>(&user_data);
    EXPECT_EQ(AUEventListenerCreate(c.proc, &r, c.run_loop, kCFRunLoopDefaultMode, c.interval,
                                    c.granularity, &l),
              paramErr)
        << c.what;
    EXPECT_EQ(l, nullptr) << c.what;
  }
  EXPECT_EQ(AUEventListenerCreate(&RecordEvent, &r, &loop, kCFRunLoopDefaultMode, 0.005f, 0.05f,
                                  nullptr),
            paramErr);
}

TEST_F(EventServices, OtherCallsRefuseNullAndUnknownArguments) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  const AudioUnitEvent e = ValueChange(unit, 0);
  AudioUnitEvent bad_type = e;
  // A copy that differs from the valid event in its type alone.
  bad_type.mEventType = static_cast<AudioUnitEventType>(17);
  int not_a_listener = 0;
  // The address of an int, where there is no listener to read. It has to be refused by its
  // address, without being followed.
  auto* foreign = reinterpret_cast<AUEventListenerRef>(&not_a_listener);

  EXPECT_EQ(AUEventListenerAddEventType(nullptr, nullptr, &e), paramErr);
  EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, nullptr), paramErr);
  EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, &bad_type), paramErr);
  EXPECT_EQ(AUEventListenerAddEventType(foreign, nullptr, &e), paramErr);
  EXPECT_EQ(AUEventListenerRemoveEventType(nullptr, nullptr, &e), paramErr);
  EXPECT_EQ(AUEventListenerRemoveEventType(l, nullptr, nullptr), paramErr);
  EXPECT_EQ(AUEventListenerRemoveEventType(foreign, nullptr, &e), paramErr);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, nullptr), paramErr);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &bad_type), paramErr);
  EXPECT_EQ(AUParameterSet(nullptr, nullptr, nullptr, 1.0f, 0), paramErr);
  EXPECT_EQ(AUListenerDispose(nullptr), paramErr);
  EXPECT_EQ(AUListenerDispose(foreign), paramErr);

  // Removing what was never added, or with another object than it was added with.
  EXPECT_EQ(AUEventListenerRemoveEventType(l, nullptr, &e), kAudioUnitErr_InvalidParameter);
  // The object is part of what identifies a registration: added with &r, the event cannot be
  // removed with null, and once removed it cannot be removed again.
  ASSERT_EQ(AUEventListenerAddEventType(l, &r, &e), noErr);
  EXPECT_EQ(AUEventListenerRemoveEventType(l, nullptr, &e), kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AUEventListenerRemoveEventType(l, &r, &e), noErr);
  EXPECT_EQ(AUEventListenerRemoveEventType(l, &r, &e), kAudioUnitErr_InvalidParameter);

  // A disposed listener is no longer accepted anywhere.
  ASSERT_EQ(AUListenerDispose(l), noErr);
  EXPECT_EQ(AUListenerDispose(l), paramErr);
  EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, &e), paramErr);
}

TEST_F(EventServices, ParameterSetReturnsTheUnitsRefusalAndAnnouncesNothing) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  Listen(l, 0);
  AudioUnitParameter wrong_scope = ParameterOf(unit, 0);
  wrong_scope.mScope = kAudioUnitScope_Input;
  EXPECT_EQ(AUParameterSet(nullptr, nullptr, &wrong_scope, 1.0f, 0), kAudioUnitErr_InvalidScope);
  // The first id past the end: with four parameters, 4 is refused and 3 would be accepted.
  const AudioUnitParameter no_such = ParameterOf(unit, kParameterCount);
  EXPECT_EQ(AUParameterSet(nullptr, nullptr, &no_such, 1.0f, 0), kAudioUnitErr_InvalidParameter);
  const AudioUnitParameter no_unit = ParameterOf(nullptr, 0);
  EXPECT_EQ(AUParameterSet(nullptr, nullptr, &no_unit, 1.0f, 0), paramErr);
  // Deliveries come from the loop, so a count taken before pumping would be zero whatever had been
  // queued.
  Pump();
  EXPECT_EQ(r.count(), 0u);
}

// ---- delivery ----------------------------------------------------------------------------

TEST_F(EventServices, CallbackReceivesUserDataObjectEventAndStoredValue) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  int object = 0;
  Listen(l, 2, &object);
  // No sender is named, so the one listener is not skipped.
  ASSERT_EQ(Set(nullptr, 2, 0.75f), noErr);

  // The value is stored at once; the callback waits for the loop.
  AudioUnitParameterValue stored = 0.0f;
  ASSERT_EQ(AudioUnitGetParameter(unit, 2, kAudioUnitScope_Global, 0, &stored), noErr);
  EXPECT_EQ(stored, 0.75f);
  EXPECT_EQ(r.count(), 0u);

  Pump();
  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].object, &object);
  EXPECT_EQ(heard[0].type, kAudioUnitEvent_ParameterValueChange);
  EXPECT_EQ(heard[0].unit, unit);
  EXPECT_EQ(heard[0].id, 2u);
  EXPECT_EQ(heard[0].host_time, 0u);
  EXPECT_EQ(heard[0].value, 0.75f);
}

TEST_F(EventServices, DeliversTheValueCurrentWhenTheCallbackRuns) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  Listen(l, 1);
  ASSERT_EQ(Set(nullptr, 1, 0.25f), noErr);
  // Written behind the event system's back before the delivery runs.
  ASSERT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
  Pump();
  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].value, 0.5f);
}

TEST_F(EventServices, DropsTheDeliveryWhenTheValueCannotBeRead) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  // Adding and announcing do not ask the unit whether the parameter exists, so both succeed. The
  // refusal comes when the value is read for the delivery.
  Listen(l, kParameterCount);  // the unit has no such parameter
  Listen(l, 3);
  EXPECT_EQ(Notify(nullptr, kParameterCount), noErr);
  EXPECT_EQ(Notify(nullptr, 3), noErr);
  Pump();
  // Only the unreadable event is lost; the one queued behind it still arrives.
  EXPECT_EQ(IdsOf(r.snapshot()), std::vector<std::uint32_t>{3});
}

TEST_F(EventServices, PropertyChangesAreDeliveredWithValueZero) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  const AudioUnitEvent e = PropertyChange(unit, kAudioUnitProperty_ParameterList);
  // The property's id is used as a parameter id next, so it has to be below kParameterCount or the
  // set fails.
  ASSERT_EQ(AUEventListenerAddEventType(l, &r, &e), noErr);
  // A parameter with the property's id holds a value that must not leak into the event.
  ASSERT_EQ(AudioUnitSetParameter(unit, kAudioUnitProperty_ParameterList,
                                  kAudioUnitScope_Global, 0, 3.0f, 0),
            noErr);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &e), noErr);
  // A value change of that parameter is another event, which the listener did not add.
  EXPECT_EQ(Notify(nullptr, kAudioUnitProperty_ParameterList), noErr);
  Pump();
  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].type, kAudioUnitEvent_PropertyChange);
  EXPECT_EQ(heard[0].id, kAudioUnitProperty_ParameterList);
  EXPECT_EQ(heard[0].object, &r);
  EXPECT_EQ(heard[0].value, 0.0f);
}

// Four announcements each differ from the registered event in one field (unit, element, type or
// parameter id), and each must be enough to stop a match.
TEST_F(EventServices, OnlyTheRegisteredEventReachesAListener) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  Listen(l, 0);
  AudioUnit other_unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(&TestUnitEntry, &other_unit), noErr);

  const AudioUnitEvent other_units_parameter = ValueChange(other_unit, 0);
  AudioUnitEvent other_element = ValueChange(unit, 0);
  other_element.mArgument.mParameter.mElement = 1;
  AudioUnitEvent gesture = ValueChange(unit, 0);
  gesture.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &other_units_parameter), noErr);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &other_element), noErr);
  EXPECT_EQ(AUEventListenerNotify(nullptr, nullptr, &gesture), noErr);
  EXPECT_EQ(Notify(nullptr, 1), noErr);
  Pump();
  EXPECT_EQ(r.count(), 0u);

  // The matching event does arrive, which shows that the silence above was not a listener that
  // hears nothing at all.
  EXPECT_EQ(Notify(nullptr, 0), noErr);
  Pump();
  EXPECT_EQ(r.count(), 1u);
  // The fixture knows nothing of this second unit, so the test closes it.
  AudioComponentInstanceDispose(other_unit);
}

// One announcement gives one callback per object, in the order the objects were added. Three calls
// to Listen with two different objects therefore give two callbacks.
TEST_F(EventServices, EachObjectRegisteredForAnEventHearsItOnce) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  int first = 0;
  int second = 0;
  Listen(l, 0, &first);
  Listen(l, 0, &first);  // the same registration again changes nothing
  Listen(l, 0, &second);
  ASSERT_EQ(Set(nullptr, 0, 0.5f), noErr);
  Pump();
  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].object, &first);
  EXPECT_EQ(heard[1].object, &second);
}

TEST_F(EventServices, DeliversOnTheThreadThatPumpsTheListenersRunLoop) {
  Recorder r;
  // Guards the variables below that both threads use until the join.
  std::mutex m;
  std::condition_variable cv;
  AUEventListenerRef remote = nullptr;
  bool ready = false;
  bool finished = false;
  std::thread::id listener_thread;

  // The listener is created on this thread so that CFRunLoopGetCurrent() picks this thread's loop
  // and not the test's.
  std::thread pumping([&] {
    AUEventListenerRef l = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&RecordEvent, &r, CFRunLoopGetCurrent(),
                                    kCFRunLoopDefaultMode, 0.005f, 0.0f, &l),
              noErr);
    const AudioUnitEvent e = ValueChange(unit, 1);
    EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, &e), noErr);
    {
      // Published once the event has been added, so whoever sees ready can notify without being
      // too early.
      std::lock_guard<std::mutex> lock(m);
      remote = l;
      listener_thread = std::this_thread::get_id();
      ready = true;
    }
    cv.notify_all();
    const Clock::time_point give_up = Clock::now() + kGiveUp;
    while (r.count() == 0 && Clock::now() < give_up) {
      // Zero means nothing ran, perhaps because the delivery is not due yet; the short sleep keeps
      // the thread from spinning.
      if (RunLoop::current()->run_until_idle(milliseconds(20)) == 0) {
        std::this_thread::sleep_for(milliseconds(1));
      }
    }
    EXPECT_EQ(AUListenerDispose(l), noErr);
    std::lock_guard<std::mutex> lock(m);
    // Stays false if the listener could not be created, since a failed ASSERT returns from the
    // lambda early.
    finished = true;
  });

  {
    // Without this wait the value could be set before the listener is registered, and the change
    // would reach nobody.
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, kGiveUp, [&] { return ready; }));
  }
  ASSERT_EQ(Set(nullptr, 1, 0.125f), noErr);
  // After the join no other thread touches the shared variables, so they are read below without
  // the lock.
  pumping.join();
  EXPECT_TRUE(finished);

  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].thread, listener_thread);
  EXPECT_NE(heard[0].thread, std::this_thread::get_id());
  EXPECT_EQ(heard[0].value, 0.125f);
  EXPECT_TRUE(loop.idle());
  EXPECT_TRUE(RunLoop::current()->idle());  // nothing was posted to the notifying thread
}

// ---- the sender is skipped ---------------------------------------------------------------

TEST_F(EventServices, TheSendingListenerIsSkipped) {
  struct Case {
    const char* what;
    bool by_parameter_set;  // AUParameterSet rather than AUEventListenerNotify
    int sender;             // 0: none, 1: the first listener, 2: the second
    std::size_t first_hears;
    std::size_t second_hears;
  };
  const Case cases[] = {
      {"set, no sender", true, 0, 1, 1},
      {"set by the first", true, 1, 0, 1},
      {"set by the second", true, 2, 1, 0},
      {"notify, no sender", false, 0, 1, 1},
      {"notify by the first", false, 1, 0, 1},
      {"notify by the second", false, 2, 1, 0},
  };
  for (const Case& c : cases) {
    Recorder first;
    Recorder second;
    AUEventListenerRef a = MakeListener(first);
    AUEventListenerRef b = MakeListener(second);
    Listen(a, 3);
    Listen(b, 3);
    const AUEventListenerRef sender = c.sender == 1 ? a : c.sender == 2 ? b : nullptr;
    EXPECT_EQ(c.by_parameter_set ? Set(sender, 3, 0.5f) : Notify(sender, 3), noErr) << c.what;
    Pump();
    EXPECT_EQ(first.count(), c.first_hears) << c.what;
    EXPECT_EQ(second.count(), c.second_hears) << c.what;
    // Disposed of in every round, because the recorders end with it. A listener left over would be
    // called in the next round with a pointer to a dead recorder.
    EXPECT_EQ(AUListenerDispose(a), noErr);
    EXPECT_EQ(AUListenerDispose(b), noErr);
  }
}

// ---- coalescing, interval and granularity -------------------------------------------------

TEST_F(EventServices, NotificationsOfOneParameterCoalesceIntoOneCallbackWithTheLatestValue) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  Listen(l, 1);
  // No pumping between the three sets, so the later two find a delivery already pending and join
  // it. The value is read at delivery, hence 0.3.
  ASSERT_EQ(Set(nullptr, 1, 0.1f), noErr);
  ASSERT_EQ(Set(nullptr, 1, 0.2f), noErr);
  ASSERT_EQ(Set(nullptr, 1, 0.3f), noErr);
  Pump();
  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].value, 0.3f);
}

TEST_F(EventServices, DifferentParametersGetOneCallbackEachInTheOrderFirstNotified) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) Listen(l, id);
  ASSERT_EQ(Set(nullptr, 2, 2.0f), noErr);
  ASSERT_EQ(Set(nullptr, 0, 1.0f), noErr);
  // Parameter 2 is still pending, so this keeps its place at the front and updates its value to
  // 2.5. The order is 2, 0, 3 and not 0, 2, 3.
  ASSERT_EQ(Set(nullptr, 2, 2.5f), noErr);
  ASSERT_EQ(Set(nullptr, 3, 3.0f), noErr);
  Pump();
  const std::vector<Heard> heard = r.snapshot();
  EXPECT_EQ(IdsOf(heard), (std::vector<std::uint32_t>{2, 0, 3}));
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].value, 2.5f);
  EXPECT_EQ(heard[1].value, 1.0f);
  EXPECT_EQ(heard[2].value, 3.0f);
}

TEST_F(EventServices, DeliveryWaitsForTheInterval) {
  constexpr float kInterval = 0.1f;
  Recorder r;
  AUEventListenerRef l = MakeListener(r, kInterval, 0.0f);
  Listen(l, 0);
  // Taken before the notification, so the measured wait cannot come out shorter than the real one.
  const Clock::time_point notified = Clock::now();
  ASSERT_EQ(Notify(nullptr, 0), noErr);
  // Runs what is due without waiting for the rest; Pump below stays until the delayed delivery has
  // been made.
  loop.run_due();
  EXPECT_EQ(r.count(), 0u);  // not yet due
  Pump();
  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 1u);
  // The limit is 5 ms below the 100 ms interval, as a margin. There is no upper limit, since a
  // busy machine may be late.
  EXPECT_GE(heard[0].at - notified, milliseconds(95));
}

// Granularity is counted per parameter. After parameter 0 is heard, its next delivery waits about
// 120 ms, while parameter 1 needs just the 5 ms interval and overtakes it: the order is 0, 1, 0.
TEST_F(EventServices, DeliveriesOfOneParameterAreAtLeastTheGranularityApart) {
  constexpr float kGranularity = 0.12f;
  Recorder r;
  AUEventListenerRef l = MakeListener(r, 0.005f, kGranularity);
  Listen(l, 0);
  Listen(l, 1);

  ASSERT_EQ(Set(nullptr, 0, 1.0f), noErr);
  Pump();
  ASSERT_EQ(r.count(), 1u);
  // Parameter 0 was just heard, so its next delivery is held back; parameter 1 was not.
  ASSERT_EQ(Set(nullptr, 0, 2.0f), noErr);
  ASSERT_EQ(Set(nullptr, 1, 5.0f), noErr);
  Pump();

  const std::vector<Heard> heard = r.snapshot();
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(IdsOf(heard), (std::vector<std::uint32_t>{0, 1, 0}));
  EXPECT_EQ(heard[2].value, 2.0f);
  // Measured between the two callbacks of parameter 0, with 10 ms of margin below the granularity.
  EXPECT_GE(heard[2].at - heard[0].at, milliseconds(110));
}

// ---- removal and disposal ----------------------------------------------------------------

TEST_F(EventServices, RemovingAnEventTypeStopsItsDeliveriesIncludingPendingOnes) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  Listen(l, 0);
  Listen(l, 1);
  Listen(l, 2);
  const AudioUnitEvent zero = ValueChange(unit, 0);
  const AudioUnitEvent one = ValueChange(unit, 1);

  ASSERT_EQ(AUEventListenerRemoveEventType(l, nullptr, &zero), noErr);
  ASSERT_EQ(Notify(nullptr, 0), noErr);
  ASSERT_EQ(Notify(nullptr, 1), noErr);  // pending when it is removed
  ASSERT_EQ(Notify(nullptr, 2), noErr);
  ASSERT_EQ(AUEventListenerRemoveEventType(l, nullptr, &one), noErr);
  Pump();
  EXPECT_EQ(IdsOf(r.snapshot()), std::vector<std::uint32_t>{2});

  // Added again, it is heard again.
  ASSERT_EQ(AUEventListenerAddEventType(l, nullptr, &zero), noErr);
  ASSERT_EQ(Notify(nullptr, 0), noErr);
  Pump();
  EXPECT_EQ(IdsOf(r.snapshot()), (std::vector<std::uint32_t>{2, 0}));
}

TEST_F(EventServices, DisposeDropsDeliveriesAlreadyQueued) {
  Recorder kept;
  Recorder dropped;
  AUEventListenerRef k = MakeListener(kept);
  AUEventListenerRef d = MakeListener(dropped);
  Listen(k, 0);
  Listen(d, 0);
  ASSERT_EQ(Set(nullptr, 0, 1.0f), noErr);
  // Makes sure something is queued, or the disposal below would have nothing to drop.
  ASSERT_FALSE(loop.idle());
  ASSERT_EQ(AUListenerDispose(d), noErr);
  Pump();
  EXPECT_EQ(dropped.count(), 0u);
  // Both listeners had the same event pending, and disposing of one leaves the other's delivery in
  // place.
  EXPECT_EQ(kept.count(), 1u);
  EXPECT_TRUE(loop.idle());
}

TEST_F(EventServices, DisposeFromInsideItsOwnCallbackIsSafe) {
  Recorder r;
  AUEventListenerRef l = MakeListener(r);
  Listen(l, 0);
  Listen(l, 1);
  // Set before the notifications, and both of them are queued before the pump, so the first
  // callback disposes of the listener while the second delivery is still pending.
  r.dispose_on_callback = true;
  ASSERT_EQ(Notify(nullptr, 0), noErr);
  ASSERT_EQ(Notify(nullptr, 1), noErr);
  Pump();
  // The call came back with success from within the callback. Waiting for running callbacks, as a
  // disposal from another thread does, would here mean waiting for itself.
  EXPECT_EQ(r.dispose_result, noErr);
  EXPECT_EQ(IdsOf(r.snapshot()), std::vector<std::uint32_t>{0});  // the second was dropped
  EXPECT_EQ(AUListenerDispose(l), paramErr);                       // already gone
  // Announcing an event nobody listens to is not an error.
  ASSERT_EQ(Notify(nullptr, 0), noErr);
  Pump();
  EXPECT_EQ(r.count(), 1u);
}

TEST_F(EventServices, DisposeFromAnotherThreadWaitsForARunningCallback) {
  Recorder r;
  // Keeps the callback running long enough for the main thread to call the disposal in the middle
  // of it.
  r.linger = milliseconds(100);
  std::atomic<AUEventListenerRef> remote{nullptr};
  std::atomic<bool> stop{false};

  std::thread pumping([&] {
    AUEventListenerRef l = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&RecordEvent, &r, CFRunLoopGetCurrent(),
                                    kCFRunLoopDefaultMode, 0.0f, 0.0f, &l),
              noErr);
    const AudioUnitEvent e = ValueChange(unit, 0);
    EXPECT_EQ(AUEventListenerAddEventType(l, nullptr, &e), noErr);
    // Stored after the event was added, so a non-null value also means the listener is ready to be
    // notified.
    remote = l;
    // This thread goes on pumping until told to stop and leaves the disposal to the main thread,
    // the other side of what is tested.
    while (!stop) {
      if (RunLoop::current()->run_until_idle(milliseconds(20)) == 0) {
        std::this_thread::sleep_for(milliseconds(1));
      }
    }
  });

  const Clock::time_point give_up = Clock::now() + kGiveUp;
  while (remote.load() == nullptr && Clock::now() < give_up) std::this_thread::yield();
  ASSERT_NE(remote.load(), nullptr);
  ASSERT_EQ(Notify(nullptr, 0), noErr);
  {
    // RecordEvent logs the entry before it sleeps, so a non-empty list means the callback is under
    // way. Checking the list in the wait also covers a callback that ran before the wait began.
    std::unique_lock<std::mutex> lock(r.mutex);
    ASSERT_TRUE(
        r.changed.wait_for(lock, kGiveUp, [&] { return !r.heard.empty(); }));
  }
  // The callback has started and lingers; disposing must not return before it has finished.
  const Clock::time_point started = r.snapshot()[0].at;
  EXPECT_EQ(AUListenerDispose(remote.load()), noErr);
  // The start time was taken before the 100 ms sleep, so a disposal that waits returns at least
  // that long after it; the limit leaves 10 ms of margin. A disposal that did not wait would
  // return almost at once.
  EXPECT_GE(Clock::now() - started, milliseconds(90));
  // The pumping thread must be told to stop before the join, or the join would not return.
  stop = true;
  pumping.join();
}

}  // namespace

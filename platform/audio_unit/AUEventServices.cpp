#include "platform/audio_unit/AUEventServices.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio_unit/AUComponent.h"

// How events travel
// -----------------
// A global registry (one mutex) holds every live listener and, per listener, its
// registrations: an event (type, unit, parameter or property id, scope, element) together
// with the object given when it was added. Nothing here is ever called from the render
// thread, so the registry may lock and allocate freely.
//
// AUEventListenerNotify marks each matching registration pending (the sending listener's are
// skipped; a null sender skips nobody). A registration that was not already pending gets one
// delivery posted to its listener's run loop, due at
//
//     max(now + interval, previous delivery of this registration + granularity)
//
// so notifications that arrive before the delivery runs are folded into it, and one listener
// hears one event at most once per granularity. Different events get separate deliveries,
// which the run loop runs in due order, that is in the order the events were first notified
// when nothing holds one of them back.
//
// When a delivery runs it checks that the listener is alive and that its registration is
// still pending with this very delivery (each posted delivery carries a ticket; removing and
// re-adding an event type, or disposing of the listener, makes old tickets void). It clears
// the pending mark and notes the delivery time, then, with the registry unlocked, reads the
// parameter's current value from the unit (AudioUnitGetParameter; a read that fails drops the
// delivery) and calls the listener's proc with the registration's object and that value.
// Events that name a parameter (value changes and the two gesture events) carry the value so
// read; property-change events carry 0 and read nothing.
//
// Disposal marks the listener dead and removes it with all its registrations, then takes its
// queued deliveries off its run loop (each posted delivery is tagged with its listener). The
// listener's memory is shared with the deliveries and goes away with the last of them, so
// disposing from inside the listener's own callback (whose delivery is running, not queued)
// is safe, and one that is still running when another thread disposes does nothing.
// Disposing from another thread while the listener's callback is running waits until that
// callback has returned, so that whatever the callback uses (its user data) may be destroyed
// as soon as AUListenerDispose returns.
//
// A listener must be disposed of before the thread that owns its run loop ends.
//
// Result codes
// ------------
//   paramErr                        a null argument; a listener that is not (or no longer)
//                                   live; an unknown event type; a negative or non-finite
//                                   interval or granularity.
//   kAudioUnitErr_InvalidParameter  AUEventListenerRemoveEventType for an (event, object)
//                                   pair the listener is not registered for.
//   AUParameterSet                  returns AudioUnitSetParameter's result when the unit
//                                   refuses the value; nothing is announced then.
// Adding a registration that already exists (same event, same object) succeeds and changes
// nothing. The same event may be registered with several objects: each registration is
// delivered separately with its own object.

namespace {

using Clock = RunLoop::Clock;

// Intervals and granularities beyond this are treated as this long (a day), so that adding
// them to a time point cannot overflow.
constexpr double kLongestDelaySeconds = 86400.0;

struct EventKey {
  AudioUnitEventType type = kAudioUnitEvent_ParameterValueChange;
  AudioUnit unit = nullptr;
  std::uint32_t id = 0;
  AudioUnitScope scope = kAudioUnitScope_Global;
  AudioUnitElement element = 0;

  bool operator==(const EventKey&) const = default;
};

bool known_event_type(AudioUnitEventType type) {
  switch (type) {
    case kAudioUnitEvent_ParameterValueChange:
    case kAudioUnitEvent_BeginParameterChangeGesture:
    case kAudioUnitEvent_EndParameterChangeGesture:
    case kAudioUnitEvent_PropertyChange:
      return true;
  }
  return false;
}

bool names_parameter(AudioUnitEventType type) { return type != kAudioUnitEvent_PropertyChange; }

EventKey key_of(const AudioUnitEvent& event) {
  EventKey key;
  key.type = event.mEventType;
  if (names_parameter(event.mEventType)) {
    const AudioUnitParameter& p = event.mArgument.mParameter;
    key.unit = p.mAudioUnit;
    key.id = p.mParameterID;
    key.scope = p.mScope;
    key.element = p.mElement;
  } else {
    const AudioUnitProperty& p = event.mArgument.mProperty;
    key.unit = p.mAudioUnit;
    key.id = p.mPropertyID;
    key.scope = p.mScope;
    key.element = p.mElement;
  }
  return key;
}

bool valid_delay(float seconds) { return std::isfinite(seconds) && seconds >= 0.0f; }

Clock::duration to_duration(float seconds) {
  const double s = std::min(static_cast<double>(seconds), kLongestDelaySeconds);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

struct AUListenerBase {
  struct Registration {
    EventKey key;
    void* object = nullptr;
    std::uint64_t pending_ticket = 0;  // 0: no delivery pending
    bool delivered_before = false;
    Clock::time_point last_delivery{};
  };

  AUEventListenerProc proc = nullptr;
  void* user_data = nullptr;
  RunLoop* run_loop = nullptr;
  std::string run_loop_mode;  // kept for reference; every loop here has one mode
  Clock::duration interval{};
  Clock::duration granularity{};

  // Everything below is guarded by the registry's mutex.
  bool alive = true;
  std::vector<Registration> registrations;
  int callbacks_running = 0;
  std::thread::id callback_thread;
};

namespace {

struct Registry {
  std::mutex mutex;
  std::condition_variable callback_finished;
  std::vector<std::shared_ptr<AUListenerBase>> listeners;  // in creation order
  std::uint64_t next_ticket = 1;
};

// Never destroyed: a listener may still be disposed of from a static destructor or a thread
// that outlives main(). It lives in static storage, not on the heap, and the listener list
// gives its memory back whenever it empties (AUListenerDispose), so a module holding this code
// that is unloaded with no listener left (a plug-in its host closes and unloads) leaves no
// allocation behind.
Registry& registry() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* const instance = new (storage) Registry;
  return *instance;
}

// The registry entry of `listener`, or end() when it is not a live listener. Only compares
// pointers, so a stale or foreign pointer is answered safely.
auto find_listener(Registry& reg, const AUListenerBase* listener) {
  return std::find_if(reg.listeners.begin(), reg.listeners.end(),
                      [listener](const std::shared_ptr<AUListenerBase>& l) {
                        return l.get() == listener;
                      });
}

void deliver(const std::shared_ptr<AUListenerBase>& listener, const AudioUnitEvent& event,
             std::uint64_t ticket) {
  Registry& reg = registry();
  std::unique_lock<std::mutex> lock(reg.mutex);
  if (!listener->alive) return;
  auto registration = std::find_if(
      listener->registrations.begin(), listener->registrations.end(),
      [ticket](const AUListenerBase::Registration& r) { return r.pending_ticket == ticket; });
  if (registration == listener->registrations.end()) return;  // removed since it was posted

  registration->pending_ticket = 0;
  registration->delivered_before = true;
  registration->last_delivery = Clock::now();
  void* const object = registration->object;
  const AUEventListenerProc proc = listener->proc;
  void* const user_data = listener->user_data;
  ++listener->callbacks_running;
  listener->callback_thread = std::this_thread::get_id();
  lock.unlock();

  // Marks the callback finished however it ends, so a disposing thread never waits for ever.
  struct Finished {
    Registry& reg;
    AUListenerBase& listener;
    ~Finished() {
      std::lock_guard<std::mutex> guard(reg.mutex);
      if (--listener.callbacks_running == 0) reg.callback_finished.notify_all();
    }
  } finished{reg, *listener};

  AudioUnitParameterValue value = 0.0f;
  if (names_parameter(event.mEventType)) {
    const AudioUnitParameter& p = event.mArgument.mParameter;
    const OSStatus read =
        AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value);
    if (read != noErr) return;
  }
  proc(user_data, object, &event, 0, value);
}

}  // namespace

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* user_data, CFRunLoopRef run_loop,
                               CFStringRef run_loop_mode, float interval, float granularity,
                               AUEventListenerRef* out_listener) {
  if (out_listener == nullptr) return paramErr;
  *out_listener = nullptr;
  if (proc == nullptr || run_loop == nullptr) return paramErr;
  if (!valid_delay(interval) || !valid_delay(granularity)) return paramErr;

  auto listener = std::make_shared<AUListenerBase>();
  listener->proc = proc;
  listener->user_data = user_data;
  listener->run_loop = run_loop;
  listener->run_loop_mode = run_loop_mode != nullptr ? run_loop_mode : kCFRunLoopDefaultMode;
  listener->interval = to_duration(interval);
  listener->granularity = to_duration(granularity);

  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  reg.listeners.push_back(listener);
  *out_listener = listener.get();
  return noErr;
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* object,
                                     const AudioUnitEvent* event) {
  if (listener == nullptr || event == nullptr) return paramErr;
  if (!known_event_type(event->mEventType)) return paramErr;
  const EventKey key = key_of(*event);

  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  if (find_listener(reg, listener) == reg.listeners.end()) return paramErr;
  for (const AUListenerBase::Registration& r : listener->registrations) {
    if (r.key == key && r.object == object) return noErr;
  }
  AUListenerBase::Registration registration;
  registration.key = key;
  registration.object = object;
  listener->registrations.push_back(registration);
  return noErr;
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* object,
                                        const AudioUnitEvent* event) {
  if (listener == nullptr || event == nullptr) return paramErr;
  if (!known_event_type(event->mEventType)) return paramErr;
  const EventKey key = key_of(*event);

  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  if (find_listener(reg, listener) == reg.listeners.end()) return paramErr;
  auto& registrations = listener->registrations;
  auto it = std::find_if(registrations.begin(), registrations.end(),
                         [&](const AUListenerBase::Registration& r) {
                           return r.key == key && r.object == object;
                         });
  if (it == registrations.end()) return kAudioUnitErr_InvalidParameter;
  registrations.erase(it);  // a delivery already posted for it finds no ticket and does nothing
  return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef sending_listener, void* /*sending_object*/,
                               const AudioUnitEvent* event) {
  if (event == nullptr) return paramErr;
  if (!known_event_type(event->mEventType)) return paramErr;
  const EventKey key = key_of(*event);

  Registry& reg = registry();
  std::lock_guard<std::mutex> lock(reg.mutex);
  const Clock::time_point now = Clock::now();
  for (const std::shared_ptr<AUListenerBase>& listener : reg.listeners) {
    if (listener.get() == sending_listener) continue;
    for (AUListenerBase::Registration& r : listener->registrations) {
      if (!(r.key == key) || r.pending_ticket != 0) continue;
      Clock::time_point due = now + listener->interval;
      if (r.delivered_before) due = std::max(due, r.last_delivery + listener->granularity);
      const std::uint64_t ticket = reg.next_ticket++;
      r.pending_ticket = ticket;
      // Posting only takes the loop's own lock, which is never held while work runs, so
      // posting with the registry locked cannot deadlock.
      listener->run_loop->post(
          [listener, delivered = *event, ticket] { deliver(listener, delivered, ticket); }, due,
          listener.get());
    }
  }
  return noErr;
}

OSStatus AUParameterSet(AUEventListenerRef sending_listener, void* sending_object,
                        const AudioUnitParameter* parameter, AudioUnitParameterValue value,
                        std::uint32_t buffer_offset) {
  if (parameter == nullptr) return paramErr;
  const OSStatus status = AudioUnitSetParameter(parameter->mAudioUnit, parameter->mParameterID,
                                                parameter->mScope, parameter->mElement, value,
                                                buffer_offset);
  if (status != noErr) return status;
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter = *parameter;
  return AUEventListenerNotify(sending_listener, sending_object, &event);
}

OSStatus AUListenerDispose(AUEventListenerRef listener) {
  if (listener == nullptr) return paramErr;
  Registry& reg = registry();
  std::unique_lock<std::mutex> lock(reg.mutex);
  auto it = find_listener(reg, listener);
  if (it == reg.listeners.end()) return paramErr;

  // Keeps the listener's memory until this function is done with it; queued deliveries hold
  // their own references and free it with the last of them.
  const std::shared_ptr<AUListenerBase> keep = *it;
  reg.listeners.erase(it);
  if (reg.listeners.empty()) std::vector<std::shared_ptr<AUListenerBase>>().swap(reg.listeners);
  keep->alive = false;
  keep->registrations.clear();
  if (keep->callbacks_running > 0 && keep->callback_thread != std::this_thread::get_id()) {
    reg.callback_finished.wait(lock, [&keep] { return keep->callbacks_running == 0; });
  }
  lock.unlock();
  // Its deliveries still queued would do nothing; they leave the run loop now rather than
  // when it next runs, which for a loop nobody pumps (a plug-in's instantiation thread in an
  // LV2 host) is never: every instance would leave its events behind for good.
  keep->run_loop->cancel(keep.get());
  return noErr;
}

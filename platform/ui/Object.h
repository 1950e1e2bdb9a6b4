// The root of the view layer's objects, and target–action callbacks.
//
// Views, windows and controls are made with std::make_shared and held by shared_ptr: a parent
// owns its subviews, a window its content view. A callback names a target and an action (a
// member function of the target that takes the sender). The target is held weakly: the
// targets of the editor's widgets are the views that own them, and a strong reference would
// keep the whole view tree alive after its window closed.
#pragma once

#include <functional>
#include <memory>

namespace ui {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;

 protected:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
};

/// An action: a member function of some class T derived from Object, taking the sender.
/// Invoking it on a target that is not a T does nothing.
class Action {
 public:
  Action() = default;
  Action(std::nullptr_t) {}
  template <class T>
  Action(void (T::*method)(Object& sender))
      : invoke_([method](Object& target, Object& sender) {
          if (auto* t = dynamic_cast<T*>(&target)) (t->*method)(sender);
        }) {}

  explicit operator bool() const { return static_cast<bool>(invoke_); }
  void operator()(Object& target, Object& sender) const {
    if (invoke_) invoke_(target, sender);
  }

 private:
  std::function<void(Object&, Object&)> invoke_;
};

/// A target and an action. set() with a null action or target changes nothing.
class Callback {
 public:
  void set(Action action, const std::shared_ptr<Object>& target) {
    if (!action || !target) return;
    action_ = std::move(action);
    target_ = target;
  }
  /// Whether a target is set and still alive.
  bool hasTarget() const { return !target_.expired(); }
  /// Calls the action on the target with the sender; nothing when there is no live target.
  void invoke(Object& sender) const {
    if (auto t = target_.lock()) action_(*t, sender);
  }
  std::shared_ptr<Object> target() const { return target_.lock(); }

 private:
  Action action_;
  std::weak_ptr<Object> target_;
};

/// Keeps an object alive until the event being handled is finished (the release is deferred
/// to the end of the current event). Main thread only.
void releaseAtEndOfEvent(std::shared_ptr<Object> object);
/// Drops everything handed to releaseAtEndOfEvent; the event dispatch calls it after each
/// event (tests may call it too).
void drainDeferredReleases();

}  // namespace ui

// Mouse, scroll-wheel and key events.
//
// Locations are in the window's coordinates (unflipped, origin at the bottom-left corner of
// its content). Deltas follow the platform's conventions: for a drag, deltaX is positive when
// the pointer moves right and deltaY positive when it moves DOWN; for the scroll wheel,
// deltaY is positive when scrolling up (away from the user) and deltaX positive when
// scrolling left. How many units one wheel notch gives is the backend's choice.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

using gfx::Point;
class Window;

enum class EventType {
  leftMouseDown,
  leftMouseDragged,
  leftMouseUp,
  mouseMoved,
  scrollWheel,
  keyDown,
  keyUp,
};

enum ModifierFlags : unsigned {
  shiftKeyMask = 1u << 0,
  controlKeyMask = 1u << 1,
  alternateKeyMask = 1u << 2,
  commandKeyMask = 1u << 3,
};

/// Key codes of the keys the text field acts on (characters carry the rest).
enum class Key {
  none,
  character,
  returnKey,
  enter,
  escape,
  tab,
  backspace,
  deleteForward,
  left,
  right,
  home,
  end
};

class Event {
 public:
  static Event mouseEvent(EventType type, Point locationInWindow, int clickCount,
                          Window* window = nullptr, double deltaX = 0.0, double deltaY = 0.0,
                          unsigned modifiers = 0);
  static Event scrollEvent(Point locationInWindow, double deltaX, double deltaY,
                           Window* window = nullptr, unsigned modifiers = 0);
  static Event keyEvent(EventType type, Key key, std::string characters, Window* window = nullptr,
                        unsigned modifiers = 0);

  EventType type() const { return type_; }
  Point locationInWindow() const { return location_; }
  int clickCount() const { return clickCount_; }
  double deltaX() const { return deltaX_; }
  double deltaY() const { return deltaY_; }
  unsigned modifierFlags() const { return modifiers_; }
  Key key() const { return key_; }
  /// UTF-8 text the key produces ("" for keys that produce none).
  const std::string& characters() const { return characters_; }
  Window* window() const { return window_; }

 private:
  friend class Window;  // stamps events that arrive without their window

  EventType type_ = EventType::mouseMoved;
  Point location_;
  int clickCount_ = 0;
  double deltaX_ = 0.0;
  double deltaY_ = 0.0;
  unsigned modifiers_ = 0;
  Key key_ = Key::none;
  std::string characters_;
  Window* window_ = nullptr;
};

}  // namespace ui

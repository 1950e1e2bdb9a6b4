/*
 * Makes mouse, scroll and key events by filling a default-constructed Event, so a field that a
 * factory takes no argument for keeps its class default: a scroll event has click count 0 and a
 * mouse event has Key::none.
 */
#include "platform/ui/Event.h"

#include <utility>

namespace ui {

Event Event::mouseEvent(EventType type, Point locationInWindow, int clickCount, Window* window,
                        double deltaX, double deltaY, unsigned modifiers) {
  Event e;
  e.type_ = type;
  e.location_ = locationInWindow;
  e.clickCount_ = clickCount;
  e.window_ = window;
  e.deltaX_ = deltaX;
  e.deltaY_ = deltaY;
  e.modifiers_ = modifiers;
  return e;
}

Event Event::scrollEvent(Point locationInWindow, double deltaX, double deltaY, Window* window,
                         unsigned modifiers) {
  Event e;
  e.type_ = EventType::scrollWheel;
  e.location_ = locationInWindow;
  e.deltaX_ = deltaX;
  e.deltaY_ = deltaY;
  e.window_ = window;
  e.modifiers_ = modifiers;
  return e;
}

// The type is stored as given, so the caller chooses between keyDown and keyUp.
Event Event::keyEvent(EventType type, Key key, std::string characters, Window* window,
                      unsigned modifiers) {
  Event e;
  e.type_ = type;
  e.key_ = key;
  e.characters_ = std::move(characters);
  e.window_ = window;
  e.modifiers_ = modifiers;
  return e;
}

}  // namespace ui

/*
 * Runs windows without a screen: they get a plain WindowPeer, menus are answered by a handler,
 * drawing goes into images and input is synthesized. The rendering functions draw through a
 * context that lives in an inner block, so it is gone before the image is returned.
 * EventSynthesizer keeps the pointer position and click count between calls, so drags and
 * mouse-ups depend on the calls before them.
 */
#include "platform/ui/Headless.h"

#include "platform/graphics/Context.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

std::unique_ptr<WindowPeer> HeadlessBackend::createWindowPeer(Window& /*window*/) {
  return std::make_unique<WindowPeer>();
}

int HeadlessBackend::runMenu(const MenuRequest& request) {
  // Recorded before the handler runs, so a handler that reads menuRequests() finds this request
  // last in the list.
  menuRequests_.push_back(request);
  return menuHandler_ ? menuHandler_(request) : -1;
}

gfx::Image renderWindow(Window& window, double scale) {
  const Rect frame = window.frame();
  gfx::Image image(frame.width(), frame.height(), scale);
  {
    gfx::Context context(image);
    if (window.isOpaque()) {
      context.setFillColor(window.backgroundColor().gfxColor());
      context.fillRect(Rect(Point{}, frame.size));
    }
    window.display(context);
  }
  return image;
}

gfx::Image renderView(View& view, double scale) {
  const Rect bounds = view.bounds();
  gfx::Image image(bounds.width(), bounds.height(), scale);
  {
    gfx::Context context(image);
    // displayIn draws in the superview's coordinates; this puts the view's frame at the
    // image's origin.
    context.translateCTM(-view.frame().x(), -view.frame().y());
    view.displayIn(context);
  }
  return image;
}

// An expired weak_ptr alone cannot tell a window that has gone from one never held by a
// shared_ptr. tracked_ keeps the two apart, so events for the second kind are still sent.
EventSynthesizer::EventSynthesizer(Window& window)
    : window_(window), alive_(window.weak_from_this()), tracked_(!alive_.expired()) {}

void EventSynthesizer::send(const Event& event) {
  if (tracked_ && alive_.expired()) return;
  window_.sendEvent(event);
}

void EventSynthesizer::mouseDown(Point p, int clickCount) {
  last_ = p;
  clickCount_ = clickCount;
  send(Event::mouseEvent(EventType::leftMouseDown, p, clickCount, &window_));
}

void EventSynthesizer::mouseDragged(Point p) {
  // The platform's drag deltas: x positive to the right, y positive downwards.
  const double dx = p.x - last_.x;
  // Window y grows upwards but deltaY grows downwards, hence the swapped operands: a move from y
  // 50 to y 30 gives 20.
  const double dy = last_.y - p.y;
  last_ = p;
  send(Event::mouseEvent(EventType::leftMouseDragged, p, clickCount_, &window_, dx, dy));
}

// last_ stays put, so the next mouseDragged measures from the old position.
void EventSynthesizer::mouseDraggedBy(double deltaX, double deltaY) {
  send(
      Event::mouseEvent(EventType::leftMouseDragged, last_, clickCount_, &window_, deltaX, deltaY));
}

void EventSynthesizer::mouseUp(Point p) {
  last_ = p;
  send(Event::mouseEvent(EventType::leftMouseUp, p, clickCount_, &window_));
}

void EventSynthesizer::click(Point p, int clickCount) {
  mouseDown(p, clickCount);
  mouseUp(p);
}

void EventSynthesizer::doubleClick(Point p) {
  click(p, 1);
  click(p, 2);
}

void EventSynthesizer::scroll(Point p, double deltaX, double deltaY) {
  last_ = p;
  send(Event::scrollEvent(p, deltaX, deltaY, &window_));
}

void EventSynthesizer::typeText(const std::string& utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t j = i + 1;
    // Continuation bytes (10xxxxxx) belong to the character that began before them.
    while (j < utf8.size() && (static_cast<unsigned char>(utf8[j]) & 0xC0u) == 0x80u) ++j;
    const std::string character = utf8.substr(i, j - i);
    send(Event::keyEvent(EventType::keyDown, Key::character, character, &window_));
    send(Event::keyEvent(EventType::keyUp, Key::character, character, &window_));
    i = j;
  }
}

void EventSynthesizer::pressKey(Key key) {
  send(Event::keyEvent(EventType::keyDown, key, "", &window_));
  send(Event::keyEvent(EventType::keyUp, key, "", &window_));
}

}  // namespace ui

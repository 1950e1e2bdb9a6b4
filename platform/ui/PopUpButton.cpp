/*
 * Keeps a list of titles and the index of the selected one, draws that title in a rounded box with
 * an arrow, and turns a mouse press into a menu choice. The press hands the titles and the
 * selection to the backend's menu, waits for the chosen index, stores it and then invokes the
 * callback. Methods that change the list correct the index with it, so it is either -1 or a
 * position in the list.
 */
#include "platform/ui/PopUpButton.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/ui/Backend.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

namespace ui {

PopUpButton::PopUpButton(const Rect& frame) : View(frame) {}

void PopUpButton::selectItemAtIndex(int index) {
  selected_ = (index >= 0 && index < numberOfItems()) ? index : -1;
  setNeedsDisplay(true);
}

void PopUpButton::addItemWithTitle(const std::string& title) {
  titles_.push_back(title);
  setNeedsDisplay(true);
}

void PopUpButton::insertItemWithTitle(const std::string& title, int index) {
  const int at = std::clamp(index, 0, numberOfItems());
  titles_.insert(titles_.begin() + at, title);
  // Inserting at or before the selected position pushes that item up: with 1 selected, an insert
  // at 1 makes it 2. No selection (-1) is below any clamped position and so stays -1.
  if (selected_ >= at) ++selected_;
  setNeedsDisplay(true);
}

void PopUpButton::removeItemAtIndex(int index) {
  if (index < 0 || index >= numberOfItems()) return;
  titles_.erase(titles_.begin() + index);
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    // With item 2 selected, removing item 0 moves the same title to index 1.
    --selected_;
  }
  setNeedsDisplay(true);
}

void PopUpButton::removeAllItems() {
  titles_.clear();
  selected_ = -1;
  setNeedsDisplay(true);
}

std::string PopUpButton::itemTitleAtIndex(int index) const {
  if (index < 0 || index >= numberOfItems()) return "";
  return titles_[static_cast<std::size_t>(index)];
}

std::string PopUpButton::titleOfSelectedItem() const { return itemTitleAtIndex(selected_); }

bool PopUpButton::performClickWithFrame(const Rect& frame, View* view) {
  if (titles_.empty()) return false;
  // The menu may run its own event loop, in which anything could let go of this button.
  const auto keep = weak_from_this().lock();
  Window* const w = view ? view->window() : window();
  const Rect inWindow = view ? view->convertRectToView(frame, nullptr) : frame;
  MenuRequest request;
  request.titles = titles_;
  request.selectedIndex = selected_;
  // The menu needs screen coordinates; without a window there is nothing to convert by, so the
  // rectangle is passed on as it is.
  request.frameOnScreen =
      w ? Rect(w->convertBaseToScreen(inWindow.origin), inWindow.size) : inWindow;
  request.window = w;
  const int chosen = backend().runMenu(request);
  // The count is read again here because the list may have changed while the menu was open.
  if (chosen < 0 || chosen >= numberOfItems()) return false;
  // Selecting comes before the callback, so the action already reads the new choice from the
  // sender.
  selectItemAtIndex(chosen);
  callback_.invoke(*this);
  return true;
}

void PopUpButton::drawRect(const Rect& /*dirtyRect*/) {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (!ctx) return;
  const Rect b = bounds();
  ctx->saveGState();

  ctx->beginPath();
  // The half-point inset keeps the 1-point outline, centred on its path, within the bounds.
  detail::addRoundedRect(*ctx, b.insetBy(0.5, 0.5), 4.0);
  ctx->setFillColor(gfx::Color::deviceGray(0.97));
  ctx->setStrokeColor(gfx::Color::deviceGray(0.55));
  ctx->setLineWidth(1.0);
  ctx->drawPath(gfx::PathDrawingMode::fillStroke);

  // A small downward arrow at the right end.
  const double arrowX = b.maxX() - 9.0;
  const double arrowY = b.midY();
  ctx->beginPath();
  ctx->moveToPoint(arrowX - 3.5, arrowY + 2.0);
  ctx->addLineToPoint(arrowX + 3.5, arrowY + 2.0);
  ctx->addLineToPoint(arrowX, arrowY - 2.5);
  ctx->closePath();
  ctx->setFillColor(gfx::Color::deviceGray(0.25));
  ctx->fillPath();

  const std::string title = titleOfSelectedItem();
  if (!title.empty()) {
    // The text shrinks with a low button: a height of 15 gives 9 points, while 20 would give 12
    // and is capped at 11.
    const gfx::Font font = Font::systemFontOfSize(std::min(11.0, b.height() * 0.6)).gfxFont();
    const double h = detail::lineHeight(*ctx, font);
    const Rect textRect(b.minX() + 6.0, b.midY() - h * 0.5, b.width() - 24.0, h);
    ctx->drawText(title, textRect, font, gfx::Color::deviceGray(0.0), gfx::TextAlignment::left);
  }
  ctx->restoreGState();
}

void PopUpButton::mouseDown(const Event& /*event*/) { performClickWithFrame(bounds(), this); }

}  // namespace ui

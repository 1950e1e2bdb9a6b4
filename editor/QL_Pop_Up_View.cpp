/*
 * A text field is wrapped into a panel that can be lent to one control after another. The borrower
 * first sets value, range and callback; when the field's action fires, done_editing passes this
 * view to the callback, which reads the number with current_value. Without a field, the value and
 * range setters do nothing.
 */
#include "editor/QL_Pop_Up_View.h"

#include "editor/drawing/QL_Drawing_Kit.h"

#include "platform/graphics/Color.h"
#include "platform/ui/GraphicsContext.h"

QL_Pop_Up_View::QL_Pop_Up_View(const gfx::Rect& frame) : ui::View(frame) {}

QL_Pop_Up_View::~QL_Pop_Up_View() = default;

void QL_Pop_Up_View::set_entry_field(const std::shared_ptr<ui::TextField>& entry_field) {
  // Installing the same field again would otherwise remove it and add it back.
  if (_entry_field == entry_field) return;
  // A field that has since moved to another view is left there.
  if (_entry_field && _entry_field->superview() == this) _entry_field->removeFromSuperview();
  _entry_field = entry_field;
  if (!_entry_field) return;
  addSubview(_entry_field);
  // shared_from_this requires that a shared_ptr already owns this view, so a field cannot be
  // installed from the constructor.
  _entry_field->setTarget(&QL_Pop_Up_View::done_editing, shared_from_this());
}

void QL_Pop_Up_View::set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target) {
  if (!action || !target) return;
  _callback_selector = std::move(action);
  _callback_host = target;
}

double QL_Pop_Up_View::current_value() const {
  if (!_entry_field) return 0.0;
  return static_cast<double>(_entry_field->floatValue());
}

void QL_Pop_Up_View::set_current_value(double value) {
  if (!_entry_field) return;
  _entry_field->setFloatValue(static_cast<float>(value));
}

void QL_Pop_Up_View::set_format_minimum(float minimum, float maximum) {
  if (!_entry_field) return;
  ui::NumberFormatter* formatter = _entry_field->formatter();
  if (!formatter) return;
  formatter->setMaximum(static_cast<double>(maximum));
  formatter->setMinimum(static_cast<double>(minimum));
}

void QL_Pop_Up_View::done_editing(ui::Object& /*sender*/) {
  // The sender passed on is this view, not the field, so the receiver needs no knowledge of the
  // field.
  if (auto host = _callback_host.lock()) _callback_selector(*host, *this);
}

void QL_Pop_Up_View::drawRect(const gfx::Rect& /*dirtyRect*/) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  // Line width and colours are restored below, so they do not affect what is drawn next.
  context->saveGState();
  context->setLineWidth(1.0);
  context->setStrokeColor(gfx::Color::deviceRGB(0.0, 0.0, 0.0, 1.0));
  context->setFillColor(gfx::Color::deviceRGB(0.0, 0.0, 0.0, 0.66666));
  context->beginPath();
  // The sizes are full oval diameters, so 20 gives corners with a radius of 10.
  add_rounded_rect_to_path(*context, bounds(), 20.0f, 20.0f);
  context->drawPath(gfx::PathDrawingMode::fillStroke);
  context->restoreGState();
}

void QL_Pop_Up_View::add_rounded_rect_to_path(gfx::Context& context, const gfx::Rect& rect,
                                              float oval_width, float oval_height) {
  ql_drawing::add_rounded_rect_to_path(context, rect, oval_width, oval_height);
}

/*
 * User input reaches the value by two paths that both end in set_current_value and then
 * invoke_callback. Drags and wheel steps go through nudge, which moves the value in the coordinate
 * of its scale; a double-click opens a window around a shared entry view, whose end of editing
 * arrives in pop_up_done_editing. The setters called by the owner go through the same clamp but
 * stay silent, so an owner can write a value back from its callback without causing another one.
 * _pop_up_window is set exactly while an entry is open, and close_entry_window, reached by commit,
 * loss of focus or reopening, clears it.
 */
#include "editor/QL_Parameter_Control_View.h"

#include <cmath>
#include <cstdio>

#include "editor/QL_Pop_Up_View.h"
#include "editor/QL_Pop_Up_Window.h"
#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double cap_width = 5.0;
constexpr double text_size = 9.0;

// Caps: inner colour (next to the body) first, outer colour second.
constexpr double idle_cap_inner[4] = {0.0, 0.0, 0.0, 1.0};
constexpr double idle_cap_outer[4] = {0.25, 0.25, 0.25, 1.0};
constexpr double selected_cap_inner[4] = {0.15, 0.75, 0.15, 1.0};
constexpr double selected_cap_outer[4] = {0.0, 0.0, 0.0, 1.0};

// Fraction of the range (in the scale's own coordinate) that one unit of movement moves.
constexpr double drag_fraction = 0.005;
// At these rates 200 units of vertical drag or 500 units of vertical wheel movement cross the
// whole range.
constexpr double wheel_fraction = 0.002;

ui::TextAttributes text_attributes(const ui::Color& colour) {
  ui::TextAttributes attributes;
  attributes.font = ui::Font::systemFontOfSize(text_size);
  attributes.foregroundColor = colour;
  attributes.paragraphStyle = ui::ParagraphStyle::defaultParagraphStyle();
  attributes.paragraphStyle.alignment = ui::TextAlignment::center;
  return attributes;
}

// The scale's own coordinate u for a value, the range's span in u, and the way back.
struct Scale {
  // Values other than 1 and 2 fall through to the linear case in both directions, so to_u and
  // from_u stay inverse to each other.
  int type;
  // Type 1 needs a range above zero, because log10(0) is minus infinity, and type 2 one that does
  // not go below zero, because the root of a negative number is not a number.
  double to_u(double value) const {
    switch (type) {
      case 1:
        return std::log10(value);
      case 2:
        return std::sqrt(value);
      default:
        return value;
    }
  }
  double from_u(double u) const {
    switch (type) {
      case 1:
        return std::pow(10.0, u);
      case 2:
        return u * u;
      default:
        return u;
    }
  }
  // For 20 to 20000 on the logarithmic scale the span is 3, one unit per decade; for 0 to 100 on
  // the square-law scale it is 10.
  double span(double minimum, double maximum) const { return to_u(maximum) - to_u(minimum); }
};

}  // namespace

// The attributes are built from the colour members, which works because the class declares the
// colours first and members are initialised in order of declaration.
QL_Parameter_Control_View::QL_Parameter_Control_View(const gfx::Rect& frame)
    : ui::View(frame),
      _readout_color(ui::Color::yellowColor()),
      _info_color(ui::Color::blueColor()),
      _readout_string_attributes(text_attributes(_readout_color)),
      _info_string_attributes(text_attributes(_info_color)) {
  const auto strip = ql_drawing::Strip_Geometry::from_bounds(bounds(), cap_width);
  _body_rect = strip.body;
  _control_rect = strip.centre;
  _left_rect = strip.left;
  _right_rect = strip.right;
  const double cx = _control_rect.x();
  const double cy = _control_rect.y();
  const double cw = _control_rect.width();
  const double ch = _control_rect.height();
  // The centre is halved with y growing upwards: at a height of 20 the readout takes the lower 10
  // and the caption the upper 10.
  _readout_rect = gfx::Rect(cx, cy, cw, ch * 0.5);
  _info_rect = gfx::Rect(cx, cy + ch * 0.5, cw, ch * 0.5);
}

QL_Parameter_Control_View::~QL_Parameter_Control_View() = default;

void QL_Parameter_Control_View::awakeFromNib() { setNeedsDisplay(true); }

// ---- the value model -------------------------------------------------------------------------

double QL_Parameter_Control_View::clamped(double value) const {
  // The comparison is negated on purpose: every comparison with a NaN is false, so value <
  // _minimum_value would let one through, while this form sends it to the minimum.
  if (!(value >= _minimum_value)) return _minimum_value;
  if (value > _maximum_value) return _maximum_value;
  return value;
}

void QL_Parameter_Control_View::set_values_minimum(double minimum, double maximum,
                                                   double default_value, int scale_type) {
  _default_value = default_value;
  _minimum_value = minimum;
  // A call with minimum 5 and maximum 2 gives the range 2 to 2, so the value can then only be 2.
  if (maximum < minimum) _minimum_value = maximum;
  _maximum_value = maximum;
  if (_minimum_value > _maximum_value) _maximum_value = _minimum_value;
  // Clamping has to wait until both limits are final. A current value of 0.8 becomes 2 when the
  // new range is 2 to 10, and the owner is not told, so it must read the value back if it keeps a
  // copy.
  _default_value = clamped(_default_value);
  _value = clamped(_value);
  _scale_type = scale_type;
  setNeedsDisplay(true);
}

void QL_Parameter_Control_View::set_current_value(double value) {
  _value = clamped(value);
  setNeedsDisplay(true);
}

// ---- plain settings --------------------------------------------------------------------------

void QL_Parameter_Control_View::set_description(const std::string* description) {
  if (!description) return;
  _description = *description;
  setNeedsDisplay(true);
}

void QL_Parameter_Control_View::set_description(const char* description) {
  if (!description) return;
  _description = description;
  setNeedsDisplay(true);
}

void QL_Parameter_Control_View::set_colors_for_readout(const ui::Color* readout,
                                                       const ui::Color* info) {
  if (readout) {
    _readout_color = *readout;
    // The attributes carry their own copy of the colour and are what drawRect uses, so both have
    // to change together.
    _readout_string_attributes.foregroundColor = *readout;
  }
  if (info) {
    _info_color = *info;
    _info_string_attributes.foregroundColor = *info;
  }
  setNeedsDisplay(true);
}

void QL_Parameter_Control_View::set_selected(bool selected) {
  // The owner must clear the flag here when the selection moves on, since mouseDown ignores single
  // clicks on a control that is still selected and would not report it again.
  _is_selected = selected;
  setNeedsDisplay(true);
}

void QL_Parameter_Control_View::set_callback(ui::Action action,
                                             const std::shared_ptr<ui::Object>& target) {
  // Action and target are accepted only as a pair, which lets invoke_callback call the action
  // after testing nothing but the target.
  if (!action || !target) return;
  _callback_selector = std::move(action);
  _callback_host = target;
}

void QL_Parameter_Control_View::set_selection_callback(ui::Action action,
                                                       const std::shared_ptr<ui::Object>& target) {
  if (!action || !target) return;
  _selection_callback_selector = std::move(action);
  _selection_callback_host = target;
}

void QL_Parameter_Control_View::set_pop_up_view(
    const std::shared_ptr<QL_Pop_Up_View>& pop_up_view) {
  if (!pop_up_view) return;
  _pop_up_view = pop_up_view;
}

void QL_Parameter_Control_View::invoke_callback() {
  // The lock keeps the target alive during the call; if it is already gone, the change stays in
  // the control unreported.
  if (auto host = _callback_host.lock()) _callback_selector(*host, *this);
}

// ---- events ----------------------------------------------------------------------------------

void QL_Parameter_Control_View::nudge(double d, double fraction_per_step) {
  // Equal movements give equal steps in u, not in the value. On a logarithmic range of 20 to
  // 20000, dragging up by 10 from 200 adds 3 * 0.005 * 10 = 0.15 to u, which gives about 282.5;
  // the same drag from 2000 gives about 2825.
  const Scale scale{_scale_type};
  double u = scale.to_u(_value);
  const double span = scale.span(_minimum_value, _maximum_value);
  u = u + span * fraction_per_step * d;
  // Overshoot is dealt with by the clamp in set_current_value, so u needs no limits of its own.
  set_current_value(scale.from_u(u));
  // Reported even when the clamp kept the value: the owner mirrors every gesture.
  invoke_callback();
}

void QL_Parameter_Control_View::mouseDragged(const ui::Event& event) {
  // Up raises the value; right raises it at a tenth of the rate.
  nudge(0.1 * event.deltaX() - event.deltaY(), drag_fraction);
}

void QL_Parameter_Control_View::scrollWheel(const ui::Event& event) {
  // The signs are the reverse of those for a drag: a positive deltaY raises the value here and
  // lowers it there.
  nudge(event.deltaY() - 0.1 * event.deltaX(), wheel_fraction);
}

void QL_Parameter_Control_View::mouseUp(const ui::Event& /*event*/) { setNeedsDisplay(true); }

void QL_Parameter_Control_View::mouseDown(const ui::Event& event) {
  if (event.clickCount() != 2) {
    if (_is_selected) return;
    // Set before the callback, so that the owner already finds this control selected and its own
    // call to set_selected has the last word.
    _is_selected = true;
    if (auto host = _selection_callback_host.lock()) _selection_callback_selector(*host, *this);
    setNeedsDisplay(true);
    return;
  }
  // The first click of the double-click has selected the control already.
  if (!_pop_up_view.expired()) open_entry_window();
}

void QL_Parameter_Control_View::open_entry_window() {
  // A control that is not in a window has no parent for the entry, and the double-click then does
  // nothing.
  ui::Window* parent = window();
  const std::shared_ptr<QL_Pop_Up_View> pop_up_view = _pop_up_view.lock();
  if (!parent || !pop_up_view) return;  // nothing to attach the entry to, or nothing to show
  // A second double-click while the entry is open replaces it rather than stacking another.
  if (_pop_up_window) close_entry_window();

  // Converts in two steps, from view to window and from window to screen: an origin at (40, 30) in
  // a window at (100, 200) lands on (140, 230). The size is the entry view's, not the control's.
  const gfx::Point in_window = convertPointToView(bounds().origin, nullptr);
  const gfx::Point parent_origin = parent->frame().origin;
  const gfx::Point on_screen{in_window.x + parent_origin.x, in_window.y + parent_origin.y};
  const gfx::Rect content_rect(on_screen, pop_up_view->bounds().size);

  // The entry view may be shared by several controls, so value, range and callback are set at each
  // opening; otherwise it would show and report to the control that used it before.
  pop_up_view->set_current_value(_value);
  pop_up_view->set_format_minimum(static_cast<float>(_minimum_value),
                                  static_cast<float>(_maximum_value));
  // shared_from_this needs the control to be owned by a shared_ptr. The entry view keeps the
  // target weakly, so this makes no ownership cycle.
  pop_up_view->set_callback(&QL_Parameter_Control_View::pop_up_done_editing, shared_from_this());

  auto entry = std::make_shared<QL_Pop_Up_Window>(content_rect, ui::borderlessWindowMask,
                                                  ui::BackingStoreType::buffered, false);
  // A clear, non-opaque window lets the background show around the rounded corners of the panel.
  entry->setBackgroundColor(ui::Color::clearColor());
  entry->setOpaque(false);
  entry->setHasShadow(true);
  entry->setLevel(ui::WindowLevel::floating);
  entry->setContentView(pop_up_view);
  entry->setIgnoresMouseEvents(false);
  entry->setAcceptsMouseMovedEvents(true);
  entry->setDelegate(std::static_pointer_cast<QL_Parameter_Control_View>(shared_from_this()));
  // Stored before the window becomes key, because windowDidResignKey recognises the entry by this
  // pointer.
  _pop_up_window = entry;
  parent->addChildWindow(entry, ui::WindowOrderingMode::above);
  entry->makeKeyAndOrderFront();
}

void QL_Parameter_Control_View::close_entry_window() {
  // Forgotten first, so that the loss of focus this causes finds nothing left to dismiss.
  std::shared_ptr<QL_Pop_Up_Window> entry = std::move(_pop_up_window);
  _pop_up_window.reset();
  if (!entry) return;
  // With the delegate gone, taking the window off the screen no longer reports back to this
  // control.
  entry->setDelegate(nullptr);
  // The parent is read before the window is detached from it and is needed again below to return
  // the focus.
  ui::Window* parent = entry->parentWindow();
  if (parent) parent->removeChildWindow(*entry);
  // Must be read before orderOut, which ends the key status. If the entry was not key, or another
  // window has become key, the focus stays where it went.
  const bool was_key = entry->isKeyWindow();
  entry->orderOut();
  // A committed entry hands the keyboard back to the window it was opened from.
  if (was_key && parent && parent->isVisible() && !ui::Window::keyWindow())
    parent->makeKeyWindow();
  ui::releaseAtEndOfEvent(std::move(entry));
}

void QL_Parameter_Control_View::pop_up_done_editing(ui::Object& /*sender*/) {
  // The typed number passes through single precision, so 0.1 arrives as about 0.1000000015, and it
  // is clamped again here against the double limits. The callback follows the new value and
  // precedes the closing.
  if (const auto pop_up_view = _pop_up_view.lock()) set_current_value(pop_up_view->current_value());
  invoke_callback();
  close_entry_window();
}

void QL_Parameter_Control_View::windowDidResignKey(ui::Window& window) {
  // Ignores other windows and a notice that arrives while the entry is already being closed, when
  // the pointer is empty.
  if (!_pop_up_window || &window != _pop_up_window.get()) return;
  close_entry_window();
}

// ---- drawing ---------------------------------------------------------------------------------

std::shared_ptr<const gfx::ColorSpace> QL_Parameter_Control_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}

std::string QL_Parameter_Control_View::readout_string(double value) {
  // The first call only measures: for 0.5 it returns 6, the length of "0.5000" without the
  // terminator. The buffer gets 7 characters for the second call and is then cut back to 6, so
  // even very large values are not truncated.
  const int length = std::snprintf(nullptr, 0, "%1.4f", value);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%1.4f", value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void QL_Parameter_Control_View::do_body_panel(gfx::Context& context) {
  ql_drawing::draw_body_panel(context, get_RGB_color_space(), _control_rect);
}

void QL_Parameter_Control_View::do_left_end_cap(gfx::Context& context) {
  // One flag colours both caps, so left and right always change together; the side argument tells
  // them apart.
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _left_rect, ql_drawing::Side::left,
                                 _is_selected ? selected_cap_inner : idle_cap_inner,
                                 _is_selected ? selected_cap_outer : idle_cap_outer);
}

void QL_Parameter_Control_View::do_right_end_cap(gfx::Context& context) {
  ql_drawing::draw_axial_end_cap(context, get_RGB_color_space(), _right_rect,
                                 ql_drawing::Side::right,
                                 _is_selected ? selected_cap_inner : idle_cap_inner,
                                 _is_selected ? selected_cap_outer : idle_cap_outer);
}

void QL_Parameter_Control_View::do_shine(gfx::Context& context) {
  ql_drawing::draw_shine(context, get_RGB_color_space(), _body_rect,
                         ql_drawing::shine_overlay_evaluate);
}

void QL_Parameter_Control_View::drawRect(const gfx::Rect& /*dirtyRect*/) {
  gfx::Context* context = ui::GraphicsContext::currentContext();
  if (!context) return;
  // Panel and caps go first so that the texts are not painted over, and the shine goes over
  // everything.
  do_body_panel(*context);
  do_right_end_cap(*context);
  do_left_end_cap(*context);
  ui::drawStringInRect(readout_string(_value), _readout_rect, _readout_string_attributes);
  ui::drawStringInRect(_description, _info_rect, _info_string_attributes);
  do_shine(*context);
}

/*
 * Clicks are turned into selection changes on a weakly held pop-up button, followed by a call to
 * the callback target and a redraw. The constructor splits the bounds into caps and title area
 * once, and the same rectangles serve the hit tests in mouseDown and the painting in drawRect.
 * mouseDown raises a flag for the cap it hit, the cap painters choose their colours by these
 * flags, and mouseUp clears them. The button is locked anew wherever it is needed, so once it is
 * gone the strip is drawn without a title and the caps light up but select nothing.
 */
#include "editor/QL_Menu_View.h"

#include <utility>

#include "editor/drawing/QL_Drawing_Kit.h"
#include "platform/ui/GraphicsContext.h"

namespace {

// The pressed pairs are the idle pairs with the first and third components exchanged: (0.25, 0.25,
// 0.93) turns into (0.93, 0.25, 0.25), so blue becomes red at the same strength.
constexpr double kIdleStart[3] = {0.0125, 0.0125, 0.0425};
constexpr double kIdleEnd[3] = {0.25, 0.25, 0.93};
constexpr double kPressedStart[3] = {0.0425, 0.0125, 0.0125};
constexpr double kPressedEnd[3] = {0.93, 0.25, 0.25};

}  // namespace

QL_Menu_View::QL_Menu_View(const gfx::Rect& frame) : ui::View(frame) {
  // The rectangles are not worked out again later, so they fit the view only as long as its bounds
  // keep this size.
  const auto strip = ql_drawing::Strip_Geometry::from_bounds(bounds(), 15.0);
  _body_rect = strip.body;
  control_rect = strip.centre;
  left_rect = strip.left;
  right_rect = strip.right;
  title_string_attributes.font = ui::Font::systemFontOfSize(9.0);
  // line_color already holds its default here, since member initialisers run before the
  // constructor body.
  title_string_attributes.foregroundColor = line_color;
  title_string_attributes.paragraphStyle.alignment = ui::TextAlignment::center;
}

QL_Menu_View::~QL_Menu_View() = default;

void QL_Menu_View::set_menu_button(std::shared_ptr<ui::PopUpButton> button) {
  if (!button) return;
  menu_button = std::move(button);
}

void QL_Menu_View::set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target) {
  // Both are stored together or not at all, so a live callback_host means that callback_selector
  // can be called; mouseDown relies on this and tests the host only.
  if (!action || !target) return;
  callback_host = target;
  callback_selector = std::move(action);
}

void QL_Menu_View::set_colors_for_line(const ui::Color* color) {
  if (color == nullptr) return;
  line_color = *color;
  // drawRect uses the colour held in the attributes, so changing line_color alone would leave the
  // title as it was.
  title_string_attributes.foregroundColor = line_color;
}

int QL_Menu_View::indexOfSelectedItem() const {
  const auto button = menu_button.lock();
  return button ? button->indexOfSelectedItem() : -1;
}

int QL_Menu_View::numberOfItems() const {
  const auto button = menu_button.lock();
  return button ? button->numberOfItems() : 0;
}

void QL_Menu_View::select_index(int index) {
  if (const auto button = menu_button.lock()) button->selectItemAtIndex(index);
  setNeedsDisplay(true);
}

// drawRect reads the title from the button, so after a change to the items the strip follows only
// at its next redraw, which select_index requests.
void QL_Menu_View::insert_item(const std::string& title, int index) {
  if (const auto button = menu_button.lock()) button->insertItemWithTitle(title, index);
}

void QL_Menu_View::append_item(const std::string& title) {
  if (const auto button = menu_button.lock()) button->addItemWithTitle(title);
}

void QL_Menu_View::remove_all_items() {
  if (const auto button = menu_button.lock()) button->removeAllItems();
}

void QL_Menu_View::mouseDown(const ui::Event& event) {
  // The second click of a double-click must not step a second time.
  if (event.clickCount() == 2) {
    // Leaving here also skips the pressed flags and the callback, so the second click has no
    // effect beyond a redraw.
    setNeedsDisplay(true);
    return;
  }
  // The menu runs its own tracking inside this handler, and the callback may rearrange the
  // editor: keep this view and the button alive until the handler is done.
  const auto self = weak_from_this().lock();
  const auto button = menu_button.lock();

  mouse_is_down = true;
  // The null view stands for window coordinates; p ends up in this view's own coordinates, the
  // ones the cap rectangles use.
  const gfx::Point p = convertPointFromView(event.locationInWindow(), nullptr);
  if (left_rect.contains(p)) {
    mouse_is_down_in_left = true;
    if (button) {
      // With five items, index 0 gives -1 and wraps to 4.
      int i = button->indexOfSelectedItem() - 1;
      if (i < 0) i = button->numberOfItems() - 1;
      button->selectItemAtIndex(i);
    }
  } else if (right_rect.contains(p)) {
    mouse_is_down_in_right = true;
    if (button) {
      // With five items, index 4 gives 5 and wraps to 0, while a selected index of -1 gives 0, the
      // first item.
      int i = button->indexOfSelectedItem() + 1;
      const int n = button->numberOfItems();
      // Unsigned, so a count of zero wraps to item 0 as well.
      if (static_cast<unsigned>(i) >= static_cast<unsigned>(n)) i = 0;
      button->selectItemAtIndex(i);
    }
  } else if (button) {
    // frame() is expressed in the superview's coordinates, so these two arguments belong together.
    button->performClickWithFrame(frame(), superview());
  }

  // Comes after the step, so the callback can already read the new index through this view. It
  // runs even if the index came out unchanged, as when stepping through a single item.
  if (button) {
    if (auto host = callback_host.lock()) callback_selector(*host, *this);
  }
  setNeedsDisplay(true);
}

void QL_Menu_View::mouseUp(const ui::Event& /*event*/) {
  mouse_is_down = false;
  mouse_is_down_in_left = false;
  mouse_is_down_in_right = false;
  setNeedsDisplay(true);
}

std::shared_ptr<const gfx::ColorSpace> QL_Menu_View::get_RGB_color_space() {
  static const std::shared_ptr<const gfx::ColorSpace> space = gfx::ColorSpace::createDeviceRGB();
  return space;
}

void QL_Menu_View::drawRect(const gfx::Rect& /*dirtyRect*/) {
  gfx::Context* ctx = ui::GraphicsContext::currentContext();
  if (ctx == nullptr) return;
  // Painted from back to front: the title must follow the panel or it would be covered, and the
  // shine comes last so that it lies over the text too.
  do_body_panel(*ctx);
  do_left_end_cap(*ctx);
  do_right_end_cap(*ctx);
  do_groove_lines(*ctx);
  if (const auto button = menu_button.lock()) {
    ui::drawStringInRect(button->titleOfSelectedItem(), control_rect, title_string_attributes);
  }
  do_shine(*ctx);
}

void QL_Menu_View::do_body_panel(gfx::Context& context) {
  ql_drawing::draw_body_panel(context, get_RGB_color_space(), control_rect);
}

void QL_Menu_View::do_left_end_cap(gfx::Context& context) {
  ql_drawing::draw_radial_end_cap(context, get_RGB_color_space(), left_rect, ql_drawing::Side::left,
                                  mouse_is_down_in_left ? kPressedStart : kIdleStart,
                                  mouse_is_down_in_left ? kPressedEnd : kIdleEnd);
}

void QL_Menu_View::do_right_end_cap(gfx::Context& context) {
  ql_drawing::draw_radial_end_cap(context, get_RGB_color_space(), right_rect,
                                  ql_drawing::Side::right,
                                  mouse_is_down_in_right ? kPressedStart : kIdleStart,
                                  mouse_is_down_in_right ? kPressedEnd : kIdleEnd);
}

void QL_Menu_View::do_groove_lines(gfx::Context& context) {
  const double l = left_rect.maxX();
  const double r = right_rect.minX();
  const auto line_pair = [&](double left_x, double right_x) {
    context.beginPath();
    context.moveToPoint(left_x, left_rect.minY());
    context.addLineToPoint(left_x, left_rect.maxY());
    context.moveToPoint(right_x, right_rect.minY());
    context.addLineToPoint(right_x, right_rect.maxY());
    context.strokePath();
  };
  // The saved state keeps the thin line width and the stroke colours from leaking into the title
  // and shine drawn afterwards.
  context.saveGState();
  context.setLineWidth(0.5);
  context.setRGBStrokeColor(0.0, 0.0, 0.0, 0.25);
  // A 0.5 wide line covers 0.25 to either side, so with l = 15 the dark line spans 15.25 to 15.75
  // and the light one below spans 15.75 to 16.25. They touch without overlapping, the light one on
  // the title's side, and the right edge mirrors this.
  line_pair(l + 0.5, r - 0.5);
  context.setRGBStrokeColor(1.0, 1.0, 1.0, 0.25);
  line_pair(l + 1.0, r - 1.0);
  context.restoreGState();
}

void QL_Menu_View::do_shine(gfx::Context& context) {
  ql_drawing::draw_shine(context, get_RGB_color_space(), _body_rect,
                         ql_drawing::shine_overlay_evaluate);
}

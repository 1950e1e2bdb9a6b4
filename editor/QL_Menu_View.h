// The drawn selector of the editor's effect-type choices. It keeps no item list of its own: a
// hidden pop-up button holds the items and the selection, and this view steps through them
// (left cap back, right cap forward, both wrapping) or opens the button's menu over itself.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

class QL_Menu_View : public ui::View {
 public:
  /// No button, no callback, black title text; the caps and title area are fixed from the
  /// bounds here.
  explicit QL_Menu_View(const gfx::Rect& frame);
  ~QL_Menu_View() override;

  /// Sets the pop-up button that holds the items; null is ignored. No redraw. The button is
  /// held weakly: the view tree owns it, and a button that held this view (as a subview,
  /// say) would otherwise keep both alive for good.
  void set_menu_button(std::shared_ptr<ui::PopUpButton> button);
  /// Sets the selection callback, invoked with this view as sender after each click; a null
  /// action or target changes nothing. The target is held weakly: it owns this view.
  void set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target);
  /// Sets the title colour; null is ignored. No redraw.
  void set_colors_for_line(const ui::Color* color);

  /// The button's selected index; -1 without a button.
  int indexOfSelectedItem() const;
  /// The button's item count; 0 without a button.
  int numberOfItems() const;
  /// Selects the item (when a button is set) and redraws. No callback.
  void select_index(int index);
  /// Inserts an item at the index of the button; nothing without a button. No redraw.
  void insert_item(const std::string& title, int index);
  /// Adds an item at the end; nothing without a button. No redraw.
  void append_item(const std::string& title);
  /// Removes every item; nothing without a button. No redraw.
  void remove_all_items();

  void mouseDown(const ui::Event& event) override;
  void mouseUp(const ui::Event& event) override;

  void drawRect(const gfx::Rect& dirtyRect) override;
  /// The dark panel behind the title.
  void do_body_panel(gfx::Context& context);
  /// The left cap: blue, red while pressed.
  void do_left_end_cap(gfx::Context& context);
  /// The right cap: blue, red while pressed.
  void do_right_end_cap(gfx::Context& context);
  /// The gloss band over the whole strip.
  void do_shine(gfx::Context& context);
  /// The device RGB space shared by every menu view, made on first use and kept for good.
  static std::shared_ptr<const gfx::ColorSpace> get_RGB_color_space();

 private:
  void do_groove_lines(gfx::Context& context);

  bool mouse_is_down = false;
  bool mouse_is_down_in_left = false;
  bool mouse_is_down_in_right = false;
  std::weak_ptr<ui::PopUpButton> menu_button;
  gfx::Rect _body_rect;
  gfx::Rect control_rect;
  gfx::Rect left_rect;
  gfx::Rect right_rect;
  ui::Color line_color = ui::Color::colorWithDeviceWhite(0.0, 1.0);
  ui::Action callback_selector;
  std::weak_ptr<ui::Object> callback_host;
  ui::TextAttributes title_string_attributes;
};

// The title button: a strip like the label, in the larger title font, that tells its owner of
// every mouse press.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

class QL_Button_View : public ui::View {
 public:
  /// A button showing "---" in blue, with no callback; its strip rectangles are taken from
  /// the bounds now.
  explicit QL_Button_View(const gfx::Rect& frame);

  /// Requests a redraw.
  void awakeFromNib() override;

  /// Replaces the text colour when a colour is given; redraws in every case.
  void set_colors_for_info(const ui::Color* color);
  /// Replaces the text and redraws; null is ignored.
  void set_description(const std::string* description);
  /// The text shown.
  const std::string& description() const { return _description; }

  /// The action invoked on the target, with the button as sender, at each mouse press. A
  /// null action or target changes nothing. The target is held weakly: it is the view that
  /// owns this button.
  void set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target);

  /// Invokes the callback once per press (so twice for a double-click); no pressed look, no
  /// tracking.
  void mouseDown(const ui::Event& event) override;
  /// A click on the button never drags the window.
  bool mouseDownCanMoveWindow() const override { return false; }

  /// Body panel, right cap, left cap, the text, then the shine over everything.
  void drawRect(const gfx::Rect& dirtyRect) override;

  /// The body panel over the text area between the caps.
  void do_body_panel(gfx::Context& context);
  /// The rounded left end.
  void do_left_end_cap(gfx::Context& context);
  /// The rounded right end.
  void do_right_end_cap(gfx::Context& context);
  /// The gloss band over the whole strip, a shade fainter than the label's.
  void do_shine(gfx::Context& context);
  /// The device RGB space all buttons draw in, made on first use and kept.
  static const std::shared_ptr<const gfx::ColorSpace>& get_RGB_color_space();

 private:
  gfx::Rect _body_rect;
  gfx::Rect _left_rect;
  gfx::Rect _right_rect;
  gfx::Rect _info_rect;
  ui::Color _info_color;
  ui::TextAttributes _info_string_attributes;
  std::string _description;
  ui::Callback _callback;  // the press action and its host
};

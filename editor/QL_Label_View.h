// A caption: one centred line of text on a dark strip between rounded end caps, under a
// gloss shine. Passive: it takes no clicks.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

class QL_Label_View : public ui::View {
 public:
  /// A label showing "---" in blue, its strip rectangles taken from the bounds now (they do
  /// not follow later resizes).
  explicit QL_Label_View(const gfx::Rect& frame);

  /// Requests a redraw.
  void awakeFromNib() override;

  /// Replaces the text colour when a colour is given; redraws in every case.
  void set_colors_for_info(const ui::Color* color);
  /// Replaces the text and redraws; null is ignored.
  void set_description(const std::string* description);
  /// The text shown.
  const std::string& description() const { return _description; }

  /// A click on a label never drags the window.
  bool mouseDownCanMoveWindow() const override { return false; }

  /// Body panel, right cap, left cap, the text, then the shine over everything.
  void drawRect(const gfx::Rect& dirtyRect) override;

  /// The body panel over the text area between the caps.
  void do_body_panel(gfx::Context& context);
  /// The rounded left end.
  void do_left_end_cap(gfx::Context& context);
  /// The rounded right end.
  void do_right_end_cap(gfx::Context& context);
  /// The gloss band over the whole strip.
  void do_shine(gfx::Context& context);
  /// The device RGB space all labels draw in, made on first use and kept.
  static const std::shared_ptr<const gfx::ColorSpace>& get_RGB_color_space();

 private:
  gfx::Rect _body_rect;
  gfx::Rect _left_rect;
  gfx::Rect _right_rect;
  gfx::Rect _info_rect;
  ui::Color _info_color;
  ui::TextAttributes _info_string_attributes;
  std::string _description;
};

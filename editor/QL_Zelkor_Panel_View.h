// The warm amber background panel behind a group of controls, with darker sidebars at both
// ends. A press on it may move the window.
#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

class QL_Zelkor_Panel_View : public ui::View {
 public:
  explicit QL_Zelkor_Panel_View(const gfx::Rect& frame);

  /// Requests a redraw.
  void awakeFromNib() override;
  /// The panel is background: a press on it may drag a window that moves by its background.
  bool mouseDownCanMoveWindow() const override { return true; }

  /// The two-dimensional background over the whole bounds.
  void drawRect(const gfx::Rect& dirtyRect) override;
  /// The amber panel, half bright at its left and right edges and full in the middle, then
  /// the two sidebars 20 wide at the edges of area.
  void do_2d_bg(gfx::Context& context, const gfx::Rect& area);

  /// The class's device spaces, each made on first use and kept.
  static const std::shared_ptr<const gfx::ColorSpace>& get_RGB_color_space();
  static const std::shared_ptr<const gfx::ColorSpace>& get_grey_color_space();
  static const std::shared_ptr<const gfx::ColorSpace>& get_CMYK_color_space();
};

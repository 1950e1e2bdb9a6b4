// A group box drawn as a thin rounded outline lifted by a white offset shadow, in place of the
// platform box's own border and title. Its content views draw themselves as usual.
#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Box.h"

class QL_Box : public ui::Box {
 public:
  explicit QL_Box(const gfx::Rect& frame);

  /// The box is drawn over what lies behind it.
  bool isOpaque() const override { return false; }

  /// The outline 4.5 inside the border rectangle, with its white shadow 0.75 to the left and
  /// 1.5 down, outline and shadow composited as one layer.
  void drawRect(const gfx::Rect& dirtyRect) override;
  /// Strokes a rounded rectangle (corner radii 10) along rect, 1.5 wide in the edge colour.
  void draw_edge(gfx::Context& context, const gfx::Rect& rect);
  /// Appends a rounded rectangle with the oval size of its corners (a plain rectangle when
  /// either size is 0) to the context's current path.
  void add_rounded_rect_to_path(gfx::Context& context, const gfx::Rect& rect, float oval_width,
                                float oval_height);

  /// The outline's colour: black at a quarter alpha.
  static const gfx::Color& get_edge_color();
  /// The shadow's colour: opaque white.
  static const gfx::Color& get_shadow_color();
  /// The device RGB space of the box's colours, made on first use and kept.
  static const std::shared_ptr<const gfx::ColorSpace>& get_RGB_color_space();
};

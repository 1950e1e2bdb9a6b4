// A horizontal level meter in the strip style: the bar's length follows a linear amplitude in
// decibels on a linear decibel scale across the graph frame.
#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class QL_Volume_Response_View : public ui::View {
 public:
  /// An empty meter with the scale -80 dB to +20 dB and the critical level at -12 dB; the
  /// strip and graph rectangles are taken from the bounds now.
  explicit QL_Volume_Response_View(const gfx::Rect& frame);

  void awakeFromNib() override {}
  /// Reserved: the background is drawn with each redraw.
  void draw_background() {}
  /// Reserved.
  void response_for_value(float) {}

  /// Sets the ends of the decibel scale across the graph frame; no redraw.
  void set_db_minimum(float minimum, float maximum);
  /// The x coordinate of a level in decibels.
  float location_for_db(float db) const;
  /// The level in decibels at an x coordinate: the inverse of location_for_db.
  float db_for_location(float x) const;
  /// Shows a linear level; 0 or below (or not a number) shows the scale minimum.
  void set_level(float level);
  /// Sets the critical level in decibels and redraws.
  void set_critical_level(float db);
  /// Replaces the text colour when a colour is given; redraws in every case.
  void set_text_color(const ui::Color* color);
  /// Sets the zone colours; each null one keeps its old value. No redraw.
  void set_curve_color(const ui::Color* curve_color, const ui::Color* fill_color,
                       const ui::Color* critical_fill_color);
  /// Requests a redraw.
  void drawGraph();

  /// Body panel, right cap, left cap, the level bar clipped to the graph frame, the shine.
  void drawRect(const gfx::Rect& dirtyRect) override;

  /// The body panel between the caps.
  void do_body_panel(gfx::Context& context);
  /// The rounded left end.
  void do_left_end_cap(gfx::Context& context);
  /// The rounded right end.
  void do_right_end_cap(gfx::Context& context);
  /// The gloss band over the whole strip.
  void do_shine(gfx::Context& context);
  /// The device RGB space all meters draw in, made on first use and kept.
  static const std::shared_ptr<const gfx::ColorSpace>& get_RGB_color_space();

  // ---- state, for the owner ----
  double volume() const { return _volume; }
  double volume_db() const { return _volume_db; }
  double db_minimum() const { return _db_min; }
  double db_maximum() const { return _db_max; }
  double critical_level_db() const { return _critical_level_db; }
  const gfx::Rect& graph_frame() const { return _graph_frame; }
  const ui::Color& text_color() const { return _text_color; }

 private:
  gfx::Rect _body_rect;
  gfx::Rect _body_panel_rect;
  gfx::Rect _control_rect;
  gfx::Rect _left_rect;
  gfx::Rect _right_rect;
  gfx::Rect _graph_frame;
  std::unique_ptr<gfx::Image> _graph_body_image;  // reserved, never made
  std::optional<ui::Color> _curve_color;
  std::optional<ui::Color> _fill_color;
  std::optional<ui::Color> _critical_fill_color;
  ui::Color _text_color;
  double _db_min = 0.0;
  double _db_max = 0.0;
  double _db_scale = 0.0;
  double _critical_level_db = 0.0;
  double _volume = 0.0;
  double _volume_db = 0.0;
  std::unique_ptr<gfx::Path> _curve_path;  // reserved, never made
};

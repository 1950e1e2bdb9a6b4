// The oscillator response graph: one carrier period of a channel's modulation oscillator,
// y = sin(x + m·sin(β·x)) for x from 0 to 2π, drawn on a strip panel like the editor's
// widgets.
//
// The class lives in the unit's bundle, in the graph module QL_FM_Oscillator_Response_View.so
// beside the audio module, not in the editor's: the editor's interface file names it, the
// editor opens the module by that name when it loads the file, and then talks to the graphs
// through QL_FM_Oscillator_Response_Interface only. The editor sets the colours and the
// vertical range once and then forwards every change of a channel's modulation index and
// frequency-modulation factor.
#pragma once

#include <memory>
#include <optional>

#include "graph/QL_FM_Oscillator_Response_Interface.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

class QL_FM_Oscillator_Response_View : public ui::View,
                                       public QL_FM_Oscillator_Response_Interface {
 public:
  /// The name the editor's interface file uses for this class.
  static constexpr const char* class_name = "QL_FM_Oscillator_Response_View";

  /// Computes the rectangles from the bounds (once: a later resize does not move them),
  /// then m 0, β 1, x range 0 to 2π, y range −1 to 1 and an opaque black text colour. No
  /// curve until the first drawGraph.
  explicit QL_FM_Oscillator_Response_View(const gfx::Rect& frame);
  ~QL_FM_Oscillator_Response_View() override;

  /// Stores the modulation index and rebuilds the curve.
  void set_modulation_index(float index) override;
  /// Stores the frequency-modulation factor and rebuilds the curve.
  void set_modulation_factor(float factor) override;
  /// Stores the horizontal data range and the points per unit for the current graph frame.
  /// The curve is not rebuilt.
  void set_x_minimum(float minimum, float maximum);
  /// Stores the vertical data range and the points per unit for the current graph frame.
  /// The curve is not rebuilt.
  void set_y_minimum(float minimum, float maximum) override;

  /// The data x under a horizontal view location.
  float x_for_location(float location) const;
  /// The horizontal view location of a data x.
  float location_for_x(float value) const;
  /// The data y under a vertical view location.
  float y_for_location(float location) const;
  /// The vertical view location of a data y.
  float location_for_y(float value) const;
  /// sin(x + m·sin(β·x)), both sines in single precision.
  float response_for_value(float x) const;

  /// Rebuilds the curve from the current m, β, ranges and graph frame (a curve colour of
  /// black at alpha 0.3 is taken when none is set) and marks the view for display.
  void drawGraph();

  /// Replaces the curve and the fill colour; a null argument keeps that colour. No redraw.
  void set_curve_color(const ui::Color* curve, const ui::Color* fill) override;
  /// Replaces the text colour unless null, then always redraws the background and marks the
  /// view for display.
  void set_text_color(const ui::Color* color) override;

  /// Body panel, right cap, left cap, the curve clipped to the graph frame, then the shine.
  void drawRect(const gfx::Rect& dirtyRect) override;

  /// The body panel over `_body_panel_rect`.
  void do_body_panel(gfx::Context& context);
  /// The grey rounded cap over `_left_rect`.
  void do_left_end_cap(gfx::Context& context);
  /// The grey rounded cap over `_right_rect`.
  void do_right_end_cap(gfx::Context& context);
  /// The wide, soft gloss over `_body_rect`.
  void do_shine(gfx::Context& context);
  /// The class's device RGB colour space, made on the first call and kept for the process.
  static std::shared_ptr<const gfx::ColorSpace> get_RGB_color_space();

  /// Nothing to do: the panel is drawn afresh by drawRect.
  void draw_background();
  void awakeFromNib() override;

  // ---- read-only state, for the editor and for tests ----
  const gfx::Rect& body_rect() const { return _body_rect; }
  const gfx::Rect& body_panel_rect() const { return _body_panel_rect; }
  const gfx::Rect& control_rect() const { return _control_rect; }
  const gfx::Rect& left_rect() const { return _left_rect; }
  const gfx::Rect& right_rect() const { return _right_rect; }
  const gfx::Rect& graph_frame() const { return _graph_frame; }
  const std::optional<ui::Color>& curve_color() const { return _curve_color; }
  const std::optional<ui::Color>& fill_color() const { return _fill_color; }
  const std::optional<ui::Color>& text_color() const { return _text_color; }
  double x_min() const { return _x_min; }
  double x_max() const { return _x_max; }
  double y_min() const { return _y_min; }
  double y_max() const { return _y_max; }
  double x_scale() const { return _x_scale; }
  double y_scale() const { return _y_scale; }
  double modulation_index() const { return _m; }
  double modulation_factor() const { return _beta; }
  /// The curve, or null before the first drawGraph.
  const ui::BezierPath* curve_path() const { return _curve_path.get(); }

 private:
  gfx::Rect _body_rect;
  gfx::Rect _body_panel_rect;
  gfx::Rect _control_rect;
  gfx::Rect _left_rect;
  gfx::Rect _right_rect;
  gfx::Rect _graph_frame;
  std::shared_ptr<gfx::Image> _graph_body_image;  // never assigned here
  std::optional<ui::Color> _curve_color;
  std::optional<ui::Color> _fill_color;
  std::optional<ui::Color> _text_color;
  double _x_min = 0.0;
  double _x_max = 0.0;
  double _y_min = 0.0;
  double _y_max = 0.0;
  double _x_scale = 0.0;
  double _y_scale = 0.0;
  double _m = 0.0;
  double _beta = 1.0;
  std::unique_ptr<ui::BezierPath> _curve_path;
};

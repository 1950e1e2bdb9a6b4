// The editor's single large rotary knob. It owns no parameter: the editor loads it with the
// range, default, value and scale type of the selected parameter control and forwards every
// change the user makes here. The knob sweeps 270 degrees clockwise from the lower left
// (minimum) over the top to the lower right (maximum).
#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/Object.h"
#include "platform/ui/View.h"

class QL_Big_Knob_View : public ui::View {
 public:
  /// Value 0 in the range [0, 1], default 0, linear, not pressed, no callback.
  explicit QL_Big_Knob_View(const gfx::Rect& frame);
  ~QL_Big_Knob_View() override;

  void awakeFromNib() override;

  /// Loads a parameter's value model, all given as plain values. A maximum below the minimum
  /// collapses the range onto the maximum; the default is clamped into the range (a default
  /// that is not a number becomes the minimum). The indicator does not move: the owner
  /// always sends set_current_value next. No callback.
  void set_values_minimum(double minimum, double maximum, double default_value, int scale_type);
  /// Sets the plain value, clamped into the range, and moves the indicator. No callback.
  void set_current_value(double value);
  /// The plain value: 10^u for the logarithmic scale, u² for the square law, u otherwise.
  double current_value() const;
  /// 0 linear, 1 logarithmic, 2 square law.
  int scale_type() const { return _scale_type; }

  /// Sets the value callback, invoked with the knob as sender; a null action or target
  /// changes nothing. The target is held weakly: it is the view that owns this knob.
  void set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target);

  /// Places the indicator dot on its track for the current value.
  void update_knob_location();

  void mouseDown(const ui::Event& event) override;
  void mouseDragged(const ui::Event& event) override;
  void mouseUp(const ui::Event& event) override;
  void scrollWheel(const ui::Event& event) override;
  bool mouseDownCanMoveWindow() const override { return false; }

  void drawRect(const gfx::Rect& dirtyRect) override;
  /// The disc: the machined ring, then the face over it.
  void do_knob(gfx::Context& context);
  /// The diagonal gloss streak over the face.
  void do_shine(gfx::Context& context);
  /// The device RGB space shared by every knob, made on first use and kept for good.
  static std::shared_ptr<const gfx::ColorSpace> get_RGB_color_space();

 private:
  /// Sets the value from the angle of a point in view coordinates.
  void set_value_from_point(gfx::Point p);
  void invoke_callback();

  bool _mouse_is_down = false;
  int _scale_type = 0;
  gfx::Rect _control_rect;
  gfx::Rect _knob_rect;
  ui::BezierPath _knob_hit_path;
  ui::Action _callback_selector;
  std::weak_ptr<ui::Object> _callback_host;
  // All four in the transformed coordinate u (log10 or sqrt of the plain value).
  double _value = 0.0;
  double _minimum_value = 0.0;
  double _maximum_value = 1.0;
  double _default_value = 0.0;
  gfx::Point _origin;
  double _radius = 0.0;
  double _theta_min = 0.0;
  double _theta_max = 0.0;
  double _scale = 0.0;           // radians per unit of u, negative
  double _rotation_scale = 0.0;  // u per unit of wheel movement
  double _x = 0.0;
  double _y = 0.0;
};

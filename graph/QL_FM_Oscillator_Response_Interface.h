// What the editor asks of an oscillator response graph. The graph class lives in the unit's
// bundle, in a module of its own; the editor holds the two graphs its interface file places
// through this interface only, so that the editor's module carries no graph code and always
// runs the code of the unit's bundle that made the objects. Only pure virtual operations: no
// code, no data.
#pragma once

namespace ui {
class Color;
}

class QL_FM_Oscillator_Response_Interface {
 public:
  /// Replaces the text colour unless null, then redraws the background.
  virtual void set_text_color(const ui::Color* color) = 0;
  /// Replaces the curve and the fill colour; a null argument keeps that colour.
  virtual void set_curve_color(const ui::Color* curve, const ui::Color* fill) = 0;
  /// Sets the vertical data range.
  virtual void set_y_minimum(float minimum, float maximum) = 0;
  /// Sets the modulation index and rebuilds the curve.
  virtual void set_modulation_index(float index) = 0;
  /// Sets the frequency-modulation factor and rebuilds the curve.
  virtual void set_modulation_factor(float factor) = 0;

 protected:
  // Objects are owned and destroyed as the views they are, never through this interface.
  ~QL_FM_Oscillator_Response_Interface() = default;
};

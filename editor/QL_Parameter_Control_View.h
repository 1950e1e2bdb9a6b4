// The strip-shaped control that shows and edits one numeric parameter: a caption over a
// four-decimal readout between two rounded end caps. A click selects it, a drag or the wheel
// changes the value, and a double-click opens a small entry window for typing an exact value.
// It knows nothing of the audio unit: it tells its owner through two callbacks, one when it
// becomes selected and one whenever the user changed its value.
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
#include "platform/ui/Window.h"

class QL_Pop_Up_View;
class QL_Pop_Up_Window;

class QL_Parameter_Control_View : public ui::View, public ui::WindowDelegate {
 public:
  /// Value 0 in [0, 1], default 0, linear, parameter number 0, caption "---", not selected,
  /// no callbacks, no pop-up view; blue caption, yellow readout, both in the 9-point system
  /// font, centred. The strip geometry is taken from the bounds here and kept.
  explicit QL_Parameter_Control_View(const gfx::Rect& frame);
  ~QL_Parameter_Control_View() override;

  void awakeFromNib() override;

  /// Sets the value model. A maximum below the minimum collapses the range onto the maximum;
  /// the default and the current value are clamped into the range (not reset). Redraws.
  void set_values_minimum(double minimum, double maximum, double default_value, int scale_type);
  /// Sets the value clamped into the range (a value that is not a number becomes the
  /// minimum) and redraws. No callback.
  void set_current_value(double value);
  double current_value() const { return _value; }
  double default_value() const { return _default_value; }
  double minimum_value() const { return _minimum_value; }
  double maximum_value() const { return _maximum_value; }
  /// 0 linear, 1 logarithmic, 2 square law; any other value edits linearly.
  int scale_type() const { return _scale_type; }

  /// Replaces the caption and redraws; null is ignored.
  void set_description(const std::string* description);
  /// The same for a C string (the editor's tables hold literals); null is ignored.
  void set_description(const char* description);
  const std::string& description() const { return _description; }

  /// The owner's tag for the parameter; no redraw.
  void set_parameter_number(int number) { _parameter_number = number; }
  int parameter_number() const { return _parameter_number; }

  /// Each colour that is not null becomes the text colour of the readout or the caption.
  /// Redraws.
  void set_colors_for_readout(const ui::Color* readout, const ui::Color* info);
  const ui::Color& readout_color() const { return _readout_color; }
  const ui::Color& info_color() const { return _info_color; }

  /// Sets the selection flag and redraws. No callback: the owner moves the selection.
  void set_selected(bool selected);
  bool is_selected() const { return _is_selected; }

  /// The value callback, invoked with this control after every drag, wheel step and entry.
  /// A null action or target changes nothing; the target is held weakly (it owns the
  /// control).
  void set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target);
  /// The selection callback, invoked with this control when a click selects it.
  void set_selection_callback(ui::Action action, const std::shared_ptr<ui::Object>& target);

  /// The entry view to show on a double-click; null is ignored. One entry view may serve
  /// many controls; it is held weakly (whoever shares it out owns it, and an entry view
  /// that held this control would otherwise keep both alive for good).
  void set_pop_up_view(const std::shared_ptr<QL_Pop_Up_View>& pop_up_view);
  /// The open entry window, or null.
  const std::shared_ptr<QL_Pop_Up_Window>& pop_up_window() const { return _pop_up_window; }

  void mouseDown(const ui::Event& event) override;
  void mouseDragged(const ui::Event& event) override;
  void mouseUp(const ui::Event& event) override;
  void scrollWheel(const ui::Event& event) override;
  /// A click never drags the window.
  bool mouseDownCanMoveWindow() const override { return false; }

  /// The entry window lost keyboard focus: closes it without changing the value.
  void windowDidResignKey(ui::Window& window) override;
  /// The entry view's callback: takes the typed value (clamped), reports it and closes the
  /// entry window.
  void pop_up_done_editing(ui::Object& sender);

  /// Body panel, right cap, left cap, readout, caption, shine.
  void drawRect(const gfx::Rect& dirtyRect) override;
  /// The dark face between the caps.
  void do_body_panel(gfx::Context& context);
  /// The rounded ends, green while selected, grey otherwise.
  void do_left_end_cap(gfx::Context& context);
  void do_right_end_cap(gfx::Context& context);
  /// The gloss band over the whole strip, drawn last.
  void do_shine(gfx::Context& context);
  /// The device RGB space shared by every parameter control, made on first use and kept.
  static std::shared_ptr<const gfx::ColorSpace> get_RGB_color_space();

  /// The readout text for a value: always four decimals ("0.5000", "-12.0000").
  static std::string readout_string(double value);

 private:
  /// Stores the value limited to [minimum, maximum]; not a number gives the minimum.
  double clamped(double value) const;
  /// Moves the value by d steps of the given fraction of the range in the scale's own
  /// coordinate, then reports it.
  void nudge(double d, double fraction_per_step);
  void open_entry_window();
  /// Takes the entry window off the screen and out of its parent; the last reference goes
  /// when the current event is finished (the window may be dispatching it).
  void close_entry_window();
  void invoke_callback();

  bool _is_selected = false;
  gfx::Rect _body_rect;
  gfx::Rect _control_rect;
  gfx::Rect _left_rect;
  gfx::Rect _right_rect;
  gfx::Rect _readout_rect;
  gfx::Rect _info_rect;
  ui::Color _readout_color;
  ui::Color _info_color;
  ui::Action _callback_selector;
  std::weak_ptr<ui::Object> _callback_host;
  ui::Action _selection_callback_selector;
  std::weak_ptr<ui::Object> _selection_callback_host;
  ui::TextAttributes _readout_string_attributes;
  ui::TextAttributes _info_string_attributes;
  double _value = 0.0;
  double _default_value = 0.0;
  double _minimum_value = 0.0;
  double _maximum_value = 1.0;
  int _scale_type = 0;
  std::string _description = "---";
  int _parameter_number = 0;
  std::weak_ptr<QL_Pop_Up_View> _pop_up_view;
  std::shared_ptr<QL_Pop_Up_Window> _pop_up_window;
};

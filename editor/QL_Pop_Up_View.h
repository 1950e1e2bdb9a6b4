// The small rounded panel that holds the numeric entry field of the editor. One panel serves
// every parameter control: each control that opens it binds the panel's callback to itself.
#pragma once

#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Object.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class QL_Pop_Up_View : public ui::View {
 public:
  /// No entry field and no callback until they are given.
  explicit QL_Pop_Up_View(const gfx::Rect& frame);
  ~QL_Pop_Up_View() override;

  /// Installs the numeric entry field (it should carry a number formatter): adds it as a
  /// subview and makes done_editing its action. A previous field is taken out; null removes
  /// the field.
  void set_entry_field(const std::shared_ptr<ui::TextField>& entry_field);
  const std::shared_ptr<ui::TextField>& entry_field() const { return _entry_field; }

  /// The callback invoked with this view when the user ends editing. A null action or
  /// target changes nothing; the target is held weakly.
  void set_callback(ui::Action action, const std::shared_ptr<ui::Object>& target);

  /// The entry field's value, read in single precision (0 without a field).
  double current_value() const;
  /// Shows the value, rounded to single precision, in the entry field.
  void set_current_value(double value);
  /// Gives the entry field's formatter the range: maximum first, then minimum. Nothing when
  /// there is no field or it has no formatter.
  void set_format_minimum(float minimum, float maximum);

  /// The entry field's action: passes the end of editing on to the callback.
  void done_editing(ui::Object& sender);

  /// The translucent black rounded panel over the whole bounds.
  void drawRect(const gfx::Rect& dirtyRect) override;
  /// Appends to the context's path a rectangle whose corners are quarter ellipses of the
  /// oval size (radii ow/2, oh/2); with either size 0 the plain rectangle.
  void add_rounded_rect_to_path(gfx::Context& context, const gfx::Rect& rect, float oval_width,
                                float oval_height);

 private:
  std::shared_ptr<ui::TextField> _entry_field;
  ui::Action _callback_selector;
  std::weak_ptr<ui::Object> _callback_host;
};

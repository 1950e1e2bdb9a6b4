// Colour wells and the colour panel.
//
// A colour well shows a colour as a swatch in a bevelled frame. Clicking it opens the
// process's one colour panel and binds the panel to the well: from then on every pick in the
// panel (a click, and every step of a drag) gives the well the new colour and sends the
// well's action with the well as sender, until another well takes the panel.
#pragma once

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Object.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

class ColorPanel;

class ColorWell : public View {
 public:
  explicit ColorWell(const Rect& frame);
  ~ColorWell() override;

  const Color& color() const { return color_; }
  /// Shows the colour; sends no action.
  void setColor(const Color& color);

  /// The action sent, with the well as sender, each time the user picks a colour for it.
  void setTarget(Action action, const std::shared_ptr<Object>& target) {
    callback_.set(std::move(action), target);
  }

  /// Whether the shared panel is on screen and bound to this well.
  bool isActive() const;
  /// Binds the shared panel to this well, gives the panel the well's colour and shows it.
  /// Nothing for a well that is not held by a shared_ptr.
  void activate();
  /// Unbinds the panel when it is bound to this well; the panel stays on screen.
  void deactivate();

  /// The panel's pick: takes the panel's colour and sends the action.
  void takeColorFrom(const ColorPanel& panel);

  /// The rectangle the colour fills, inside the bevel (bounds coordinates).
  Rect swatchRect() const;

  void drawRect(const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void mouseUp(const Event& event) override;

 private:
  Color color_ = Color::whiteColor();
  Callback callback_;
  bool pressed_ = false;
};

/// The shared colour chooser: a saturation/brightness square for the current hue, a hue strip
/// beside it and a preview of the colour below.
class ColorPanel : public Window {
 public:
  /// The process's panel, made on first use (and kept for the life of the process).
  static ColorPanel& sharedColorPanel();
  /// Whether the shared panel has been made.
  static bool sharedColorPanelExists();

  /// Made by sharedColorPanel; not for other use.
  ColorPanel();
  ~ColorPanel() override;

  /// The colour shown, in device RGB with the alpha of the colour last given.
  Color color() const;
  /// Shows the colour (its hue is kept for greys, where it is undefined); tells no well.
  void setColor(const Color& color);
  double hue() const { return hue_; }
  double saturation() const { return saturation_; }
  double brightness() const { return brightness_; }

  /// The well the panel sends its picks to, null when none (or it is gone).
  std::shared_ptr<ColorWell> boundWell() const { return well_.lock(); }
  /// Binds the panel to the well and takes the well's colour.
  void bindWell(const std::shared_ptr<ColorWell>& well);
  /// Unbinds the well if it is the bound one.
  void unbindWell(const ColorWell& well);

  /// Where the chooser's parts are, in the panel's window coordinates.
  static Rect saturationBrightnessRect();
  static Rect hueRect();
  static Rect previewRect();

  /// A pick at a point of the saturation/brightness square or the hue strip (window
  /// coordinates, clamped into the part): changes the colour and tells the bound well.
  void pickSaturationBrightness(Point p);
  void pickHue(Point p);

 private:
  void colorPicked();

  double hue_ = 0.0;
  double saturation_ = 0.0;
  double brightness_ = 1.0;
  double alpha_ = 1.0;
  std::weak_ptr<ColorWell> well_;
};

}  // namespace ui

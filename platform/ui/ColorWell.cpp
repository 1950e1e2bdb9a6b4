/*
 * Implements a colour swatch button and the one shared chooser panel it opens. Clicking a well
 * binds it to the panel, which loads the well's colour and comes to the front. Presses and drags
 * in the chooser view go to the panel's pick methods; these change hue, saturation or brightness
 * and hand the resulting colour to the bound well, which then invokes its action. The panel stores
 * hue, saturation, brightness and alpha and computes RGB when asked. It refers to the well weakly,
 * so picks after the well is gone change only the panel.
 */
#include "platform/ui/ColorWell.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Shading.h"
#include "platform/ui/Backend.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InterfaceFile.h"

namespace ui {
namespace {

constexpr double kPanelWidth = 240.0;
constexpr double kPanelHeight = 200.0;
constexpr double kMargin = 10.0;
constexpr double kHueWidth = 30.0;
constexpr double kPreviewHeight = 24.0;

double clampUnit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

struct RGB {
  double r, g, b;
};

// Splits the hue circle into six sectors, in each of which one channel is at v, one at the minimum
// p, and one moves between them (q falling, t rising). Hue 0.25 with s = v = 1 gives h6 = 1.5,
// sector 1, f = 0.5, so {q, v, p} = {0.5, 1, 0}. Only the hue is clamped; s and v must already lie
// in [0, 1].
RGB rgbFromHSB(double h, double s, double v) {
  double h6 = clampUnit(h) * 6.0;
  // Left at 6, the hue would fall into the default case with f = 0 and come out magenta.
  if (h6 >= 6.0) h6 = 0.0;  // hue 1 is red again
  const double sector = std::floor(h6);
  const double f = h6 - sector;
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  switch (static_cast<int>(sector)) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

// ---- shadings of the chooser ----

struct BlendInfo {
  RGB from;
  RGB to;
  double fromAlpha;
  double toAlpha;
};

// Interpolates linearly from one end colour to the other, alpha included; the four outputs are
// red, green, blue and alpha.
void evaluateBlend(void* info, const double* in, double* out) {
  const auto* b = static_cast<const BlendInfo*>(info);
  const double t = clampUnit(in[0]);
  out[0] = b->from.r + (b->to.r - b->from.r) * t;
  out[1] = b->from.g + (b->to.g - b->from.g) * t;
  out[2] = b->from.b + (b->to.b - b->from.b) * t;
  out[3] = b->fromAlpha + (b->toAlpha - b->fromAlpha) * t;
}

// Pairs with the new BlendInfo in drawSaturationBrightness.
void releaseBlend(void* info) { delete static_cast<BlendInfo*>(info); }

// Ignores its info pointer, which is why drawHue can pass null and no release callback.
void evaluateHue(void*, const double* in, double* out) {
  const RGB c = rgbFromHSB(in[0], 1.0, 1.0);
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
  out[3] = 1.0;
}

/// Paints an axial shading from start to end over the rectangle; false when the shading
/// cannot be made (the caller paints something plainer).
bool shadeRect(gfx::Context& ctx, const Rect& r, Point start, Point end, void* info,
               const gfx::FunctionCallbacks& callbacks) {
  std::shared_ptr<gfx::Function> function = gfx::Function::create(info, callbacks);
  if (!function) {
    // No function exists to own the info here, so it is released on the spot or it would leak.
    // Once a function is made, releasing the info is that function's task, and the later failure
    // return leaves it alone.
    if (callbacks.releaseInfo != nullptr) callbacks.releaseInfo(info);
    return false;
  }
  const std::shared_ptr<gfx::Shading> shading = gfx::Shading::createAxial(
      gfx::ColorSpace::createDeviceRGB(), start, end, std::move(function), false, false);
  if (!shading) return false;
  ctx.saveGState();
  // The clip lasts until restoreGState, so the frame and markers drawn afterwards are not cut by
  // it.
  ctx.clipToRect(r);
  ctx.drawShading(*shading);
  ctx.restoreGState();
  return true;
}

void frameRect(gfx::Context& ctx, const Rect& r, double grey) {
  ctx.setRGBStrokeColor(grey, grey, grey, 1.0);
  ctx.setLineWidth(1.0);
  // The line is centred half a point outside, so it surrounds the rectangle without covering its
  // edge: a left side at x = 10 gets a line from 9 to 10.
  ctx.strokeRect(r.insetBy(-0.5, -0.5));
}

/// The chooser filling the panel: routes presses and drags to the part they began in.
class ColorChooserView : public View {
 public:
  ColorChooserView(const Rect& frame, ColorPanel* panel) : View(frame), panel_(panel) {}

  // Called by the panel's destructor. The view is shared and may outlive the panel; with a null
  // pointer it neither draws nor picks.
  void detach() { panel_ = nullptr; }

  void drawRect(const Rect&) override {
    gfx::Context* ctx = GraphicsContext::currentContext();
    if (ctx == nullptr || panel_ == nullptr) return;
    drawSaturationBrightness(*ctx);
    drawHue(*ctx);
    const Rect preview = ColorPanel::previewRect();
    ctx->setFillColor(panel_->color().gfxColor());
    ctx->fillRect(preview);
    frameRect(*ctx, preview, 0.35);
  }

  void mouseDown(const Event& event) override {
    // Window coordinates are compared with the panel's rectangles without conversion. That works
    // because this view fills the window from its origin, so it must stay there.
    const Point p = event.locationInWindow();
    // A little slack round each part, so that a press on its edge line counts.
    if (ColorPanel::saturationBrightnessRect().insetBy(-2.0, -2.0).contains(p)) {
      part_ = Part::saturationBrightness;
    } else if (ColorPanel::hueRect().insetBy(-2.0, -2.0).contains(p)) {
      part_ = Part::hue;
    } else {
      part_ = Part::none;
      return;
    }
    pick(p);
  }

  // The part chosen at the press stays in force, so a drag that leaves the hue strip still changes
  // only the hue, held at the strip's ends.
  void mouseDragged(const Event& event) override { pick(event.locationInWindow()); }

  void mouseUp(const Event& event) override {
    // The release usually lies where the last drag was; only a new place is a new pick.
    if (!(event.locationInWindow() == last_)) pick(event.locationInWindow());
    // Cleared after the last pick, which would otherwise be ignored.
    part_ = Part::none;
  }

 private:
  enum class Part { none, saturationBrightness, hue };

  void pick(Point p) {
    if (panel_ == nullptr || part_ == Part::none) return;
    last_ = p;
    if (part_ == Part::saturationBrightness) {
      panel_->pickSaturationBrightness(p);
    } else {
      panel_->pickHue(p);
    }
  }

  void drawSaturationBrightness(gfx::Context& ctx) {
    const Rect r = ColorPanel::saturationBrightnessRect();
    const RGB pure = rgbFromHSB(panel_->hue(), 1.0, 1.0);
    // White to the pure hue across, then black fading out upwards: each point shows the
    // colour of its saturation (x) and brightness (y).
    const gfx::FunctionCallbacks blend{0, evaluateBlend, releaseBlend};
    // The order of the layers matters: the black one has to lie over the white-to-hue one. For red
    // at s = b = 0.5 the first gives (1, 0.5, 0.5), and black at alpha 0.5 turns it into (0.5,
    // 0.25, 0.25), the same as rgbFromHSB. If the first shading fails, the second and its
    // BlendInfo are not created.
    const bool shaded = shadeRect(ctx, r, {r.minX(), r.midY()}, {r.maxX(), r.midY()},
                                  new BlendInfo{{1.0, 1.0, 1.0}, pure, 1.0, 1.0}, blend) &&
                        shadeRect(ctx, r, {r.midX(), r.minY()}, {r.midX(), r.maxY()},
                                  new BlendInfo{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 0.0}, blend);
    if (!shaded) {
      // Opaque, so that it also hides a first layer already painted when only the second failed.
      ctx.setFillColor(panel_->color().gfxColor().withAlpha(1.0));
      ctx.fillRect(r);
    }
    frameRect(ctx, r, 0.35);

    // The inverse of pickSaturationBrightness, so the marker sits where the pick was made:
    // saturation 0.5 gives x = 10 + 0.5 * 180 = 100.
    const Point at{r.minX() + panel_->saturation() * r.width(),
                   r.minY() + panel_->brightness() * r.height()};
    ctx.setLineWidth(1.0);
    // A black ring with a white one just inside it stays visible over both light and dark colours.
    ctx.setRGBStrokeColor(0.0, 0.0, 0.0, 1.0);
    ctx.addEllipseInRect({at.x - 5.0, at.y - 5.0, 10.0, 10.0});
    ctx.strokePath();
    ctx.setRGBStrokeColor(1.0, 1.0, 1.0, 1.0);
    ctx.addEllipseInRect({at.x - 4.0, at.y - 4.0, 8.0, 8.0});
    ctx.strokePath();
  }

  void drawHue(gfx::Context& ctx) {
    const Rect r = ColorPanel::hueRect();
    const gfx::FunctionCallbacks hue{0, evaluateHue, nullptr};
    if (!shadeRect(ctx, r, {r.midX(), r.minY()}, {r.midX(), r.maxY()}, nullptr, hue)) {
      const RGB pure = rgbFromHSB(panel_->hue(), 1.0, 1.0);
      ctx.setRGBFillColor(pure.r, pure.g, pure.b, 1.0);
      ctx.fillRect(r);
    }
    frameRect(ctx, r, 0.35);

    // Hue 0 is at the bottom and 1 at the top, matching pickHue; both ends show red.
    const double y = r.minY() + panel_->hue() * r.height();
    ctx.setRGBStrokeColor(0.0, 0.0, 0.0, 1.0);
    ctx.strokeRect({r.minX() - 2.5, y - 2.5, r.width() + 5.0, 5.0});
    ctx.setRGBStrokeColor(1.0, 1.0, 1.0, 1.0);
    ctx.strokeRect({r.minX() - 1.5, y - 1.5, r.width() + 3.0, 3.0});
  }

  // Not owned: the panel holds this view, and an owning pointer back would form a cycle.
  ColorPanel* panel_;
  Part part_ = Part::none;
  Point last_;
};

// Returns the slot by reference so that one function serves both to create the panel and to test
// for it without creating it.
std::shared_ptr<ColorPanel>*& sharedPanelSlot() {
  // Never destroyed: windows must not outlive the backend during exit.
  static std::shared_ptr<ColorPanel>* slot = nullptr;
  return slot;
}

const ClassRegistration color_well_class{{
    "ColorWell",
    "View",
    [](const gfx::Rect& r) { return std::make_shared<ColorWell>(r); },
    {},
    {{"action",
      [](Object& o, Action a, const std::shared_ptr<Object>& t) {
        auto* well = dynamic_cast<ColorWell*>(&o);
        if (well == nullptr) return false;
        well->setTarget(std::move(a), t);
        return true;
      }}},
    {},
    {},
}};

}  // namespace

// ---- ColorWell ----

ColorWell::ColorWell(const Rect& frame) : View(frame) {}

ColorWell::~ColorWell() = default;

// Does not invoke the action; only a colour taken from the panel does, so code may set a colour
// without causing a callback.
void ColorWell::setColor(const Color& color) {
  color_ = color;
  setNeedsDisplay(true);
}

bool ColorWell::isActive() const {
  // Asked on every draw, so it must not create the panel merely to learn that none is open.
  if (!ColorPanel::sharedColorPanelExists()) return false;
  const ColorPanel& panel = ColorPanel::sharedColorPanel();
  return panel.isVisible() && panel.boundWell().get() == this;
}

void ColorWell::activate() {
  // The panel needs a weak reference to the well, so a well not owned by a shared pointer cannot
  // be activated and the call does nothing.
  auto self = std::dynamic_pointer_cast<ColorWell>(weak_from_this().lock());
  if (!self) return;
  ColorPanel& panel = ColorPanel::sharedColorPanel();
  // Read before the panel is ordered front. A panel already on screen keeps its place when another
  // well takes it over.
  const bool wasVisible = panel.isVisible();
  panel.bindWell(self);
  if (!wasVisible) {
    // Open beside the window of the well, kept on the screen.
    const Rect screen = backend().mainScreenFrame();
    const Rect size = panel.frame();
    Point origin{screen.midX() - size.width() * 0.5, screen.midY() - size.height() * 0.5};
    if (const Window* w = window()) {
      // To the right of the well's window, with the top edges level.
      origin = {w->frame().maxX() + 8.0, w->frame().maxY() - size.height()};
    }
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. On a screen from 0 to 1920, a 240-wide panel proposed at 1808 moves to 1680; on a
    // screen narrower than the panel it is held at the left edge.
    origin.x =
        std::clamp(origin.x, screen.minX(), std::max(screen.minX(), screen.maxX() - size.width()));
    origin.y =
        std::clamp(origin.y, screen.minY(), std::max(screen.minY(), screen.maxY() - size.height()));
    panel.setFrameOrigin(origin);
  }
  panel.orderFront();
  setNeedsDisplay(true);
}

void ColorWell::deactivate() {
  if (!ColorPanel::sharedColorPanelExists()) return;
  // Only ends the binding; the panel stays open if it was.
  ColorPanel::sharedColorPanel().unbindWell(*this);
}

void ColorWell::takeColorFrom(const ColorPanel& panel) {
  // Stored before the callback, so the action reads the new colour from the well.
  setColor(panel.color());
  callback_.invoke(*this);
}

Rect ColorWell::swatchRect() const {
  const Rect b = bounds();
  // Limited to half of each side so that a tiny well gives an empty swatch, not an inverted one: 6
  // by 20 gets an inset of 3 and a width of 0.
  const double inset = std::min({4.0, b.width() * 0.5, b.height() * 0.5});
  return b.insetBy(inset, inset);
}

void ColorWell::drawRect(const Rect&) {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (ctx == nullptr) return;
  const Rect b = bounds();
  const bool active = isActive();

  // A raised face with light top and left edges and dark bottom and right ones; pressed or
  // active, the light falls the other way.
  const bool sunken = pressed_ || active;
  const double light = 0.97;
  const double dark = 0.45;
  const double face = active ? 0.62 : 0.80;
  ctx->setRGBFillColor(face, face, face, 1.0);
  ctx->fillRect(b);
  const double top = sunken ? dark : light;
  const double bottom = sunken ? light : dark;
  ctx->setRGBFillColor(top, top, top, 1.0);
  ctx->fillRect({b.minX(), b.maxY() - 1.0, b.width(), 1.0});
  ctx->fillRect({b.minX(), b.minY(), 1.0, b.height()});
  // Painted after the top and left edges, so this shade takes the two corners where they meet.
  ctx->setRGBFillColor(bottom, bottom, bottom, 1.0);
  ctx->fillRect({b.minX(), b.minY(), b.width(), 1.0});
  ctx->fillRect({b.maxX() - 1.0, b.minY(), 1.0, b.height()});

  const Rect swatch = swatchRect();
  if (swatch.isEmpty()) return;
  // The swatch sits in a sunken groove one point outside it.
  const Rect groove = swatch.insetBy(-1.0, -1.0);
  ctx->setRGBFillColor(dark, dark, dark, 1.0);
  ctx->fillRect({groove.minX(), groove.maxY() - 1.0, groove.width(), 1.0});
  ctx->fillRect({groove.minX(), groove.minY(), 1.0, groove.height()});
  ctx->setRGBFillColor(light, light, light, 1.0);
  ctx->fillRect({groove.minX(), groove.minY(), groove.width(), 1.0});
  ctx->fillRect({groove.maxX() - 1.0, groove.minY(), 1.0, groove.height()});

  if (color_.alphaComponent() < 1.0) {
    // Translucent colours over white and black halves, so that the alpha shows.
    ctx->setRGBFillColor(1.0, 1.0, 1.0, 1.0);
    ctx->fillRect(swatch);
    ctx->setRGBFillColor(0.0, 0.0, 0.0, 1.0);
    // The triangle below the diagonal, from the top right to the bottom left corner, turns black;
    // the rest stays white.
    ctx->beginPath();
    ctx->moveToPoint(swatch.maxX(), swatch.maxY());
    ctx->addLineToPoint(swatch.maxX(), swatch.minY());
    ctx->addLineToPoint(swatch.minX(), swatch.minY());
    ctx->closePath();
    ctx->fillPath();
  }
  ctx->setFillColor(color_.gfxColor());
  ctx->fillRect(swatch);
}

void ColorWell::mouseDown(const Event&) {
  pressed_ = true;
  setNeedsDisplay(true);
}

void ColorWell::mouseUp(const Event& event) {
  pressed_ = false;
  setNeedsDisplay(true);
  // The event is in window coordinates and the bounds are the well's own, hence the conversion.
  // Releasing outside the well cancels the click.
  if (bounds().contains(convertPointFromView(event.locationInWindow(), nullptr))) activate();
}

// ---- ColorPanel ----

ColorPanel& ColorPanel::sharedColorPanel() {
  std::shared_ptr<ColorPanel>*& slot = sharedPanelSlot();
  if (slot == nullptr) slot = new std::shared_ptr<ColorPanel>(std::make_shared<ColorPanel>());
  return **slot;
}

bool ColorPanel::sharedColorPanelExists() { return sharedPanelSlot() != nullptr; }

ColorPanel::ColorPanel()
    : Window(Rect(0.0, 0.0, kPanelWidth, kPanelHeight), titledWindowMask | closableWindowMask,
             BackingStoreType::buffered, false) {
  setTitle("Colors");
  // Above the status-level windows that hold wells (the preferences window floats there).
  setLevel(WindowLevel::status);
  // The chooser only stores the pointer while it is constructed, so passing a panel still under
  // construction causes no early calls through it.
  setContentView(
      std::make_shared<ColorChooserView>(Rect(0.0, 0.0, kPanelWidth, kPanelHeight), this));
}

ColorPanel::~ColorPanel() {
  if (auto* chooser = dynamic_cast<ColorChooserView*>(contentView().get())) chooser->detach();
}

// With the constants above this is x 10, y 44, 180 wide and 146 high: the preview and two margins
// lie below, and the hue strip with its margins takes 60 of the width.
Rect ColorPanel::saturationBrightnessRect() {
  const double bottom = kMargin + kPreviewHeight + kMargin;
  return {kMargin, bottom, kPanelWidth - 3.0 * kMargin - kHueWidth,
          kPanelHeight - bottom - kMargin};
}

Rect ColorPanel::hueRect() {
  const Rect sb = saturationBrightnessRect();
  // Starts at x = 200 and ends at 230, one margin from the panel's right edge.
  return {sb.maxX() + kMargin, sb.minY(), kHueWidth, sb.height()};
}

Rect ColorPanel::previewRect() {
  return {kMargin, kMargin, kPanelWidth - 2.0 * kMargin, kPreviewHeight};
}

Color ColorPanel::color() const {
  const RGB c = rgbFromHSB(hue_, saturation_, brightness_);
  return Color::colorWithDeviceRed(c.r, c.g, c.b, alpha_);
}

// The inverse of rgbFromHSB. For (0.2, 0.4, 0.8) the maximum is 0.8 and the range 0.6, so
// brightness is 0.8, saturation 0.75 and h = (0.2 - 0.4) / 0.6 + 4 = 3.67, a hue of about 0.61.
// Loading a colour tells no well about it.
void ColorPanel::setColor(const Color& color) {
  const std::array<double, 3> c = color.gfxColor().rgb();
  const double maximum = std::max({c[0], c[1], c[2]});
  const double minimum = std::min({c[0], c[1], c[2]});
  const double range = maximum - minimum;
  brightness_ = maximum;
  // Black has no saturation; the test avoids dividing by zero.
  saturation_ = maximum > 0.0 ? range / maximum : 0.0;
  // Greys have no hue of their own, so the previous one is kept and the hue marker does not jump
  // to red.
  if (range > 0.0) {
    double h = 0.0;
    if (maximum == c[0]) {
      h = (c[1] - c[2]) / range;
      // Reds that lean towards blue come out negative: (1, 0, 0.5) gives -0.5, which becomes 5.5,
      // a hue of about 0.92.
      if (h < 0.0) h += 6.0;
    } else if (maximum == c[1]) {
      h = (c[2] - c[0]) / range + 2.0;
    } else {
      h = (c[0] - c[1]) / range + 4.0;
    }
    hue_ = clampUnit(h / 6.0);
  }
  alpha_ = clampUnit(color.alphaComponent());
  if (contentView()) contentView()->setNeedsDisplay(true);
}

void ColorPanel::bindWell(const std::shared_ptr<ColorWell>& well) {
  if (!well) return;
  const std::shared_ptr<ColorWell> previous = well_.lock();
  well_ = well;
  // The former well has to lose its active look; comparing first skips this when the same well is
  // bound again.
  if (previous && previous != well) previous->setNeedsDisplay(true);
  setColor(well->color());
}

void ColorPanel::unbindWell(const ColorWell& well) {
  const std::shared_ptr<ColorWell> bound = well_.lock();
  // Another well may have taken the panel since, and its binding must survive. With no well bound,
  // the null pointer differs too.
  if (bound.get() != &well) return;
  well_.reset();
  bound->setNeedsDisplay(true);
}

void ColorPanel::pickSaturationBrightness(Point p) {
  const Rect r = saturationBrightnessRect();
  // Clamping lets a drag run past the rectangle: x = 100 gives 0.5, and anything beyond 190 stays
  // at 1.
  saturation_ = clampUnit((p.x - r.minX()) / r.width());
  brightness_ = clampUnit((p.y - r.minY()) / r.height());
  colorPicked();
}

void ColorPanel::pickHue(Point p) {
  const Rect r = hueRect();
  hue_ = clampUnit((p.y - r.minY()) / r.height());
  colorPicked();
}

// Both pick methods end here. setColor does not, so binding a well loads its colour without firing
// its action.
void ColorPanel::colorPicked() {
  if (contentView()) contentView()->setNeedsDisplay(true);
  // Held for the call: the action may close the window that owns the well.
  if (const std::shared_ptr<ColorWell> well = well_.lock()) well->takeColorFrom(*this);
}

}  // namespace ui

#include "platform/ui/x11/X11WindowPeer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/graphics/Context.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Window.h"

namespace ui::x11 {

namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask;

// Pixels at least this opaque belong to a shaped window; the fainter rim of an antialiased
// edge would only show as a dark fringe without a compositor to blend it.
constexpr unsigned kShapeAlphaThreshold = 32;

Peer* ourPeer(const State* state, const ui::Window* window) {
  if (!window) return nullptr;
  auto* peer = dynamic_cast<Peer*>(window->peer());
  return peer && peer->hasState(state) ? peer : nullptr;
}

// WM_NAME is Latin-1 by the old conventions; characters outside it become '?'.
std::string latin1FromUtf8(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned long cp = 0;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1Ful) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Ful);
      len = 2;
    } else {
      cp = '?';
      len = (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    }
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += len;
  }
  return out;
}

// Some requests on an embedded window can fail through no fault of ours (its host may have
// destroyed the parent already); those are made under an error trap.
// Returns whether the request went through (always true untrapped: errors end elsewhere).
template <class F>
bool guarded(Display* display, bool trap, F request) {
  if (!trap) {
    request();
    return true;
  }
  ErrorTrap errors(display);
  request();
  return !errors.failed();
}

}  // namespace

Peer::Peer(State& state, ui::Window& window) : state_(&state), window_(window) {
  state.peers.push_back(this);
}

Peer::~Peer() {
  if (!state_) return;
  destroyXWindow();
  auto& peers = state_->peers;
  peers.erase(std::remove(peers.begin(), peers.end(), this), peers.end());
}

void Peer::detach() {
  if (!state_) return;
  destroyXWindow();
  state_ = nullptr;
}

XWindow Peer::ensureCreated() {
  if (!state_) return 0;
  if (xwindow_) return xwindow_;
  if (parentGone_) return 0;
  return create(parent_ ? parent_ : state_->root);
}

XWindow Peer::create(XWindow parent) {
  State& s = *state_;
  Display* dpy = s.display;
  embedded_ = parent != s.root;
  const bool titled = (window_.styleMask() & titledWindowMask) != 0;
  overrideRedirect_ = !embedded_ && !titled;

  const PixelGeometry screen = s.toPixels(window_.frame());
  geometry_ = embedded_ ? PixelGeometry{0, 0, screen.width, screen.height} : screen;

  visual_ = XDefaultVisual(dpy, s.screen);
  int depth = XDefaultDepth(dpy, s.screen);
  colormap_ = XDefaultColormap(dpy, s.screen);
  argb_ = false;
  // A window that is not opaque gets an alpha channel when a compositor can blend it;
  // without one, its shape follows its opaque pixels instead (see updateShape).
  if (!embedded_ && !window_.isOpaque() && s.compositorRunning()) {
    XVisualInfo info{};
    if (XMatchVisualInfo(dpy, s.screen, 32, TrueColor, &info)) {
      visual_ = info.visual;
      depth = 32;
      colormap_ = XCreateColormap(dpy, s.root, visual_, AllocNone);
      argb_ = true;
    }
  }

  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;  // we paint every pixel; no flash of a background
  attributes.border_pixel = 0;          // required when the depth differs from the parent's
  attributes.colormap = colormap_;
  attributes.event_mask = kEventMask;
  attributes.override_redirect = overrideRedirect_ ? True : False;
  attributes.save_under = overrideRedirect_ ? True : False;
  const unsigned long mask =
      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWOverrideRedirect | CWSaveUnder;
  XWindow created = 0;
  const bool made = guarded(dpy, embedded_, [&] {
    created = XCreateWindow(
        dpy, parent, geometry_.x, geometry_.y, static_cast<unsigned>(geometry_.width),
        static_cast<unsigned>(geometry_.height), 0, depth, InputOutput, visual_, mask, &attributes);
  });
  if (!made) {
    // The parent is not there (any more): the host gave a stale window.
    zelkor::systemLog("Zelkor UI: cannot create a window inside X window " +
                      std::to_string(parent));
    if (argb_) XFreeColormap(dpy, colormap_);
    argb_ = false;
    parentGone_ = true;
    return 0;
  }
  xwindow_ = created;
  s.byXWindow[xwindow_] = this;

  if (s.inputMethod) {
    inputContext_ = XCreateIC(s.inputMethod, XNInputStyle,
                              static_cast<XIMStyle>(XIMPreeditNothing | XIMStatusNothing),
                              XNClientWindow, xwindow_, XNFocusWindow, xwindow_, nullptr);
    if (inputContext_) {
      unsigned long filterEvents = 0;
      if (!XGetICValues(inputContext_, XNFilterEvents, &filterEvents, nullptr)) {
        XSelectInput(dpy, xwindow_, kEventMask | static_cast<long>(filterEvents));
      }
    }
  }

  if (!embedded_) {
    char resName[] = "zelkor";
    char resClass[] = "Zelkor";
    XClassHint classHint{resName, resClass};
    XSetClassHint(dpy, xwindow_, &classHint);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy, xwindow_, &hints);
    Atom protocols[] = {s.atoms.wmDeleteWindow};
    XSetWMProtocols(dpy, xwindow_, protocols, 1);
    applySizeHints();
    applyTitle();
    Atom type = overrideRedirect_        ? s.atoms.netWmWindowTypeUtility
                : window_.parentWindow() ? s.atoms.netWmWindowTypeDialog
                                         : s.atoms.netWmWindowTypeNormal;
    XChangeProperty(dpy, xwindow_, s.atoms.netWmWindowType, s.atoms.atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    applyLevel();
    applyTransientFor();
  }
  return xwindow_;
}

void Peer::destroyXWindow() {
  State& s = *state_;
  Display* dpy = s.display;
  if (inputContext_) {
    XDestroyIC(inputContext_);
    inputContext_ = nullptr;
  }
  if (xwindow_) {
    const XWindow w = xwindow_;
    xwindow_ = 0;
    s.byXWindow.erase(w);
    if (s.pointerWindow == w) s.pointerWindow = 0;
    if (s.lastPressWindow == w) s.lastPressWindow = 0;
    guarded(dpy, embedded_, [&] {
      if (surface_) cairo_surface_destroy(surface_);
      surface_ = nullptr;
      XDestroyWindow(dpy, w);
    });
  }
  if (surface_) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  if (argb_ && colormap_) XFreeColormap(dpy, colormap_);
  argb_ = false;
  colormap_ = 0;
  mapped_ = false;
  shaped_ = false;
  shapeBits_.clear();
  image_.reset();
  dirty_ = true;
}

void Peer::serverDestroyed() {
  if (!state_ || !xwindow_) return;
  // The window is gone from the server (an embedded window goes with its host's parent):
  // free our side only.
  state_->byXWindow.erase(xwindow_);
  if (state_->pointerWindow == xwindow_) state_->pointerWindow = 0;
  if (state_->lastPressWindow == xwindow_) state_->lastPressWindow = 0;
  xwindow_ = 0;
  if (inputContext_) {
    XDestroyIC(inputContext_);
    inputContext_ = nullptr;
  }
  if (surface_) {
    ErrorTrap errors(state_->display);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    errors.failed();
  }
  if (argb_ && colormap_) XFreeColormap(state_->display, colormap_);
  argb_ = false;
  mapped_ = false;
  if (embedded_) parentGone_ = true;
}

void Peer::embedIn(XWindow parent) {
  if (!state_) return;
  if (xwindow_ && embedded_ && parent_ == parent) return;
  if (xwindow_) destroyXWindow();
  parent_ = parent;
  parentGone_ = false;
  if (!create(parent)) return;
  // Where the window landed on the screen becomes its frame origin.
  int rootX = 0, rootY = 0;
  XWindow child = 0;
  ErrorTrap errors(state_->display);
  const Bool ok =
      XTranslateCoordinates(state_->display, xwindow_, state_->root, 0, 0, &rootX, &rootY, &child);
  if (!errors.failed() && ok) noteRootOffset(rootX, rootY);
  if (window_.isVisible()) visibilityChanged();
}

// ---- told by the window ----

void Peer::frameChanged() {
  if (!state_ || followingServer_) return;
  if (!xwindow_) return;  // the geometry is read when the window is made
  applyGeometry();
}

void Peer::applyGeometry() {
  State& s = *state_;
  const PixelGeometry screen = s.toPixels(window_.frame());
  PixelGeometry wanted = screen;
  if (embedded_) wanted = PixelGeometry{geometry_.x, geometry_.y, screen.width, screen.height};
  if (wanted == geometry_) return;
  const bool resized = wanted.width != geometry_.width || wanted.height != geometry_.height;
  geometry_ = wanted;
  if (!embedded_ && !overrideRedirect_) applySizeHints();
  geometryRequestSerial_ = XNextRequest(s.display);
  guarded(s.display, embedded_, [&] {
    if (embedded_) {
      XResizeWindow(s.display, xwindow_, static_cast<unsigned>(wanted.width),
                    static_cast<unsigned>(wanted.height));
    } else {
      XMoveResizeWindow(s.display, xwindow_, wanted.x, wanted.y,
                        static_cast<unsigned>(wanted.width), static_cast<unsigned>(wanted.height));
    }
  });
  if (resized) {
    dirty_ = true;
    if (surface_) cairo_xlib_surface_set_size(surface_, wanted.width, wanted.height);
    if (embedded_) {
      // The top edge stays where the host put it; the bottom-left origin moves.
      noteRootOffset(rootX_, rootY_, true);
    }
  }
}

void Peer::visibilityChanged() {
  if (!state_) return;
  Display* dpy = state_->display;
  if (window_.isVisible()) {
    if (!ensureCreated()) return;
    if (!embedded_) {
      applyTransientFor();
      applyLevel();
    }
    guarded(dpy, embedded_, [&] { XMapWindow(dpy, xwindow_); });
    restack();
    dirty_ = true;
  } else if (xwindow_) {
    guarded(dpy, embedded_, [&] {
      if (!embedded_ && !overrideRedirect_) {
        XWithdrawWindow(dpy, xwindow_, state_->screen);
      } else {
        XUnmapWindow(dpy, xwindow_);
      }
    });
    mapped_ = false;
    wantsFocus_ = false;
  }
}

void Peer::keyStatusChanged() {
  if (!state_) return;
  if (!window_.isKeyWindow()) {
    wantsFocus_ = false;
    return;
  }
  // The server moved the keyboard here already.
  if (xwindow_ && state_->focusFromServer == xwindow_) return;
  state_->noteFocusIntent();
  wantsFocus_ = true;
  takeFocusIfWanted();
}

void Peer::takeFocusIfWanted() {
  if (!wantsFocus_ || !mapped_ || !xwindow_) return;
  wantsFocus_ = false;
  state_->setInputFocus(xwindow_);
}

void Peer::levelChanged() {
  if (!state_ || !xwindow_) return;
  applyLevel();
}

void Peer::applyLevel() {
  if (embedded_) return;
  const bool above = window_.level() != WindowLevel::normal;
  if (overrideRedirect_) {
    if (above && mapped_) XRaiseWindow(state_->display, xwindow_);
    return;
  }
  setNetWmStateAbove(above);
}

void Peer::setNetWmStateAbove(bool above) {
  State& s = *state_;
  if (!mapped_) {
    // Read by the window manager when the window is mapped.
    if (above) {
      Atom state = s.atoms.netWmStateAbove;
      XChangeProperty(s.display, xwindow_, s.atoms.netWmState, s.atoms.atom, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
    } else {
      XDeleteProperty(s.display, xwindow_, s.atoms.netWmState);
    }
    return;
  }
  // A mapped window asks the window manager (EWMH _NET_WM_STATE client message).
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwindow_;
  event.xclient.message_type = s.atoms.netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  event.xclient.data.l[1] = static_cast<long>(s.atoms.netWmStateAbove);
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // a normal application asks
  XSendEvent(s.display, s.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void Peer::parentChanged() {
  if (!state_ || !xwindow_ || embedded_) return;
  applyTransientFor();
  restack();
}

void Peer::applyTransientFor() {
  State& s = *state_;
  Peer* parent = ourPeer(state_, window_.parentWindow());
  const XWindow parentX = parent ? parent->ensureCreated() : 0;
  if (parentX) {
    XSetTransientForHint(s.display, xwindow_, parentX);
  } else {
    XDeleteProperty(s.display, xwindow_, s.atoms.wmTransientFor);
  }
}

void Peer::restack() {
  if (!mapped_ && !window_.isVisible()) return;
  if (embedded_) return;
  Peer* parent = ourPeer(state_, window_.parentWindow());
  const WindowOrderingMode place = window_.orderingInParent();
  if (parent && parent->xwindow_ && place == WindowOrderingMode::below) {
    // Only siblings can be stacked against each other; under a window manager that
    // reparents the parent they are not, and the request fails harmlessly.
    XWindowChanges changes{};
    changes.sibling = parent->xwindow_;
    changes.stack_mode = Below;
    guarded(state_->display, true, [&] {
      XConfigureWindow(state_->display, xwindow_, CWSibling | CWStackMode, &changes);
    });
    return;
  }
  if (parent || overrideRedirect_ || window_.level() != WindowLevel::normal) {
    XRaiseWindow(state_->display, xwindow_);
  }
}

void Peer::titleChanged() {
  if (!state_ || !xwindow_ || embedded_) return;
  applyTitle();
}

void Peer::applyTitle() {
  State& s = *state_;
  const std::string& title = window_.title();
  const std::string latin1 = latin1FromUtf8(title);
  XChangeProperty(s.display, xwindow_, s.atoms.wmName, s.atoms.string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin1.data()),
                  static_cast<int>(latin1.size()));
  XChangeProperty(s.display, xwindow_, s.atoms.netWmName, s.atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
}

void Peer::applySizeHints() {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PPosition | PSize;
  hints->x = geometry_.x;
  hints->y = geometry_.y;
  hints->width = geometry_.width;
  hints->height = geometry_.height;
  if ((window_.styleMask() & resizableWindowMask) == 0) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = geometry_.width;
    hints->min_height = hints->max_height = geometry_.height;
  }
  XSetWMNormalHints(state_->display, xwindow_, hints);
  XFree(hints);
}

void Peer::needsDisplay() { partialPending_ = true; }

// ---- told by the event loop ----

void Peer::serverMapped(bool mapped) {
  mapped_ = mapped;
  if (!mapped) return;
  dirty_ = true;
  takeFocusIfWanted();
}

void Peer::serverGeometry(const XConfigureEvent& event) {
  if (!state_ || !xwindow_) return;
  // Reports of the server made before our last move or resize are out of date: taken
  // as they come, they would pull a window being dragged back along its path.
  if (static_cast<long>(event.serial - geometryRequestSerial_) < 0) return;
  State& s = *state_;
  int rootX = event.x, rootY = event.y;
  if (embedded_ || !event.send_event) {
    // A real ConfigureNotify is relative to the parent (a window manager's frame, the
    // host's window); only the synthetic ones of a window manager are in root coordinates.
    XWindow child = 0;
    ErrorTrap errors(s.display);
    const Bool ok =
        XTranslateCoordinates(s.display, xwindow_, s.root, 0, 0, &rootX, &rootY, &child);
    if (errors.failed() || !ok) return;
  }
  if (embedded_) {
    geometry_.x = event.x;
    geometry_.y = event.y;
  }
  const bool resized = event.width != geometry_.width || event.height != geometry_.height;
  geometry_.width = event.width;
  geometry_.height = event.height;
  if (!embedded_) {
    geometry_.x = rootX;
    geometry_.y = rootY;
  }
  if (resized) {
    dirty_ = true;
    if (surface_) cairo_xlib_surface_set_size(surface_, event.width, event.height);
  }
  rootX_ = rootX;
  rootY_ = rootY;
  followFrame(PixelGeometry{rootX, rootY, event.width, event.height});
}

void Peer::noteRootOffset(int rootX, int rootY, bool force) {
  // Only an embedded window: the place of one of ours is what we asked for, and pointer
  // events still on their way would tell an older one.
  if (!state_ || !embedded_) return;
  if (!force && rootX == rootX_ && rootY == rootY_) return;
  rootX_ = rootX;
  rootY_ = rootY;
  followFrame(PixelGeometry{rootX, rootY, geometry_.width, geometry_.height});
}

void Peer::followFrame(const PixelGeometry& actual) {
  const Rect frame = window_.frame();
  const PixelGeometry asked = state_->toPixels(frame);
  if (asked == actual) return;
  // Keep the frame's own numbers where the pixels agree, so that rounding never drifts.
  Rect next = state_->toPoints(actual);
  if (asked.width == actual.width) next.size.width = frame.width();
  if (asked.height == actual.height) next.size.height = frame.height();
  if (asked.x == actual.x) next.origin.x = frame.x();
  if (asked.y + asked.height == actual.y + actual.height && asked.height == actual.height) {
    next.origin.y = frame.y();
  }
  const auto keep = window_.weak_from_this().lock();
  followingServer_ = true;
  window_.setFrame(next);
  followingServer_ = false;
}

bool Peer::redrawIfNeeded() {
  if (!state_ || !xwindow_ || !mapped_) return false;
  bool drew = false;
  if (dirty_ || !image_) {
    const gfx::Size size = window_.frame().size;
    if (!(size.width > 0.0) || !(size.height > 0.0)) {
      dirty_ = false;
      return false;
    }
    const double scale = state_->scale;
    if (!image_ || image_->size() != size || image_->scale() != scale) {
      try {
        image_ = std::make_unique<gfx::Image>(size.width, size.height, scale);
      } catch (const std::exception& e) {
        zelkor::systemLog(std::string("Zelkor UI: cannot draw a window: ") + e.what());
        image_.reset();
        dirty_ = false;
        return false;
      }
    } else {
      image_->clear(gfx::Pixel{});
    }
    // Cleared first: a view that asks for display while drawing gets the next pass.
    dirty_ = false;
    partialPending_ = false;
    window_.takeDirtyRegion();
    {
      gfx::Context context(*image_);
      if (window_.isOpaque()) {
        context.setFillColor(window_.backgroundColor().gfxColor());
        context.fillRect(Rect(Point{}, size));
      }
      window_.display(context);
    }
    if (!argb_) updateShape();
    drew = true;
  } else if (partialPending_) {
    partialPending_ = false;
    const Window::DirtyRegion region = window_.takeDirtyRegion();
    if (region.all || !window_.isOpaque()) {
      // A translucent window's shape follows its pixels, so it is drawn whole.
      dirty_ = true;
      return redrawIfNeeded();
    }
    if (!region.rect.isEmpty()) {
      // The part is drawn with a margin into a scratch image and only the part itself is
      // copied over: a shadow or a layer near the edge of a clip would come out differently
      // than in a whole redraw, and the margin keeps every such edge out of the copied part.
      // Whole device pixels, so that the redrawn part meets the rest without a seam.
      constexpr double kMargin = 8.0;
      const gfx::Size size = window_.frame().size;
      const double scale = image_->scale();
      const Rect& r = region.rect;
      const double x0 = std::max(0.0, std::floor(r.minX() * scale) / scale);
      const double y0 = std::max(0.0, std::floor(r.minY() * scale) / scale);
      const double x1 = std::min(size.width, std::ceil(r.maxX() * scale) / scale);
      const double y1 = std::min(size.height, std::ceil(r.maxY() * scale) / scale);
      if (x1 > x0 && y1 > y0) {
        if (!scratch_ || scratch_->size() != size || scratch_->scale() != scale) {
          scratch_ = std::make_unique<gfx::Image>(size.width, size.height, scale);
        }
        {
          gfx::Context context(*scratch_);
          const Rect drawn(x0 - kMargin, y0 - kMargin, x1 - x0 + 2.0 * kMargin,
                           y1 - y0 + 2.0 * kMargin);
          context.clipToRect(drawn);
          context.setFillColor(window_.backgroundColor().gfxColor());
          context.fillRect(drawn);
          window_.display(context);
        }
        cairo_surface_t* target = image_->cairoSurface();
        cairo_surface_t* source = scratch_->cairoSurface();
        cairo_surface_flush(source);
        // In device pixels (y down), where a source surface is read one pixel for one.
        cairo_t* cr = cairo_create(target);
        double sx = 1.0, sy = 1.0;
        cairo_surface_get_device_scale(target, &sx, &sy);
        cairo_scale(cr, 1.0 / sx, 1.0 / sy);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, source, 0.0, 0.0);
        const double px0 = std::round(x0 * scale);
        const double px1 = std::round(x1 * scale);
        const double py0 = std::round((size.height - y1) * scale);
        const double py1 = std::round((size.height - y0) * scale);
        cairo_rectangle(cr, px0, py0, px1 - px0, py1 - py0);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(target);
        drew = true;
      }
    }
  }
  if (drew || exposed_) copyToWindow();
  exposed_ = false;
  return drew;
}

void Peer::copyToWindow() {
  if (!image_ || !xwindow_) return;
  State& s = *state_;
  guarded(s.display, embedded_, [&] {
    if (!surface_) {
      surface_ = cairo_xlib_surface_create(s.display, xwindow_, visual_, geometry_.width,
                                           geometry_.height);
    }
    cairo_surface_t* source = image_->cairoSurface();
    cairo_surface_flush(source);
    cairo_t* cr = cairo_create(surface_);
    double sx = 1.0, sy = 1.0;
    // Pixels go over one for one, whatever device scale the image carries.
    cairo_surface_get_device_scale(source, &sx, &sy);
    cairo_scale(cr, sx, sy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0.0, 0.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  });
}

void Peer::updateShape() {
  State& s = *state_;
  if (!s.hasShape || embedded_ || !image_) return;
  if (window_.isOpaque()) {
    if (shaped_) {
      XShapeCombineMask(s.display, xwindow_, ShapeBounding, 0, 0, None, ShapeSet);
      shaped_ = false;
      shapeBits_.clear();
    }
    return;
  }
  cairo_surface_t* surface = image_->cairoSurface();
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (!data || width <= 0 || height <= 0) return;
  const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
  std::vector<std::uint8_t> bits(rowBytes * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t argb = 0;
      std::memcpy(&argb, row + 4 * x, sizeof argb);
      if ((argb >> 24) >= kShapeAlphaThreshold) {
        // X bitmaps: rows padded to bytes, least significant bit first.
        bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(1u << (x % 8));
      }
    }
  }
  if (shaped_ && bits == shapeBits_) return;
  const Pixmap mask =
      XCreateBitmapFromData(s.display, xwindow_, reinterpret_cast<const char*>(bits.data()),
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
  XShapeCombineMask(s.display, xwindow_, ShapeBounding, 0, 0, mask, ShapeSet);
  XFreePixmap(s.display, mask);
  shapeBits_ = std::move(bits);
  shaped_ = true;
}

void Peer::scaleChanged() {
  if (!state_ || !xwindow_) return;
  image_.reset();
  dirty_ = true;
  applyGeometry();
}

}  // namespace ui::x11

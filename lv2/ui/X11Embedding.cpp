#include "lv2/ui/X11Embedding.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace zelkor_lv2 {

namespace {

// Collects the errors of one connection while alive; errors of other connections in the
// process (a host's own) go to whatever handler was installed before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);  // earlier requests' errors are not ours to swallow
    outer_ = current_;
    current_ = this;
    previous_ = XSetErrorHandler(&ErrorTrap::handler);
  }
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    current_ = outer_;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool failed() {
    XSync(display_, False);
    return failed_;
  }

 private:
  static int handler(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = current_; trap != nullptr; trap = trap->outer_) {
      if (trap->display_ == display) {
        trap->failed_ = true;
        return 0;
      }
    }
    ErrorTrap* outermost = current_;
    while (outermost != nullptr && outermost->outer_ != nullptr) outermost = outermost->outer_;
    XErrorHandler previous = outermost != nullptr ? outermost->previous_ : nullptr;
    return previous != nullptr ? previous(display, event) : 0;
  }

  static inline ErrorTrap* current_ = nullptr;
  Display* display_;
  ErrorTrap* outer_ = nullptr;
  XErrorHandler previous_ = nullptr;
  bool failed_ = false;
};

}  // namespace

PixelSize window_pixel_size(Display* display, unsigned long window) {
  if (display == nullptr || window == 0) return {};
  ErrorTrap trap(display);
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  const Status ok = XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
  if (trap.failed() || ok == 0) return {};
  return {static_cast<int>(width), static_cast<int>(height)};
}

void publish_fixed_size(Display* display, unsigned long window, PixelSize size) {
  if (display == nullptr || window == 0 || size.width <= 0 || size.height <= 0) return;
  ErrorTrap trap(display);
  XSizeHints hints{};
  hints.flags = PMinSize | PMaxSize | PBaseSize;
  hints.min_width = hints.max_width = hints.base_width = size.width;
  hints.min_height = hints.max_height = hints.base_height = size.height;
  XSetWMNormalHints(display, window, &hints);
  trap.failed();  // the trap's end waits for the server in any case
}

void flush_requests(Display* display) {
  if (display != nullptr) XFlush(display);
}

}  // namespace zelkor_lv2

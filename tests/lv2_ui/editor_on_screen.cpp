// editor_on_screen: waits until the Zelkor editor shows on the X screen ($DISPLAY), in the
// window of a host whose WM_CLASS names it, and saves a screenshot of that window as PNG.
//
//   editor_on_screen OUTPUT.png HOST_CLASS TIMEOUT_SECONDS
//
// The editor is recognised by its colours: the blue of its sidebars and background and the
// copper of its centre panel, each over an area that only the whole editor covers, and copper
// rails as tall as the panel. A host's own widgets (greys, whites, one accent colour)
// never look like that. The screenshot is written whether or not the editor was found, so a
// failure can be looked at. Exits 0 when the editor was found, 1 when not, 2 on bad use.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/lv2_ui/lv2_ui_host.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using lv2_ui_test::Capture;

using lv2_ui_test::is_blue;
using lv2_ui_test::is_copper;

struct Verdict {
  bool found = false;
  std::string why;
};

// The editor at scale 1 is 760 x 470 points; hosts may show it larger (a scale factor),
// never smaller. Its centre panel has copper rails over its whole height of 420.
Verdict look_for_editor(const Capture& c) {
  std::size_t blue = 0, copper = 0;
  int tallest_copper_column = 0;
  std::vector<int> column(static_cast<std::size_t>(std::max(c.width, 0)), 0);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const std::uint32_t p = c.at(x, y);
      if (is_blue(p)) ++blue;
      if (is_copper(p)) {
        ++copper;
        tallest_copper_column =
            std::max(tallest_copper_column, ++column[static_cast<std::size_t>(x)]);
      }
    }
  }
  Verdict v;
  v.why = std::to_string(blue) + " blue and " + std::to_string(copper) +
          " copper pixels, the most copper in one column " + std::to_string(tallest_copper_column);
  v.found = blue >= 60000 && copper >= 20000 && tallest_copper_column >= 380;
  return v;
}

std::string class_of(Display* display, ::Window window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return "";
  std::string out = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return out;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// The largest viewable top-level window whose class is `host_class`.
bool find_host_window(Display* display, const std::string& host_class, Area* area) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, XDefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return false;
  }
  bool found = false;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, children[i], &a) == 0 || a.map_state != IsViewable) continue;
    if (class_of(display, children[i]) != host_class) continue;
    if (found && a.width * a.height <= area->width * area->height) continue;
    *area = {a.x, a.y, a.width, a.height};
    found = true;
  }
  if (children != nullptr) XFree(children);
  return found;
}

Capture grab(Display* display, const Area& area) {
  const int screen_w = XDisplayWidth(display, XDefaultScreen(display));
  const int screen_h = XDisplayHeight(display, XDefaultScreen(display));
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int x1 = std::min(area.x + area.width, screen_w),
            y1 = std::min(area.y + area.height, screen_h);
  if (x1 <= x0 || y1 <= y0) return {};
  XImage* image =
      XGetImage(display, XDefaultRootWindow(display), x0, y0, static_cast<unsigned>(x1 - x0),
                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Capture c;
  c.width = image->width;
  c.height = image->height;
  c.pixels.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // Xvfb's 24-bit TrueColor: 0xRRGGBB in the low bits.
      c.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
               static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffffu);
    }
  }
  XDestroyImage(image);
  return c;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // windows come and go meanwhile

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: editor_on_screen OUTPUT.png HOST_CLASS TIMEOUT_SECONDS\n");
    return 2;
  }
  const std::string output = argv[1];
  const std::string host_class = argv[2];
  const double timeout = std::atof(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "editor_on_screen: cannot open the X display\n");
    return 2;
  }
  XSetErrorHandler(&ignore_errors);

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(timeout * 1000.0));
  Capture last;
  Verdict verdict;
  bool host_seen = false;
  for (;;) {
    Area area{0, 0, XDisplayWidth(display, XDefaultScreen(display)),
              XDisplayHeight(display, XDefaultScreen(display))};
    host_seen = find_host_window(display, host_class, &area) || host_seen;
    Capture now = grab(display, area);
    verdict = look_for_editor(now);
    // Found, and drawn through: two looks in a row agree.
    if (verdict.found && now.differences(last) == 0) {
      last = std::move(now);
      break;
    }
    last = std::move(now);
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  XCloseDisplay(display);

  if (!last.write_png(output))
    std::fprintf(stderr, "editor_on_screen: cannot write %s\n", output.c_str());
  if (!host_seen)
    std::fprintf(stderr, "editor_on_screen: no window of class %s\n", host_class.c_str());
  std::fprintf(stderr, "editor_on_screen: %s: %s\n", verdict.found ? "editor found" : "no editor",
               verdict.why.c_str());
  return verdict.found && host_seen ? 0 : 1;
}

// The view layer's own classes, as interface files know them.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/Box.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Matches these exact lower-case words only. On failure *value is left unset, so callers must test
// the result before they read it.
bool parse_bool(const std::string& text, bool* value) {
  if (text == "true" || text == "yes" || text == "1") return *value = true, true;
  if (text == "false" || text == "no" || text == "0") return *value = false, true;
  return false;
}

// The whole text has to be a number: "5pt" stops at the p and fails. Empty text needs its own
// test, because there strtod stops at once on the terminator, which would look like success.
bool parse_double(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

template <class T>
T* as(Object& o) {
  // Null when the object is of another class; the setters below turn that into a false result
  // instead of touching the object.
  return dynamic_cast<T*>(&o);
}

const ClassRegistration view_class{{
    "View",
    "",
    [](const gfx::Rect& r) { return std::make_shared<View>(r); },
    {},
    {},
    {},
    {{"hidden",
      [](Object& o, const std::string& v) {
        bool b;
        auto* view = as<View>(o);
        // The order matters: b is uninitialised until parse_bool succeeds, and the early return
        // keeps it from being read before that.
        if (!view || !parse_bool(v, &b)) return false;
        view->setHidden(b);
        return true;
      }}},
}};

const ClassRegistration window_class{{
    "Window",
    "",
    [](const gfx::Rect& r) {
      return std::make_shared<Window>(r, titledWindowMask | closableWindowMask,
                                      BackingStoreType::buffered, false);
    },
    {},
    {},
    {},
    {{"title",
      [](Object& o, const std::string& v) {
        auto* w = as<Window>(o);
        if (!w) return false;
        w->setTitle(v);
        return true;
      }}},
}};

const ClassRegistration pop_up_button_class{{
    "PopUpButton",
    "View",
    [](const gfx::Rect& r) { return std::make_shared<PopUpButton>(r); },
    {},
    {{"action",
      [](Object& o, Action a, const std::shared_ptr<Object>& t) {
        auto* b = as<PopUpButton>(o);
        if (!b) return false;
        // The action is moved, as this lambda owns its copy; the target is passed on as a shared
        // pointer.
        b->setTarget(std::move(a), t);
        return true;
      }}},
    {},
    {},
}};

const ClassRegistration text_field_class{{
    "TextField",
    "View",
    [](const gfx::Rect& r) { return std::make_shared<TextField>(r); },
    {},
    {{"action",
      [](Object& o, Action a, const std::shared_ptr<Object>& t) {
        auto* f = as<TextField>(o);
        if (!f) return false;
        f->setTarget(std::move(a), t);
        return true;
      }}},
    {},
    {{"formatter",
      [](Object& o, const std::string& v) {
        auto* f = as<TextField>(o);
        // "number" is the one formatter known here; another word is refused and leaves the field
        // as it was.
        if (!f || v != "number") return false;
        f->setFormatter(NumberFormatter{});
        return true;
      }},
     {"minimum",
      [](Object& o, const std::string& v) {
        double d;
        auto* f = as<TextField>(o);
        // The limit is stored in the formatter, so "formatter" has to be applied before "minimum";
        // in the other order this returns false and the limit is lost.
        if (!f || !f->formatter() || !parse_double(v, &d)) return false;
        f->formatter()->setMinimum(d);
        return true;
      }},
     {"maximum",
      [](Object& o, const std::string& v) {
        double d;
        auto* f = as<TextField>(o);
        // Depends on an earlier "formatter" in the same way. The number is parsed last, so d is
        // read only once it holds a complete value.
        if (!f || !f->formatter() || !parse_double(v, &d)) return false;
        f->formatter()->setMaximum(d);
        return true;
      }}},
}};

const ClassRegistration box_class{{
    "Box",
    "View",
    [](const gfx::Rect& r) { return std::make_shared<Box>(r); },
    {},
    {},
    {},
    {{"title",
      [](Object& o, const std::string& v) {
        auto* b = as<Box>(o);
        if (!b) return false;
        b->setTitle(v);
        return true;
      }}},
}};

}  // namespace
}  // namespace ui

#include "platform/ui/WindowController.h"

namespace ui {
namespace {

// Owner-only: controllers are made in code and own the windows of their files.
const ClassRegistration window_controller_class{{
    "WindowController",
    "",
    nullptr,
    {{"window",
      [](Object& o, const std::shared_ptr<Object>& d) {
        auto* c = dynamic_cast<WindowController*>(&o);
        auto w = std::dynamic_pointer_cast<Window>(d);
        // A null object or one that is not a window is refused, so this connection cannot clear a
        // window the controller already has.
        if (!c || !w) return false;
        c->setWindow(w);
        return true;
      }}},
    {},
    {},
    {},
}};

}  // namespace
}  // namespace ui

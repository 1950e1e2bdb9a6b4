// Interface files: a layout of views and windows in a text file, loaded with an owner.
//
// An interface file is XML:
//
//   <interface version="1">
//     <owner>
//       <outlet name="uiFreshlyLoadedView" destination="main"/>
//     </owner>
//     <view id="main" class="QLZelkorView" frame="0 0 640 420">
//       <view id="knob" class="QL_Big_Knob_View" frame="250 100 140 140"/>
//       <outlet name="_knob" destination="knob"/>
//     </view>
//     <view id="field" class="TextField" frame="5 5 80 20">
//       <action slot="action" selector="done_editing:" destination="popup"/>
//     </view>
//     <window id="w" class="Window" content="0 0 300 120" style="titled closable">
//       <view ...>...</view>
//     </window>
//   </interface>
//
// Frames are "x y width height" in the superview's coordinates (y up). Views nest as
// subviews in document order. Every <outlet> sets a named reference of the enclosing object
// (or of the owner, inside <owner>) to the object with the destination id ("owner" is the
// owner itself). Every <action> gives the enclosing control's target slot (slot, "action" if
// omitted) the destination as target and the destination's action named by the selector. Attributes other than id, class and frame are handed to the class as
// properties (hidden="true", title="...", and whatever a class reads).
//
// Loading creates every object, sets the properties, connects outlets and actions, and then
// calls awakeFromNib on every view in document order (and the owner's, if it is a view).
// Loading fails without side effects on the owner when the file is missing or malformed, a
// class is unknown, or an outlet, action or destination does not exist; the error says which.
// Outlets are strong references, like a view's subviews and a window's content view, so a file
// whose outlets would lead back to the object holding them (an outlet to a superview, say) is
// refused the same way: the cycle would keep the interface alive once it is dropped.
// Views and windows nest at most 256 levels deep.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {

class View;

/// What the loader knows of a class: how to make one and which outlets, action slots and
/// properties it has. Superclass entries are inherited by name.
struct ClassDescription {
  std::string name;
  std::string superclass;  // "" for none
  /// Makes an instance with the frame (views) or content rectangle (windows); null for a
  /// class that cannot be instantiated from a file (an owner-only class).
  std::function<std::shared_ptr<Object>(const gfx::Rect&)> create;
  /// Setters of the named references; each returns false when the object is of the wrong
  /// class for that outlet.
  std::map<std::string, std::function<bool(Object& self, const std::shared_ptr<Object>&)>> outlets;
  /// Named target slots of a control (usually "action"): connecting one gives the source an
  /// action of the destination and the destination as its target.
  std::map<std::string,
           std::function<bool(Object& self, Action action, const std::shared_ptr<Object>&)>>
      targets;
  /// The actions the class implements, by selector name ("done_editing:", "changeColor:").
  std::map<std::string, Action> methods;
  /// Named properties given as text; each returns false for a value it cannot take.
  std::map<std::string, std::function<bool(Object& self, const std::string&)>> properties;
};

class ClassRegistry {
 public:
  /// Adds (or replaces) a class description. Main thread; usually from a static initializer.
  static void registerClass(ClassDescription description);
  static void unregisterClass(const std::string& name);
  /// The class of that name, or null. When a class is unknown, the resolver (if installed)
  /// is asked once to make it known (for example by loading the library that provides it).
  static const ClassDescription* find(const std::string& name);
  static void setResolver(std::function<bool(const std::string& className)> resolver);
};

/// Registers a class description for the lifetime of the object (static registration).
struct ClassRegistration {
  explicit ClassRegistration(ClassDescription description);
};

struct LoadedInterface {
  /// Top-level objects in document order (views and windows).
  std::vector<std::shared_ptr<Object>> topLevelObjects;
  /// Every object by its id.
  std::map<std::string, std::shared_ptr<Object>> objects;
};

class InterfaceFile {
 public:
  /// Loads the file with the owner, whose class description (by name) gives its outlets.
  /// On failure returns nothing and sets error (file, line and what is wrong).
  static std::optional<LoadedInterface> load(const std::string& path,
                                             const std::shared_ptr<Object>& owner,
                                             const std::string& ownerClass, std::string* error);
  /// The same from text in memory (the name is used in messages).
  static std::optional<LoadedInterface> loadFromString(const std::string& text,
                                                       const std::string& name,
                                                       const std::shared_ptr<Object>& owner,
                                                       const std::string& ownerClass,
                                                       std::string* error);
};

}  // namespace ui

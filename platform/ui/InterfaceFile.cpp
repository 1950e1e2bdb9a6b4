/*
 * Turns an XML interface description into live views and windows, connected to each other and to
 * an optional owner. The text is parsed, then a Loader walks the elements in document order,
 * making each object through its registered ClassDescription and setting its properties. Outlets
 * and actions are only queued on the way, since they may name objects further down. Once the
 * objects stand, the queue is checked, searched for reference cycles and applied, and then the
 * views are woken. A failure ends the load with nullopt and, if the caller gave a string, a
 * message. The class registry and its resolver are shared by the whole process.
 */
#include "platform/ui/InterfaceFile.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// A function-local static is made on first use, so a ClassRegistration in another source file can
// register a class during static initialization, whatever the order of the files. Map entries do
// not move, so a pointer from find stays valid while other classes are added.
std::map<std::string, ClassDescription>& registry() {
  static std::map<std::string, ClassDescription> classes;
  return classes;
}

std::function<bool(const std::string&)>& resolver() {
  static std::function<bool(const std::string&)> r;
  return r;
}

/// Looks a member up through the superclass chain.
template <class Member>
const typename Member::mapped_type* find_member(const ClassDescription* cls,
                                                Member ClassDescription::*table,
                                                const std::string& name) {
  // The nearest class wins, so a subclass entry hides one of the same name further up. The limit
  // of 32 steps ends the search when superclass names form a loop, such as A naming B and B naming
  // A. An unregistered superclass makes cls null, which ends it too.
  for (int depth = 0; cls && depth < 32; ++depth) {
    auto it = (cls->*table).find(name);
    if (it != (cls->*table).end()) return &it->second;
    if (cls->superclass.empty()) break;
    cls = ClassRegistry::find(cls->superclass);
  }
  return nullptr;
}

// Takes exactly four numbers separated by white space. "0 0 100 20" is accepted, "0 0 100" fails
// in the loop, "0 0 100 20 5" fails because something is left over, and "0 0 -1 20" fails on its
// width. A width or height of zero is allowed.
std::optional<gfx::Rect> parse_rect(const char* text) {
  std::istringstream in{std::string(text)};
  double v[4];
  for (double& x : v) {
    if (!(in >> x) || !std::isfinite(x)) return std::nullopt;
  }
  std::string rest;
  if (in >> rest) return std::nullopt;
  if (v[2] < 0.0 || v[3] < 0.0) return std::nullopt;
  return gfx::Rect(v[0], v[1], v[2], v[3]);
}

constexpr int kMaximumNesting = 256;

// A connection read from the file but not yet made. cls is the source's class, in which the outlet
// or slot is looked up; selector stays empty for an outlet.
struct Pending {
  std::shared_ptr<Object> source;
  const ClassDescription* cls;
  std::string kind;  // "outlet" or "action"
  std::string name;  // the outlet, or the target slot
  std::string selector;
  std::string destination;
  // A byte offset into the text, in spite of its name; line_of turns it into a line number when a
  // message needs one.
  std::ptrdiff_t line;
};

// One load of one interface. The name, text and document are held by reference, so they must
// outlive the Loader. run moves the result out, so an instance is good for one run.
class Loader {
 public:
  Loader(const std::string& name, const std::string& text, const pugi::xml_document& doc,
         std::shared_ptr<Object> owner, const ClassDescription* owner_cls)
      : name_(name), text_(text), doc_(doc), owner_(std::move(owner)), owner_cls_(owner_cls) {}

  std::optional<LoadedInterface> run(std::string* error) {
    pugi::xml_node root = doc_.child("interface");
    if (!root) return fail(doc_.first_child(), "the root element must be <interface>", error);
    // A missing version attribute counts as version 1.
    if (std::string(root.attribute("version").as_string("1")) != "1")
      return fail(root, "unsupported interface version (this loader reads version 1)", error);
    for (pugi::xml_node node : root.children()) {
      if (node.type() != pugi::node_element) continue;
      std::string tag = node.name();
      if (tag == "owner") {
        if (!owner_) return fail(node, "<owner> given but the file was loaded without an owner", error);
        if (!collect_connections(node, owner_, owner_cls_, error)) return std::nullopt;
      } else if (tag == "view" || tag == "window") {
        auto object = build(node, nullptr, 1, error);
        if (!object) return std::nullopt;
        result_.topLevelObjects.push_back(object);
      } else {
        return fail(node, "unknown element <" + tag + "> (expected <owner>, <view> or <window>)",
                    error);
      }
    }
    if (!connect(error)) return std::nullopt;
    // Views wake after the connections are made, so awakeFromNib can use its outlets. build queues
    // a view before it goes down to the children, so a parent wakes before its subviews. The
    // owner, if it is a view, wakes last.
    for (auto& view : awake_order_) view->awakeFromNib();
    if (auto* owner_view = dynamic_cast<View*>(owner_.get())) owner_view->awakeFromNib();
    return std::move(result_);
  }

 private:
  // Returning nullopt lets run hand the result straight back. build returns a pointer instead, so
  // it puts the call before a comma and nullptr after it.
  std::nullopt_t fail(pugi::xml_node node, const std::string& what, std::string* error) const {
    if (error) {
      *error = name_ + ":" + std::to_string(line_of(node.offset_debug())) + ": " + what;
    }
    return std::nullopt;
  }
  bool failb(pugi::xml_node node, const std::string& what, std::string* error) const {
    fail(node, what, error);
    return false;
  }
  std::ptrdiff_t line_of(std::ptrdiff_t offset) const {
    if (offset < 0) return 0;
    std::ptrdiff_t line = 1;
    for (std::ptrdiff_t i = 0; i < offset && i < static_cast<std::ptrdiff_t>(text_.size()); ++i)
      if (text_[static_cast<std::size_t>(i)] == '\n') ++line;
    return line;
  }

  // Makes the object of one element and everything inside it. Null means that the load has failed
  // and any message is already written, so callers just pass the null on. parent is null for a
  // top-level object and for a window's content view.
  std::shared_ptr<Object> build(pugi::xml_node node, View* parent, int depth, std::string* error) {
    // Each level is a frame of this recursion (and of the view tree's own recursions later):
    // a file nested thousands deep would overflow the stack. No layout comes near the limit.
    if (depth > kMaximumNesting)
      return fail(node, "views and windows nest deeper than " + std::to_string(kMaximumNesting) +
                            " levels", error),
             nullptr;
    std::string tag = node.name();
    std::string cls_name = node.attribute("class").as_string(tag == "window" ? "Window" : "View");
    const ClassDescription* cls = ClassRegistry::find(cls_name);
    if (!cls) return fail(node, "unknown class \"" + cls_name + "\"", error), nullptr;
    // A description without a create function can still serve as a superclass or as the owner's
    // class; only an element may not name it.
    if (!cls->create) return fail(node, "class \"" + cls_name + "\" cannot be made from a file", error), nullptr;
    const char* rect_attr = tag == "window" ? "content" : "frame";
    pugi::xml_attribute ra = node.attribute(rect_attr);
    if (!ra) return fail(node, std::string("missing ") + rect_attr + "=\"x y width height\"", error), nullptr;
    auto rect = parse_rect(ra.value());
    if (!rect)
      return fail(node, std::string(rect_attr) + "=\"" + ra.value() +
                            "\" is not four finite numbers \"x y width height\" with width and height >= 0",
                  error),
             nullptr;
    std::shared_ptr<Object> object = cls->create(*rect);
    if (!object) return fail(node, "could not make an object of class \"" + cls_name + "\"", error), nullptr;

    // Both class_of and the cycle search read this map. Its raw pointers stay valid while
    // connections are made, because awake_order_ holds the views and topLevelObjects holds the
    // windows.
    classes_[object.get()] = cls;
    std::string id = node.attribute("id").as_string();
    if (!id.empty()) {
      // "owner" is reserved even when no owner was given, because resolve tests for that word
      // before it looks at the ids.
      if (id == "owner" || result_.objects.count(id))
        return fail(node, "the id \"" + id + "\" is used twice", error), nullptr;
      result_.objects[id] = object;
    }
    // Properties are set in the order written, before the object has a parent, children or
    // connections, so a setter cannot count on any of these. The attributes used above are
    // skipped; any other name must be a property of the class or its superclasses.
    for (pugi::xml_attribute a : node.attributes()) {
      std::string an = a.name();
      if (an == "id" || an == "class" || an == rect_attr) continue;
      auto* setter = find_member(cls, &ClassDescription::properties, an);
      if (!setter) return fail(node, "class \"" + cls_name + "\" has no property \"" + an + "\"", error), nullptr;
      if (!(*setter)(*object, a.value()))
        return fail(node, "property " + an + "=\"" + a.value() + "\" is not valid for class \"" +
                              cls_name + "\"", error),
               nullptr;
    }

    auto view = std::dynamic_pointer_cast<View>(object);
    auto window = std::dynamic_pointer_cast<Window>(object);
    if (tag == "view" && !view) return fail(node, "class \"" + cls_name + "\" is not a view", error), nullptr;
    if (tag == "window" && !window) return fail(node, "class \"" + cls_name + "\" is not a window", error), nullptr;
    if (view) {
      if (parent) parent->addSubview(view);
      awake_order_.push_back(view);
    }

    bool has_content = false;
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      std::string ct = child.name();
      if (ct == "view") {
        if (window) {
          if (has_content) return fail(child, "a window has one content view", error), nullptr;
          has_content = true;
          // No parent is passed, because the window attaches its content through setContentView
          // and not addSubview. The static cast will do, since build refuses a <view> element
          // whose class is not a View.
          auto content = build(child, nullptr, depth + 1, error);
          if (!content) return nullptr;
          window->setContentView(std::static_pointer_cast<View>(content));
        } else {
          if (!build(child, view.get(), depth + 1, error)) return nullptr;
        }
      } else if (ct == "outlet" || ct == "action") {
        // collected below
      } else {
        return fail(child, "unknown element <" + ct + "> inside <" + tag + ">", error), nullptr;
      }
    }
    // Runs after the children are built, so the connections of nested views are queued, and later
    // made, before those of the object around them.
    if (!collect_connections(node, object, cls, error)) return nullptr;
    return object;
  }

  // Queues the outlets and actions directly inside the node, checking only that the needed
  // attributes are there. Destinations are not looked up yet, as their ids may come later in the
  // file.
  bool collect_connections(pugi::xml_node node, const std::shared_ptr<Object>& source,
                           const ClassDescription* cls, std::string* error) {
    for (pugi::xml_node child : node.children()) {
      std::string ct = child.name();
      if (ct != "outlet" && ct != "action") continue;
      std::string d = child.attribute("destination").as_string();
      if (ct == "outlet") {
        std::string n = child.attribute("name").as_string();
        if (n.empty() || d.empty())
          return failb(child, "<outlet> needs name=\"...\" and destination=\"...\"", error);
        pending_.push_back({source, cls, ct, n, "", d, child.offset_debug()});
      } else {
        // The slot belongs to the source and says which of its actions is being set; the selector
        // names a method of the destination. Without a slot attribute the slot called "action" is
        // used.
        std::string slot = child.attribute("slot").as_string("action");
        std::string sel = child.attribute("selector").as_string();
        if (sel.empty() || d.empty())
          return failb(child, "<action> needs selector=\"...\" and destination=\"...\"", error);
        pending_.push_back({source, cls, ct, slot, sel, d, child.offset_debug()});
      }
    }
    return true;
  }

  bool connect(std::string* error) {
    // Everything is checked before anything is connected, so a file with a bad connection
    // leaves the owner as it was.
    if (!connect_pass(false, error) || !check_reference_cycles(error)) return false;
    return connect_pass(true, error);
  }

  // Gives null for an unknown id, and also for "owner" when the interface is loaded without one;
  // connect_pass reports both as an unknown destination.
  std::shared_ptr<Object> resolve(const std::string& destination) const {
    if (destination == "owner") return owner_;
    auto it = result_.objects.find(destination);
    return it == result_.objects.end() ? nullptr : it->second;
  }

  /// Outlets hold their destinations strongly, as views hold their subviews and windows
  /// their content views: an outlet that leads back, through any chain of these, to the
  /// object that holds it would keep everything on the way alive once the interface is
  /// dropped. Such a file is refused before anything is connected.
  bool check_reference_cycles(std::string* error) const {
    struct Edge {
      const Object* to;
      const Pending* outlet;  // null for a subview or a content view
    };
    // The planned outlets, grouped by the object that will hold them. Actions are left out, as the
    // search follows only outlets, subviews and content views.
    std::map<const Object*, std::vector<Edge>> outlets;
    for (const Pending& p : pending_) {
      if (p.kind != "outlet") continue;
      if (auto destination = resolve(p.destination))
        outlets[p.source.get()].push_back({destination.get(), &p});
    }
    // Joins the tree as it already stands with the outlets still to be made. The owner may itself
    // be a view or window with a tree of its own, so the search can reach objects that this file
    // did not make.
    auto edges_of = [&](const Object* o) {
      std::vector<Edge> edges;
      if (const auto* view = dynamic_cast<const View*>(o)) {
        for (const auto& sub : view->subviews()) edges.push_back({sub.get(), nullptr});
      }
      if (const auto* window = dynamic_cast<const Window*>(o)) {
        if (window->contentView()) edges.push_back({window->contentView().get(), nullptr});
      }
      if (auto it = outlets.find(o); it != outlets.end())
        edges.insert(edges.end(), it->second.begin(), it->second.end());
      return edges;
    };

    // Depth first, without recursion: the tree may be as deep as the file nests.
    struct Frame {
      const Object* node;
      std::vector<Edge> edges;
      std::size_t next;
      const Pending* via;
    };
    // An object without a mark has not been met. on_path means it is on the path being followed,
    // so an edge to it closes a cycle. done means that everything it leads to has been searched,
    // so reaching it again by another route, as when two outlets share a destination, is no cycle.
    enum class Mark { on_path, done };
    std::map<const Object*, Mark> marks;
    std::vector<const Object*> roots;
    if (owner_) roots.push_back(owner_.get());
    // Each object made here is a starting point, because a cycle may lie among objects that the
    // owner does not lead to.
    for (const auto& [object, cls] : classes_) roots.push_back(object);
    for (const Object* root : roots) {
      if (marks.count(root)) continue;
      std::vector<Frame> path;
      path.push_back({root, edges_of(root), 0, nullptr});
      marks[root] = Mark::on_path;
      while (!path.empty()) {
        Frame& top = path.back();
        if (top.next == top.edges.size()) {
          marks[top.node] = Mark::done;
          path.pop_back();
          continue;
        }
        // next moves on before the search goes deeper, so the frame resumes at its following edge
        // when the path comes back to it. A push_back may move the frames, so top must not be used
        // after one.
        const Edge edge = top.edges[top.next++];
        auto mark = marks.find(edge.to);
        if (mark == marks.end()) {
          marks[edge.to] = Mark::on_path;
          path.push_back({edge.to, edges_of(edge.to), 0, edge.outlet});
          continue;
        }
        if (mark->second == Mark::done) continue;
        // A cycle: the closing edge and the path back to where it leads. Views and windows
        // alone form a tree, so at least one of these is an outlet.
        const Pending* culprit = edge.outlet;
        // Walks back from the end of the path to find an outlet to name. Say view C holds A, A
        // holds B, and B has an outlet to C. Starting at A, the path is A, B, C, and the closing
        // edge from C to A is a subview, so culprit is null. The loop looks at index 2, where C
        // was entered through B's outlet, and takes that. It stops at the object the cycle returns
        // to, since the edge into that one lies outside the cycle, and never reads the root's null
        // via.
        for (std::size_t i = path.size(); !culprit && i-- > 1 && path[i].node != edge.to;)
          culprit = path[i].via;
        if (!culprit) continue;  // not reached: a tree has no cycle
        if (error) {
          *error = name_ + ":" + std::to_string(line_of(culprit->line)) + ": outlet \"" +
                   culprit->name + "\" of class \"" + (culprit->cls ? culprit->cls->name : "?") +
                   "\" to \"" + culprit->destination +
                   "\" makes a reference cycle (the destination leads back to the object that "
                   "holds it)";
        }
        return false;
      }
    }
    return true;
  }

  // Goes through the queue in order and stops at the first failure. With apply false it looks up
  // destinations, slots, methods and outlets but calls no setter; with apply true it repeats the
  // lookups and makes the connections.
  bool connect_pass(bool apply, std::string* error) {
    for (const Pending& p : pending_) {
      std::shared_ptr<Object> destination = resolve(p.destination);
      auto where = [&] { return name_ + ":" + std::to_string(line_of(p.line)) + ": "; };
      std::string cls_name = p.cls ? p.cls->name : "?";
      if (!destination) {
        if (error) *error = where() + p.kind + " \"" + p.name + "\" names the unknown destination \"" + p.destination + "\"";
        return false;
      }
      if (p.kind == "action") {
        auto* slot = find_member(p.cls, &ClassDescription::targets, p.name);
        if (!slot) {
          if (error) *error = where() + "class \"" + cls_name + "\" has no target slot \"" + p.name + "\"";
          return false;
        }
        // The slot was looked up in the source's class, but the method must come from the
        // destination's class or one of its superclasses.
        const ClassDescription* dcls = class_of(destination);
        const Action* method = dcls ? find_member(dcls, &ClassDescription::methods, p.selector) : nullptr;
        if (!method) {
          if (error) *error = where() + "\"" + p.destination + "\" has no action \"" + p.selector + "\"";
          return false;
        }
        // apply is tested first, so the checking pass never calls the slot setter.
        if (apply && !(*slot)(*p.source, *method, destination)) {
          if (error) *error = where() + "target slot \"" + p.name + "\" of class \"" + cls_name + "\" refused \"" + p.destination + "\"";
          return false;
        }
        continue;
      }
      auto* setter = find_member(p.cls, &ClassDescription::outlets, p.name);
      if (!setter) {
        if (error) *error = where() + "class \"" + cls_name + "\" has no outlet \"" + p.name + "\"";
        return false;
      }
      if (!apply) continue;
      if (!(*setter)(*p.source, destination)) {
        if (error) *error = where() + p.kind + " \"" + p.name + "\" of class \"" + cls_name + "\" cannot take \"" + p.destination + "\" (wrong class)";
        return false;
      }
    }
    return true;
  }

  // The owner was not made by build and so is not in classes_; it counts as the class the caller
  // named for it.
  const ClassDescription* class_of(const std::shared_ptr<Object>& o) const {
    if (o == owner_) return owner_cls_;
    auto it = classes_.find(o.get());
    return it == classes_.end() ? nullptr : it->second;
  }

  std::map<const Object*, const ClassDescription*> classes_;
  const std::string& name_;
  const std::string& text_;
  const pugi::xml_document& doc_;
  std::shared_ptr<Object> owner_;
  const ClassDescription* owner_cls_;
  LoadedInterface result_;
  std::vector<Pending> pending_;
  std::vector<std::shared_ptr<View>> awake_order_;
};

}  // namespace

// Registering a name again assigns over the old description in place, so a pointer that find gave
// out earlier then shows the new one.
void ClassRegistry::registerClass(ClassDescription description) {
  std::string name = description.name;
  registry()[name] = std::move(description);
}

// The description is destroyed, so pointers to it from find must no longer be used.
void ClassRegistry::unregisterClass(const std::string& name) { registry().erase(name); }

// A name that is not registered is offered to the resolver, which is expected to register the
// class and return true. The map is searched again afterwards, so a resolver that returns true
// without registering still gives null. A failure is not remembered: the next call asks again.
const ClassDescription* ClassRegistry::find(const std::string& name) {
  auto it = registry().find(name);
  if (it == registry().end() && resolver() && resolver()(name)) it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}

void ClassRegistry::setResolver(std::function<bool(const std::string&)> r) {
  resolver() = std::move(r);
}

ClassRegistration::ClassRegistration(ClassDescription description) {
  ClassRegistry::registerClass(std::move(description));
}

// name serves only as the prefix of messages. ownerClass is looked up only when there is an owner,
// so without one it may be anything.
std::optional<LoadedInterface> InterfaceFile::loadFromString(const std::string& text,
                                                             const std::string& name,
                                                             const std::shared_ptr<Object>& owner,
                                                             const std::string& ownerClass,
                                                             std::string* error) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    if (error) {
      // No Loader exists yet, so the line is counted here in the same way as in line_of.
      std::ptrdiff_t line = 1;
      for (std::ptrdiff_t i = 0; i < parsed.offset && i < static_cast<std::ptrdiff_t>(text.size()); ++i)
        if (text[static_cast<std::size_t>(i)] == '\n') ++line;
      *error = name + ":" + std::to_string(line) + ": not well-formed XML (" + parsed.description() + ")";
    }
    return std::nullopt;
  }
  const ClassDescription* owner_cls = nullptr;
  if (owner) {
    owner_cls = ClassRegistry::find(ownerClass);
    if (!owner_cls) {
      if (error) *error = name + ": unknown owner class \"" + ownerClass + "\"";
      return std::nullopt;
    }
  }
  return Loader(name, text, doc, owner, owner_cls).run(error);
}

std::optional<LoadedInterface> InterfaceFile::load(const std::string& path,
                                                   const std::shared_ptr<Object>& owner,
                                                   const std::string& ownerClass,
                                                   std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = path + ": cannot open the interface file";
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    // Tested after each piece, so a file that is too large is given up early and at most one
    // buffer past the limit is held. A file of exactly 16,777,216 bytes still passes.
    if (text.size() > (16u << 20)) {
      std::fclose(f);
      if (error) *error = path + ": the interface file is larger than 16 MB";
      return std::nullopt;
    }
  }
  // fread returns 0 both at the end of the file and on an error, and only ferror tells them apart.
  // It must be asked before fclose, after which f is no longer valid.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    if (error) *error = path + ": cannot read the interface file";
    return std::nullopt;
  }
  return loadFromString(text, path, owner, ownerClass, error);
}

}  // namespace ui

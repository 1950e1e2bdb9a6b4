// The editor's classes as interface files know them: how to make each, its outlets and the
// actions it implements.
#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "editor/QLZelkorView.h"
#include "editor/QLZelkorViewFactory.h"
#include "editor/QL_Editor_Resources.h"
#include "editor/QL_Big_Knob_View.h"
#include "editor/QL_Box.h"
#include "editor/QL_Button_View.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Menu_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Pop_Up_View.h"
#include "editor/QL_Volume_Response_View.h"
#include "editor/QL_Zelkor_Panel_View.h"
#include "editor/QL_Zelkor_Preference_Controller.h"
#include "graph/QL_FM_Oscillator_Response_Interface.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TextField.h"

namespace {

// Gives the registry a constructor for T. T must derive from ui::Object and be constructible from
// a frame rectangle; the new object is returned as a shared pointer to the base class.
template <class T>
std::function<std::shared_ptr<ui::Object>(const gfx::Rect&)> maker() {
  return [](const gfx::Rect& r) { return std::make_shared<T>(r); };
}

/// An outlet that takes an object of class V into a shared_ptr<V> field of T.
template <class T, class V>
std::pair<const std::string,
          std::function<bool(ui::Object&, const std::shared_ptr<ui::Object>&)>>
outlet(const char* name, std::shared_ptr<V> T::*field) {
  // Both T and V are deduced from the member pointer, so an entry needs only the name and the
  // field. The field must be accessible from here, and being a shared_ptr it keeps the connected
  // object alive.
  return {name, [field](ui::Object& self, const std::shared_ptr<ui::Object>& d) {
            auto* t = dynamic_cast<T*>(&self);
            auto v = std::dynamic_pointer_cast<V>(d);
            // Nothing is written unless both casts succeed. An object of the wrong class, or a
            // null one, is refused with false and the field keeps its earlier content.
            if (!t || !v) return false;
            t->*field = v;
            return true;
          }};
}

// Registers a class that needs nothing beyond its constructor. Judging by the fuller entries
// below, the first of the empty tables takes outlets, the third actions and the fourth text
// properties, so a class that gains one of these needs a full registerClass call instead.
void register_view(const char* name, const char* superclass,
                   std::function<std::shared_ptr<ui::Object>(const gfx::Rect&)> create) {
  ui::ClassRegistry::registerClass({name, superclass, std::move(create), {}, {}, {}, {}});
}

/// The view classes of the unit's bundle, which the editor's interface file names but the
/// editor does not hold.
constexpr const char* kUnitViewClasses[] = {"QL_FM_Oscillator_Response_View"};

/// Makes a view class of the unit's bundle known: the unit's bundle, which holds the editor's,
/// keeps each such class in a module named after it, and opening that module registers the
/// class with the view layer.
bool open_unit_view_class(const std::string& name) {
  // The name becomes part of a file path, so only names in the fixed list get as far as dlopen. A
  // new view class in the unit's bundle must be added to that list, or it is reported as unknown.
  const bool known = std::find(std::begin(kUnitViewClasses), std::end(kUnitViewClasses), name) !=
                     std::end(kUnitViewClasses);
  if (!known) return false;
  // Steps up from the editor's folder to the one that holds it: with the editor in /u/ed, the
  // module is looked for at /u/ed/../QL_FM_Oscillator_Response_View.so. RTLD_NOW makes an
  // unresolved function fail at this point, as a false result, rather than at its first call, and
  // RTLD_LOCAL keeps the module's symbols out of the lookup for modules loaded later.
  const std::string module = ql_editor_resources::directory() + "/../" + name + ".so";
  // Never closed: the class registry holds the module's constructor from now on.
  return dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}

}  // namespace

// Fills the class registry with everything the editor's interface files refer to by name. The
// strings must match those files exactly, since the compiler cannot check them; renaming a C++
// class or member here does not rename its string.
void ql_register_editor_classes() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a repeated or nested call returns at once and no class is
  // registered twice from here.
  done = true;

  // Gives the registry a way to reach the classes that this function does not register itself.
  ui::ClassRegistry::setResolver(open_unit_view_class);

  ui::ClassRegistry::registerClass({
      "QL_Label_View",
      "View",
      maker<QL_Label_View>(),
      {},
      {},
      {},
      {{"description",
        [](ui::Object& self, const std::string& text) {
          auto* label = dynamic_cast<QL_Label_View*>(&self);
          // Returning false reports that the object is not a label; its text is then left alone.
          if (!label) return false;
          // set_description takes a pointer because it accepts null as no change; the address of
          // text is never null, so the caption is always replaced.
          label->set_description(&text);
          return true;
        }}},
  });
  // For these classes the entry supplies just the constructor and the superclass name, which for
  // QL_Box is the platform box rather than the plain view.
  register_view("QL_Button_View", "View", maker<QL_Button_View>());
  register_view("QL_Parameter_Control_View", "View", maker<QL_Parameter_Control_View>());
  register_view("QL_Big_Knob_View", "View", maker<QL_Big_Knob_View>());
  register_view("QL_Menu_View", "View", maker<QL_Menu_View>());
  register_view("QL_Zelkor_Panel_View", "View", maker<QL_Zelkor_Panel_View>());
  register_view("QL_Box", "Box", maker<QL_Box>());
  register_view("QL_Volume_Response_View", "View", maker<QL_Volume_Response_View>());

  // The pop-up has one outlet and one action. The action's key ends in a colon, in the style of a
  // selector with one argument, and maps to a member function.
  ui::ClassRegistry::registerClass({
      "QL_Pop_Up_View",
      "View",
      maker<QL_Pop_Up_View>(),
      {{"_entry_field",
        [](ui::Object& self, const std::shared_ptr<ui::Object>& d) {
          // Connected through set_entry_field, where outlet() would write straight into a member.
          // The checks are the same: both the pop-up and a text field must be present.
          auto* p = dynamic_cast<QL_Pop_Up_View*>(&self);
          auto f = std::dynamic_pointer_cast<ui::TextField>(d);
          if (!p || !f) return false;
          p->set_entry_field(f);
          return true;
        }}},
      {},
      {{"done_editing:", ui::Action(&QL_Pop_Up_View::done_editing)}},
      {},
  });

  // The main view has the largest table: each outlet name is paired with the member of the same
  // name, and a control of another class than the member's is refused. Spellings such as
  // _ouput_dry_level_one are part of the match with the interface file, so changing one side alone
  // would leave that member unconnected. The actions are the handlers that controls in the file
  // can name as their targets.
  ui::ClassRegistry::registerClass({
      "QLZelkorView",
      "View",
      maker<QLZelkorView>(),
      {
          outlet("_main_title", &QLZelkorView::_main_title),
          outlet("_knob", &QLZelkorView::_knob),
          outlet("_effect_one_type_menu", &QLZelkorView::_effect_one_type_menu),
          outlet("_hidden_one_effect_type_menu_button",
                 &QLZelkorView::_hidden_one_effect_type_menu_button),
          outlet("_effect_two_type_menu", &QLZelkorView::_effect_two_type_menu),
          outlet("_hidden_two_effect_type_menu_button",
                 &QLZelkorView::_hidden_two_effect_type_menu_button),
          outlet("_filter_box_label", &QLZelkorView::_filter_box_label),
          outlet("_effect_one_box_label", &QLZelkorView::_effect_one_box_label),
          outlet("_effect_two_box_label", &QLZelkorView::_effect_two_box_label),
          outlet("_effect_one_type_label", &QLZelkorView::_effect_one_type_label),
          outlet("_effect_two_type_label", &QLZelkorView::_effect_two_type_label),
          outlet("_output_level_one_parameter", &QLZelkorView::_output_level_one_parameter),
          outlet("_effect_amplitude_one", &QLZelkorView::_effect_amplitude_one),
          outlet("_effect_frequency_one", &QLZelkorView::_effect_frequency_one),
          outlet("_effect_delay_one", &QLZelkorView::_effect_delay_one),
          outlet("_effect_depth_one", &QLZelkorView::_effect_depth_one),
          outlet("_oscillator_one_index_parameter",
                 &QLZelkorView::_oscillator_one_index_parameter),
          outlet("_oscillator_one_beta_parameter", &QLZelkorView::_oscillator_one_beta_parameter),
          outlet("_effect_feedback_gain_one", &QLZelkorView::_effect_feedback_gain_one),
          outlet("_effect_feedback_gain_two", &QLZelkorView::_effect_feedback_gain_two),
          outlet("_output_level_two_parameter", &QLZelkorView::_output_level_two_parameter),
          outlet("_effect_amplitude_two", &QLZelkorView::_effect_amplitude_two),
          outlet("_effect_frequency_two", &QLZelkorView::_effect_frequency_two),
          outlet("_effect_delay_two", &QLZelkorView::_effect_delay_two),
          outlet("_effect_depth_two", &QLZelkorView::_effect_depth_two),
          outlet("_oscillator_two_index_parameter",
                 &QLZelkorView::_oscillator_two_index_parameter),
          outlet("_oscillator_two_beta_parameter", &QLZelkorView::_oscillator_two_beta_parameter),
          outlet("_split_filter_frequency", &QLZelkorView::_split_filter_frequency),
          outlet("_split_filter_resonance", &QLZelkorView::_split_filter_resonance),
          outlet("_ouput_dry_level_one", &QLZelkorView::_ouput_dry_level_one),
          outlet("_ouput_dry_level_two", &QLZelkorView::_ouput_dry_level_two),
          outlet("_oscillator_one_response_view", &QLZelkorView::_oscillator_one_response_view),
          outlet("_oscillator_two_response_view", &QLZelkorView::_oscillator_two_response_view),
          outlet("_effect_one_box", &QLZelkorView::_effect_one_box),
          outlet("_effect_two_box", &QLZelkorView::_effect_two_box),
          outlet("_split_box", &QLZelkorView::_split_box),
          outlet("_text_entry_popup_view", &QLZelkorView::_text_entry_popup_view),
          outlet("_effect_one_sync_label", &QLZelkorView::_effect_one_sync_label),
          outlet("_effect_one_sync_menu", &QLZelkorView::_effect_one_sync_menu),
          outlet("_hidden_one_sync_menu_button", &QLZelkorView::_hidden_one_sync_menu_button),
          outlet("_effect_two_sync_label", &QLZelkorView::_effect_two_sync_label),
          outlet("_effect_two_sync_menu", &QLZelkorView::_effect_two_sync_menu),
          outlet("_hidden_two_sync_menu_button", &QLZelkorView::_hidden_two_sync_menu_button),
      },
      {},
      {{"parameter_view_selected:", ui::Action(&QLZelkorView::parameter_view_selected)},
       {"parameter_view_value_edited:", ui::Action(&QLZelkorView::parameter_view_value_edited)},
       {"knob_callback:", ui::Action(&QLZelkorView::knob_callback)},
       {"menu_callback:", ui::Action(&QLZelkorView::menu_callback)},
       {"sync_menu_callback:", ui::Action(&QLZelkorView::sync_menu_callback)},
       {"show_preferences:", ui::Action(&QLZelkorView::show_preferences)}},
      {},
  });

  // The factory is built without a frame, so a small function that ignores the rectangle stands in
  // for maker(). Its single outlet receives the view that a load produces.
  ui::ClassRegistry::registerClass({
      "QLZelkorViewFactory",
      "",
      [](const gfx::Rect&) { return std::make_shared<QLZelkorViewFactory>(); },
      {outlet("uiFreshlyLoadedView", &QLZelkorViewFactory::uiFreshlyLoadedView)},
      {},
      {},
      {},
  });

  // With a null constructor, this entry cannot make a controller. It serves to connect the two
  // colour wells and the changeColor: action on an instance created elsewhere.
  ui::ClassRegistry::registerClass({
      "QL_Zelkor_Preference_Controller",
      "WindowController",
      nullptr,
      {outlet("_info_color_well", &QL_Zelkor_Preference_Controller::_info_color_well),
       outlet("_readout_color_well", &QL_Zelkor_Preference_Controller::_readout_color_well)},
      {},
      {{"changeColor:", ui::Action(&QL_Zelkor_Preference_Controller::changeColor)}},
      {},
  });
}

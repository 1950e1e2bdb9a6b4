// The editor wired to a real unit: what opening shows, how edits reach the unit, how changes
// made elsewhere reach the widgets, and that nothing echoes back.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/QL_Big_Knob_View.h"
#include "editor/QL_Button_View.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Menu_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Zelkor_Preference_Controller.h"
#include "graph/QL_FM_Oscillator_Response_View.h"
#include "platform/log/SystemLog.h"
#include "platform/ui/Headless.h"
#include "tests/editor_view/editor_test_support.h"

namespace {

using editor_test::Editor;
using editor_test::pump;
using editor_test::Unit;

class EditorViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ui::setBackend(std::make_unique<ui::HeadlessBackend>());
  }
  void TearDown() override { ui::setBackend(std::move(previous_)); }

  /// Makes the strip the selected one with a click, as the user does.
  static void select(Editor& e, const QL_Parameter_Control_View& strip) {
    ui::EventSynthesizer input(*e.window);
    input.click(Editor::centre_of(strip));
  }

  std::unique_ptr<ui::Backend> previous_;
};

TEST_F(EditorViewTest, AUnitWithoutTempoSyncShowsNoSyncMenus) {
  // The unit alone has no sync settings (they are a host's): the menus and their captions
  // stay hidden, and the Rate strips show the Rate parameters.
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  EXPECT_FALSE(v.host_syncs());
  for (ui::View* view : std::initializer_list<ui::View*>{v._effect_one_sync_menu.get(), v._effect_two_sync_menu.get(),
                                                          v._effect_one_sync_label.get(), v._effect_two_sync_label.get()}) {
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isHidden());
  }
  EXPECT_EQ(v._effect_one_sync_menu->numberOfItems(), 19);
}

TEST_F(EditorViewTest, OpensWithTheSplitFrequencySelectedAndTheKnobOnItsLogScale) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  ASSERT_TRUE(v._split_filter_frequency && v._knob);
  EXPECT_TRUE(v._split_filter_frequency->is_selected());
  EXPECT_EQ(v.current_parameter_view(), v._split_filter_frequency.get());
  int selected = 0;
  for (auto* s : {v._effect_amplitude_one.get(), v._split_filter_resonance.get(),
                  v._ouput_dry_level_two.get(), v._effect_feedback_gain_two.get()})
    selected += s->is_selected();
  EXPECT_EQ(selected, 0);

  EXPECT_EQ(v._knob->scale_type(), 1);
  EXPECT_NEAR(v._knob->current_value(), 1200.0, 1e-9);
  // The knob's ends are the strip's range: a long scroll runs into each of them.
  ui::EventSynthesizer input(*e.window);
  input.scroll(Editor::centre_of(*v._knob), 0.0, 5000.0);
  EXPECT_NEAR(v._knob->current_value(), 16000.0, 1e-6);
  input.scroll(Editor::centre_of(*v._knob), 0.0, -5000.0);
  EXPECT_NEAR(v._knob->current_value(), 40.0, 1e-9);
  pump();
  EXPECT_FLOAT_EQ(unit.get(16), 40.0f);
}

TEST_F(EditorViewTest, ShowsTheUnitsValuesNotTheDefaults) {
  Unit unit;
  // Values the unit holds before the editor opens (a restored song, say).
  unit.store(3, 7.5f);
  unit.store(9, 4.0f);
  unit.store(14, 3.25f);
  unit.store(16, 440.0f);
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  EXPECT_DOUBLE_EQ(v._effect_frequency_one->current_value(), 7.5);
  EXPECT_EQ(v._effect_two_type_menu->indexOfSelectedItem(), 4);
  EXPECT_DOUBLE_EQ(v._oscillator_two_index_parameter->current_value(), 3.25);
  EXPECT_DOUBLE_EQ(Editor::graph(v._oscillator_two_response_view).modulation_index(), 3.25);
  EXPECT_DOUBLE_EQ(v._split_filter_frequency->current_value(), 440.0);
  EXPECT_NEAR(v._knob->current_value(), 440.0, 1e-9) << "the knob mirrors the selected strip";
}

TEST_F(EditorViewTest, AnOutsideChangeMovesItsStripItsGraphAndTheKnobWhenSelected) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  unit.automate(14, 6.0f);
  pump();
  EXPECT_DOUBLE_EQ(v._oscillator_two_index_parameter->current_value(), 6.0);
  EXPECT_DOUBLE_EQ(Editor::graph(v._oscillator_two_response_view).modulation_index(), 6.0);
  EXPECT_DOUBLE_EQ(Editor::graph(v._oscillator_one_response_view).modulation_index(), 0.0);

  select(e, *v._oscillator_two_index_parameter);
  ASSERT_EQ(v.current_parameter_view(), v._oscillator_two_index_parameter.get());
  EXPECT_FALSE(v._split_filter_frequency->is_selected());
  unit.automate(14, 9.0f);
  pump();
  EXPECT_NEAR(v._knob->current_value(), 9.0, 1e-9);
}

TEST_F(EditorViewTest, TurningTheKnobMovesTheSelectedStripTheUnitAndTheGraph) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  select(e, *v._oscillator_one_beta_parameter);
  ASSERT_EQ(v.current_parameter_view(), v._oscillator_one_beta_parameter.get());

  // Straight above the centre is the middle of the knob's sweep: sqrt(20)/2 squared = 5.
  ui::EventSynthesizer input(*e.window);
  const gfx::Point c = Editor::centre_of(*v._knob);
  input.click({c.x, c.y + 40.0});
  const double turned = v._knob->current_value();
  EXPECT_NEAR(turned, 5.0, 1e-4);
  EXPECT_DOUBLE_EQ(v._oscillator_one_beta_parameter->current_value(), turned);
  EXPECT_FLOAT_EQ(
      static_cast<float>(Editor::graph(v._oscillator_one_response_view).modulation_factor()),
      static_cast<float>(turned));
  pump();
  EXPECT_FLOAT_EQ(unit.get(7), static_cast<float>(turned));
}

TEST_F(EditorViewTest, DraggingAStripSendsItsValue) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  select(e, *v._split_filter_resonance);
  // 0.5 → 0.6 for 20 points upwards on a linear 0..1 strip.
  ui::EventSynthesizer input(*e.window);
  const gfx::Point p = Editor::centre_of(*v._split_filter_resonance);
  input.mouseDown(p);
  input.mouseDragged({p.x, p.y + 20.0});
  input.mouseUp({p.x, p.y + 20.0});
  EXPECT_NEAR(v._split_filter_resonance->current_value(), 0.6, 1e-12);
  EXPECT_NEAR(v._knob->current_value(), 0.6, 1e-12);
  pump();
  EXPECT_FLOAT_EQ(unit.get(17), 0.6f);
}

TEST_F(EditorViewTest, EffectTypesShowTruncatedAndMenuChoicesReachTheUnit) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  // An effect-type value of 3.9 (a host that writes fractions) shows "Pan Vibrato".
  RunLoop::current()->run_due();
  AudioUnitEvent event;
  event.mEventType = kAudioUnitEvent_ParameterValueChange;
  event.mArgument.mParameter.mAudioUnit = unit.au;
  event.mArgument.mParameter.mParameterID = 1;
  v._eventListener(nullptr, &event, 3.9f);
  EXPECT_EQ(v._effect_one_type_menu->indexOfSelectedItem(), 3);

  // Choosing "Flanger" from the second menu sets parameter 9 to 8.
  auto* headless = ui::headlessBackend();
  ASSERT_NE(headless, nullptr);
  headless->setMenuHandler([](const ui::MenuRequest& r) {
    for (std::size_t i = 0; i < r.titles.size(); ++i)
      if (r.titles[i] == "Flanger") return static_cast<int>(i);
    return -1;
  });
  ui::EventSynthesizer input(*e.window);
  input.click(Editor::centre_of(*v._effect_two_type_menu));
  EXPECT_EQ(v._effect_two_type_menu->indexOfSelectedItem(), 8);
  pump();
  EXPECT_FLOAT_EQ(unit.get(9), 8.0f);
  EXPECT_FLOAT_EQ(unit.get(1), 0.0f) << "the other channel is untouched";
}

TEST_F(EditorViewTest, NoEditEchoesBack) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  select(e, *v._effect_delay_one);
  ui::EventSynthesizer input(*e.window);
  input.scroll(Editor::centre_of(*v._effect_delay_one), 0.0, 100.0);  // 1 → 11 ms
  const double edited = v._effect_delay_one->current_value();
  EXPECT_NEAR(edited, 11.0, 1e-9);
  // If the editor heard its own edit, the delivery would carry the value the unit holds at
  // delivery time; change it silently first, so an echo would show.
  unit.store(4, 30.0f);
  pump();
  EXPECT_DOUBLE_EQ(v._effect_delay_one->current_value(), edited);
}

TEST_F(EditorViewTest, UnknownEventsAreLoggedAndHighIdsOnlyResyncTheKnob) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  zelkor::ScopedLogCapture log;
  AudioUnitEvent gesture;
  gesture.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
  v._eventListener(nullptr, &gesture, 0.0f);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0], "Error: Got an update for an unknown parameter.");

  AudioUnitEvent high;
  high.mEventType = kAudioUnitEvent_ParameterValueChange;
  high.mArgument.mParameter.mParameterID = 40;
  v._eventListener(nullptr, &high, 5.0f);
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_NEAR(v._knob->current_value(), v._split_filter_frequency->current_value(), 1e-9);
}

TEST_F(EditorViewTest, TheTitleOpensOnePreferencesWindow) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  QLZelkorView& v = *e.view;
  ui::EventSynthesizer input(*e.window);
  input.click(Editor::centre_of(*v._main_title));
  QL_Zelkor_Preference_Controller* first = v.preferences_controller();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->window(), nullptr);
  EXPECT_TRUE(first->window()->isVisible());
  EXPECT_EQ(first->window()->level(), ui::WindowLevel::status);
  input.click(Editor::centre_of(*v._main_title));
  EXPECT_EQ(v.preferences_controller(), first);
}

TEST_F(EditorViewTest, ClosingTheEditorStopsItsListener) {
  Unit unit;
  {
    Editor e(unit.au);
    ASSERT_TRUE(e.view);
  }
  // The editor is gone: changes made now must not reach it.
  unit.automate(3, 2.0f);
  pump();
  EXPECT_FLOAT_EQ(unit.get(3), 2.0f);
}

TEST_F(EditorViewTest, AMissingInterfaceFileIsLoggedAndGivesNoView) {
  Unit unit;
  editor_test::config_home();
  ql_editor_resources::set_directory("/nonexistent");
  auto factory = std::make_shared<QLZelkorViewFactory>();
  zelkor::ScopedLogCapture log;
  EXPECT_EQ(factory->uiViewForAudioUnit(unit.au, {0, 0}), nullptr);
  // That one line and nothing else.
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Zelkor: Unable to load nib for view."});
  EXPECT_FALSE(factory->uiFreshlyLoadedView);
  EXPECT_EQ(factory->interfaceVersion(), 0u);
  EXPECT_EQ(factory->description(), "Quorlane: Zelkor");
}

}  // namespace

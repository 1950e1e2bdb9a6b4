// The colour preferences as the editor uses them: defaults written on first use, a lone key
// reset with the other, a value that does not read back taken as its default, a chosen colour
// stored at once and used by editors opened afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/QL_Button_View.h"
#include "editor/QL_Label_View.h"
#include "editor/QL_Menu_View.h"
#include "editor/QL_Parameter_Control_View.h"
#include "editor/QL_Zelkor_Preference_Controller.h"
#include "editor/QL_Zelkor_Preferences.h"
#include "graph/QL_FM_Oscillator_Response_View.h"
#include "platform/core_foundation/CFPreferences.h"
#include "platform/ui/ColorArchive.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/Headless.h"
#include "tests/editor_view/editor_test_support.h"

namespace {

using editor_test::Editor;
using editor_test::Unit;

// Passing null as `data` removes the key, which is how SetUp clears both colours. The write goes
// to the any-application, current-user, current-host domain. A failed ASSERT here returns from
// this helper only, so the calling test carries on.
void set_raw(const char* key, const CFPreferencesData* data) {
  CFPreferencesSetValue(key, data, kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
                        kCFPreferencesCurrentHost);
  ASSERT_TRUE(CFPreferencesSynchronize(kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
                                       kCFPreferencesCurrentHost));
}

class PreferencesWiringTest : public ::testing::Test {
 protected:
  // The configuration folder is set before any preference is touched, so the writes below land in
  // the tests' own file. Clearing both keys gives each test the first-use state, whichever test
  // ran before.
  void SetUp() override {
    editor_test::config_home();
    previous_ = ui::setBackend(std::make_unique<ui::HeadlessBackend>());
    set_raw(ql_preferences::info_color_key, nullptr);
    set_raw(ql_preferences::readout_color_key, nullptr);
  }
  void TearDown() override { ui::setBackend(std::move(previous_)); }
  std::unique_ptr<ui::Backend> previous_;
};

// These repeat the expected defaults instead of asking the code under test for them. They are
// compared with ==, so a colour has to come back from its archived form exactly.
const ui::Color kInfoDefault = ui::Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0);
const ui::Color kReadoutDefault = ui::Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0);

TEST_F(PreferencesWiringTest, FirstUseWritesBothDefaultsToTheFile) {
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  EXPECT_TRUE(std::filesystem::exists(editor_test::preferences_file()));
  EXPECT_EQ(ql_preferences::read_color(ql_preferences::info_color_key), kInfoDefault);
  EXPECT_EQ(ql_preferences::read_color(ql_preferences::readout_color_key), kReadoutDefault);
  // Checking a strip as well as the file shows that the defaults reach the widgets in the same
  // opening that writes them.
  EXPECT_EQ(e.view->_effect_amplitude_one->readout_color(), kReadoutDefault);
  EXPECT_EQ(e.view->_effect_amplitude_one->info_color(), kInfoDefault);
}

TEST_F(PreferencesWiringTest, ALoneKeyIsResetWithTheOther) {
  // Green differs from both defaults, so a stored value that survived the opening would fail the
  // check on the readout key.
  const auto green = ui::archiveColor(ui::Color::colorWithDeviceRed(0, 1, 0, 1));
  set_raw(ql_preferences::readout_color_key, &green);
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  EXPECT_EQ(ql_preferences::read_color(ql_preferences::readout_color_key), kReadoutDefault);
  EXPECT_EQ(ql_preferences::read_color(ql_preferences::info_color_key), kInfoDefault);
}

TEST_F(PreferencesWiringTest, AValueThatDoesNotReadBackGivesTheDefault) {
  const CFPreferencesData garbage = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'l', 'o', 'u', 'r'};
  const auto red = ui::archiveColor(ui::Color::colorWithDeviceRed(1, 0, 0, 1));
  // Both keys are present here, so this is not the lone-key case: red must be kept while the
  // unreadable readout value alone falls back to its default.
  set_raw(ql_preferences::info_color_key, &red);
  set_raw(ql_preferences::readout_color_key, &garbage);
  Unit unit;
  Editor e(unit.au);
  ASSERT_TRUE(e.view);
  EXPECT_EQ(e.view->_effect_amplitude_one->info_color(), ui::Color::colorWithDeviceRed(1, 0, 0, 1));
  EXPECT_EQ(e.view->_effect_amplitude_one->readout_color(), kReadoutDefault);
}

TEST_F(PreferencesWiringTest, AChosenColourIsStoredAtOnceAndUsedByTheNextEditor) {
  Unit unit;
  Editor first(unit.au);
  ASSERT_TRUE(first.view);
  ui::EventSynthesizer input(*first.window);
  input.click(Editor::centre_of(*first.view->_main_title));
  QL_Zelkor_Preference_Controller* controller = first.view->preferences_controller();
  ASSERT_NE(controller, nullptr);
  ASSERT_TRUE(controller->_readout_color_well && controller->_info_color_well);
  EXPECT_EQ(controller->_readout_color_well->color(), kReadoutDefault);
  EXPECT_EQ(controller->_info_color_well->color(), kInfoDefault);

  const ui::Color chosen = ui::Color::colorWithDeviceRed(0.1, 0.9, 0.3, 1.0);
  // The well gets its colour before the action runs, and the test calls the action itself with the
  // well as sender. Reading the preference back right after shows that no closing or later save is
  // needed.
  controller->_readout_color_well->setColor(chosen);
  controller->changeColor(*controller->_readout_color_well);
  EXPECT_EQ(ql_preferences::read_color(ql_preferences::readout_color_key), chosen);

  // Any other sender is ignored.
  auto stranger = std::make_shared<ui::ColorWell>(gfx::Rect(0, 0, 10, 10));
  // White is neither the info default nor the chosen colour, so a write made for this sender would
  // show. The info key is checked next, and the readout key through the second editor below.
  stranger->setColor(ui::Color::colorWithDeviceRed(1, 1, 1, 1));
  controller->changeColor(*stranger);
  EXPECT_EQ(ql_preferences::read_color(ql_preferences::info_color_key), kInfoDefault);

  EXPECT_EQ(first.view->_effect_amplitude_one->readout_color(), kReadoutDefault)
      << "an open editor keeps its colours";
  // The second editor opens while the first is still open, so the new colour comes from the stored
  // preference and not from a restart.
  Editor second(unit.au);
  ASSERT_TRUE(second.view);
  EXPECT_EQ(second.view->_effect_amplitude_one->readout_color(), chosen);
  EXPECT_EQ(Editor::graph(second.view->_oscillator_one_response_view).text_color(), chosen);
}

}  // namespace

/*
 * Keeps colours as archived data in the user's preferences. Reading, writing and synchronising
 * must all name the same application, user and host domain, or a stored value would not be found
 * again.
 */
#include "editor/QL_Zelkor_Preferences.h"

#include "platform/core_foundation/CFPreferences.h"
#include "platform/ui/ColorArchive.h"

namespace ql_preferences {

ui::Color default_info_color() { return ui::Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0); }

ui::Color default_readout_color() {
  return ui::Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0);
}

bool is_stored(const char* key) {
  // Tests presence without unarchiving, so this can be true where read_color returns nothing.
  return CFPreferencesCopyValue(key, kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
                                kCFPreferencesCurrentHost)
      .has_value();
}

std::optional<ui::Color> read_color(const char* key) {
  auto data = CFPreferencesCopyValue(key, kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
                                     kCFPreferencesCurrentHost);
  if (!data) return std::nullopt;
  // Data that does not unarchive to a colour comes back empty like a missing key, so a caller's
  // value_or covers both cases.
  return ui::unarchiveColor(*data);
}

void write_color(const char* key, const ui::Color& color) {
  const CFPreferencesData data = ui::archiveColor(color);
  CFPreferencesSetValue(key, &data, kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
                        kCFPreferencesCurrentHost);
}

bool synchronize() {
  return CFPreferencesSynchronize(kCFPreferencesAnyApplication, kCFPreferencesCurrentUser,
                                  kCFPreferencesCurrentHost);
}

}  // namespace ql_preferences

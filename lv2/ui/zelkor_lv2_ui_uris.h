// Where the LV2 UI, the TTL generator and the UI's tests meet: the UI's URI, its binary in the
// bundle, the editor it shows and the UI's private diagnostics.
#pragma once

#include <cstdint>

namespace zelkor_lv2 {

/// The one UI of both plug-ins, an X11 UI that embeds in the host's parent window.
inline constexpr const char* kUIURI = "https://zelkor.org/lv2/zelkor#ui";
/// The UI module, relative to the bundle.
inline constexpr const char* kUIBinary = "zelkor_lv2_ui.so";
/// The editor module the UI opens, relative to the bundle.
inline constexpr const char* kEditorModule = "QLZelkorViewFactory.bundle/QLZelkorViewFactory.so";
/// The factory class that opening the editor module registers with the view layer.
inline constexpr const char* kEditorFactoryClass = "QLZelkorViewFactory";

/// Extension data of the UI under this URI: counters that show whether closing a UI left
/// anything behind. Hosts have no use for it; the tests ask it.
inline constexpr const char* kUIDiagnosticsURI = "https://zelkor.org/lv2/zelkor#uiDiagnostics";

struct UIDiagnostics {
  /// UI instances made and not yet cleaned up. UI thread.
  std::uint32_t (*open_instances)();
  /// Editor views that are still alive, whether or not their instance was cleaned up; each
  /// holds an event listener, so once every instance is cleaned up this must be 0. UI thread.
  std::uint32_t (*live_editor_views)();
};

}  // namespace zelkor_lv2

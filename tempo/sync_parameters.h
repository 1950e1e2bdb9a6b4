// The tempo-sync settings as the editor reaches them: host parameters beside the unit's 22,
// set and announced through the same parameter services. They belong to the host, not to the
// unit (which refuses these ids): the LV2 UI's stand-in maps them to the plug-in's sync and
// effective-rate ports, zelkor-editor keeps them itself. A host that does not answer them has
// no tempo sync, and the editor then shows no sync menus.
#pragma once

#include <cstdint>

namespace zelkor_tempo {

/// Channel c's sync setting (a note value's number, 0 = off): kSyncParameter + c.
inline constexpr std::uint32_t kSyncParameter = 1000;
/// The Rate channel c runs at, Hz (read only): kEffectiveRateParameter + c.
inline constexpr std::uint32_t kEffectiveRateParameter = 1002;

/// The unit's parameter a synced channel c drives: its Rate (Rate One 3, Rate Two 11).
inline constexpr std::uint32_t kSyncedRateParameters[2] = {3, 11};

inline constexpr bool is_sync_parameter(std::uint32_t id) {
  return id >= kSyncParameter && id < kEffectiveRateParameter + 2;
}

}  // namespace zelkor_tempo

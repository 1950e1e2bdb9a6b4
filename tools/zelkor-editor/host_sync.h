// Tempo sync in the standalone editor: the host's sync settings, answered as the host
// parameters the editor's sync menus use (tempo/sync_parameters.h). There is no transport
// here; with a tempo (--tempo) choosing a note value sets the channel's Rate parameter to one
// cycle per note value, as a host with a tempo would, without one it keeps the setting and
// leaves Rate as it is (as a plug-in host without transport does). Main thread only.
#pragma once

#include <optional>

#include "platform/audio_unit/AUComponent.h"
#include "tempo/note_value.h"

namespace zelkor_editor {

class HostSync {
 public:
  /// Answers the sync parameters for `unit` from now on, by taking over its entry for the
  /// parameter calls (everything else goes on to the unit). One per process.
  HostSync(AudioUnit unit, std::optional<double> tempo);
  /// Gives the unit its own entry back; the unit must still be open.
  ~HostSync();
  HostSync(const HostSync&) = delete;
  HostSync& operator=(const HostSync&) = delete;

  void set_tempo(std::optional<double> bpm) noexcept { tempo = bpm; }

 private:
  static OSStatus dispatch(ComponentParameters* params, AudioComponentInstance instance);
  OSStatus set_sync(std::uint32_t channel, float value);

  AudioUnit unit;
  ComponentEntryPoint unit_entry;
  std::optional<double> tempo;
  zelkor_tempo::NoteValue notes[2] = {zelkor_tempo::NoteValue::off, zelkor_tempo::NoteValue::off};
};

}  // namespace zelkor_editor

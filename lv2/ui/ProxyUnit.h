// The unit as the LV2 UI's editor sees it. An LV2 UI has no unit to talk to, only the host's
// port writes and port events, so the editor is given this stand-in: an AudioUnit whose
// parameter store holds the control ports' last values and whose parameter writes become the
// host's port writes. The editor and the unit exchange nothing but parameter values and
// change events, so this is all the editor needs: its AUParameterSet reaches the host, and
// the host's port events, announced as parameter changes, reach the editor's listener.
#pragma once

#include <array>
#include <cstdint>

#include "lv2/zelkor_lv2_ports.h"
#include "platform/audio_unit/AUComponent.h"

namespace zelkor_lv2 {

/// The host's write function of the LV2 UI API (LV2UI_Write_Function).
using PortWriteFunction = void (*)(void* controller, std::uint32_t port_index,
                                   std::uint32_t buffer_size, std::uint32_t port_protocol,
                                   const void* buffer);

/// A parameter-only AudioUnit for one UI instance. Answers AudioUnitGetParameter and
/// AudioUnitSetParameter for the 22 parameters (global scope, element 0); every other call
/// is refused with an error code. It is made and destroyed by its UI, never opened with
/// AudioComponentInstanceNew or closed with AudioComponentInstanceDispose. All of it runs on
/// the host's UI thread.
class ProxyUnit : public ComponentInstanceRecord {
 public:
  /// Starts with every parameter at its default. `write` may be null (a host that takes no
  /// writes): the values are still kept. With the plug-in's `layout` it also answers the
  /// tempo-sync host parameters (tempo/sync_parameters.h) through the plug-in's sync ports
  /// (read and written) and effective-rate ports (read only). UI thread.
  ProxyUnit(PortWriteFunction write, void* controller, const PluginLayout* layout = nullptr);
  ProxyUnit(const ProxyUnit&) = delete;
  ProxyUnit& operator=(const ProxyUnit&) = delete;

  /// The unit handle to give the editor.
  AudioUnit unit() { return this; }

  /// Takes a control port's value from the host (a port event), clamped to the parameter's
  /// range. Returns whether the stored value changed, that is whether the editor must hear
  /// of it; a port that is not a parameter, a value that is not a number and a value equal
  /// to the stored one change nothing. Never writes to the host. UI thread.
  bool take_host_value(std::uint32_t port, float value);
  /// The parameter a port stands for: its index for a control port, a sync host parameter for
  /// a tempo-sync port. UI thread.
  AudioUnitParameterID parameter_of_port(std::uint32_t port) const;

  /// The stored value of parameter `id` (< kControlPortCount). UI thread.
  float value(std::uint32_t id) const { return values_[id]; }

 private:
  static OSStatus dispatch(ComponentParameters* params, AudioComponentInstance instance);
  OSStatus get_parameter(const ComponentParameters& p) const;
  OSStatus set_parameter(const ComponentParameters& p);

  std::array<float, kControlPortCount> values_{};
  /// The sync ports (note values) and the effective-rate ports, per channel.
  std::array<float, 4> sync_values_{0.0f, 0.0f, 1.0f, 1.0f};
  const PluginLayout* layout_;
  PortWriteFunction write_;
  void* controller_;
};

}  // namespace zelkor_lv2

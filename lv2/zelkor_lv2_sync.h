// Tempo sync in the LV2 plug-in: each effect channel's sync port (off, or a note value) and
// the host's transport (time:Position on the atom input: time:bar and time:barBeat, or
// time:beat, or time:frame; time:beatsPerMinute, time:beatsPerBar, time:beatUnit,
// time:speed; what a report leaves out keeps its last value) decide that channel's Rate
// parameter, and where in run() the unit's LFOs restart so that a cycle begins on the beat
// grid.
//
// The unit knows nothing of tempo. It is driven as any host drives it: a synced channel's
// Rate parameter is set to one LFO cycle per note value at the host's tempo (limited to
// 20 Hz), and since a Rate change restarts the LFOs of both channels (each back to its phase
// offset, the start of a cycle), the change is handed over exactly at the frame where the
// next cycle of every synced channel starts on the song's beat grid; run() is split there.
// That happens whenever the LFOs are out of step: the transport starts or jumps, the tempo or
// meter changes, a sync setting changes, or another change (effect type, oscillator values,
// the other channel's Rate, activate()) restarted the LFOs off the grid. While the tempo
// holds, nothing is handed over and the LFOs stay in step by themselves.
//
// A grid restart is asked for a fade ahead of its grid point, so it can never land on a point
// closer than that. Where the song itself is discontinuous (the transport starts, or jumps)
// and the position reported lies on a cycle start of every synced channel (within half a
// frame, at the frame of the report: a start from bar 0, a jump to a bar line), the LFOs
// restart at that very frame without a fade instead, so that the first cycle is on the grid;
// a jump that finds them in step leaves them alone, as always. The first report after
// instantiation counts as a start.
//
// With the transport stopped, a synced channel free-runs at the synced rate. Without any
// transport from the host (no atom port connected, or no time:Position ever received) the
// sync ports do nothing and the Rate ports work as they always did.
#pragma once

#include <cstdint>

#include "lv2/atom/atom.h"
#include "lv2/urid/urid.h"
#include "tempo/note_value.h"

namespace zelkor_lv2 {

class TransportSync {
 public:
  /// What run() is to hand to the unit at a frame: for each channel whose bit is set in
  /// `hand`, its Rate parameter set to `rate` (Hz); with `restart` and no Rate to hand, a
  /// restart of the LFOs all the same. Setting a Rate restarts the LFOs. A grid restart is
  /// asked for `lead` frames (set_lead) before the grid point, so that a change which takes
  /// that long to land (a fade down) lands on it; with `at_once` the restart is the jump of
  /// the transport itself, due at this very frame without a fade, together with the Rates.
  struct Handover {
    std::uint32_t hand = 0;  ///< bit c: channel c
    float rate[2] = {0.0f, 0.0f};
    bool restart = false;
    bool at_once = false;
  };

  /// Instantiation thread. Maps the URIs it reads (none without a map: then the transport is
  /// never read and sync never drives anything).
  void init(const LV2_URID_Map* map, double sample_rate) noexcept;

  /// Any thread between runs: the ports' buffers (null: not connected).
  void connect_sync(std::uint32_t channel, const float* port) noexcept { sync_ports[channel] = port; }
  void connect_transport(const LV2_Atom_Sequence* port) noexcept { transport_port = port; }

  /// activate(): the unit restarts at the next run, off the grid.
  void reset() noexcept;
  /// How many frames after it is asked for a restart takes effect (0: at once).
  void set_lead(std::uint32_t frames) noexcept { lead = frames; }

  /// Audio thread, first thing in run(n): reads the sync ports and takes the block's
  /// transport events. Returns the channels (bits) whose sync was just turned off, whose Rate
  /// port must be handed over again.
  std::uint32_t begin(std::uint32_t frames) noexcept;

  /// True when channel c's Rate comes from the tempo (transport known, sync on); run() then
  /// leaves that channel's Rate port alone.
  bool drives(std::uint32_t channel) const noexcept {
    return transport_known && notes[channel] != zelkor_tempo::NoteValue::off;
  }

  /// The LFOs restarted at the start of this block for another reason; they come back into
  /// step at the next cycle start.
  void restarted_off_grid() noexcept {
    out_of_step = true;
    anchor_known = false;
  }

  /// Audio thread. Takes the transport events up to `frame` (frames of the block, in order,
  /// from 0 to the block's length) and says what to hand to the unit before rendering from
  /// `frame` on.
  Handover at(std::uint32_t frame) noexcept;
  /// The next frame after `frame` at which at() has something to do, or the block's length.
  std::uint32_t next_boundary(std::uint32_t frame) const noexcept;

  /// The frames from now to the scheduled restart on the grid, or -1 when none is due.
  std::int64_t restart_in() const noexcept { return restart_countdown; }

 private:
  /// Takes a time:Position; true when it says the song is discontinuous there (the first
  /// report, a start from stopped, a jump of the position).
  bool read_position(const LV2_Atom_Object* object) noexcept;
  void schedule() noexcept;
  /// The synced channels' rates, those that changed; `on_grid`: this is a restart on the grid,
  /// `ahead` frames from now, which also hands an unchanged rate so that the LFOs restart.
  Handover hand_rates(bool on_grid, std::int64_t ahead) noexcept;
  /// Beats from song position `from` to the next cycle start that every synced channel
  /// shares (0 within half a frame of one; negative with no channel synced).
  double beats_to_shared_start(double from) const noexcept;
  /// Whether the transport rolls and its position lies on such a start.
  bool on_cycle_start() const noexcept;
  /// Whether every synced channel's LFO, running at the rate it has, is at the start of a
  /// cycle (within a frame) `ahead` frames from now: a restart there would change nothing.
  bool in_step(std::int64_t ahead) const noexcept;
  double number(const LV2_Atom* atom, double fallback) const noexcept;
  /// The rate channel c follows now (the tempo at the transport's speed; a stopped
  /// transport's tempo as if playing).
  float target_rate(std::uint32_t channel) const noexcept;
  bool rolling() const noexcept { return speed > 0.0; }

  struct Uris {
    LV2_URID atom_blank = 0, atom_object = 0, atom_float = 0, atom_double = 0, atom_int = 0,
             atom_long = 0, time_position = 0, time_bar = 0, time_bar_beat = 0,
             time_beats_per_bar = 0, time_beats_per_minute = 0, time_beat_unit = 0,
             time_speed = 0, time_beat = 0, time_frame = 0;
  } uris;
  bool mapped = false;
  double sample_rate = 48000.0;

  const float* sync_ports[2] = {nullptr, nullptr};
  const LV2_Atom_Sequence* transport_port = nullptr;

  zelkor_tempo::NoteValue notes[2] = {zelkor_tempo::NoteValue::off, zelkor_tempo::NoteValue::off};
  float handed_rate[2] = {0.0f, 0.0f};  ///< the Rate this sync last set, per channel
  bool handed[2] = {false, false};      ///< handed_rate holds a value the unit has

  // The transport as last reported and extrapolated to `cursor`.
  bool transport_known = false;
  zelkor_tempo::Tempo tempo;
  double speed = 0.0;
  double position = 0.0;  ///< song beats at `cursor`
  bool position_known = false;

  // This block.
  std::uint32_t block_frames = 0;
  std::uint32_t cursor = 0;
  const LV2_Atom_Event* next_event = nullptr;
  bool out_of_step = true;
  std::uint32_t lead = 0;
  // Where the LFOs last restarted, in frames since init() (`clock` is now), when it was this
  // sync's doing; unknown after any other restart.
  std::int64_t clock = 0;
  std::int64_t anchor = 0;
  bool anchor_known = false;
  bool rates_now = false;  ///< a channel just started following the tempo
  std::int64_t restart_countdown = -1;  ///< frames from `cursor`
};

}  // namespace zelkor_lv2

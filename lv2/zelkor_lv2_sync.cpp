#include "lv2/zelkor_lv2_sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "lv2/atom/util.h"
#include "lv2/time/time.h"
#include "tempo/beat_grid.h"

namespace zelkor_lv2 {

using zelkor_tempo::NoteValue;

namespace {

/// A reported position this far (in frames) from where the last one said the transport would
/// be is a jump; hosts round their positions, so a frame or two is not.
constexpr double kJumpFrames = 2.0;

}  // namespace

void TransportSync::init(const LV2_URID_Map* map, double rate) noexcept {
  sample_rate = rate;
  mapped = map != nullptr && map->map != nullptr;
  if (!mapped) return;
  const auto m = [map](const char* uri) { return map->map(map->handle, uri); };
  uris.atom_blank = m(LV2_ATOM__Blank);
  uris.atom_object = m(LV2_ATOM__Object);
  uris.atom_float = m(LV2_ATOM__Float);
  uris.atom_double = m(LV2_ATOM__Double);
  uris.atom_int = m(LV2_ATOM__Int);
  uris.atom_long = m(LV2_ATOM__Long);
  uris.time_position = m(LV2_TIME__Position);
  uris.time_bar = m(LV2_TIME__bar);
  uris.time_bar_beat = m(LV2_TIME__barBeat);
  uris.time_beats_per_bar = m(LV2_TIME__beatsPerBar);
  uris.time_beats_per_minute = m(LV2_TIME__beatsPerMinute);
  uris.time_beat_unit = m(LV2_TIME__beatUnit);
  uris.time_speed = m(LV2_TIME__speed);
  uris.time_beat = m(LV2_TIME__beat);
  uris.time_frame = m(LV2_TIME__frame);
}

void TransportSync::reset() noexcept {
  out_of_step = true;
  anchor_known = false;
  restart_countdown = -1;
}

std::uint32_t TransportSync::begin(std::uint32_t frames) noexcept {
  block_frames = frames;
  cursor = 0;
  next_event = nullptr;
  if (mapped && transport_port != nullptr && transport_port->atom.size >= sizeof(LV2_Atom_Sequence_Body)) {
    next_event = lv2_atom_sequence_begin(&transport_port->body);
    if (lv2_atom_sequence_is_end(&transport_port->body, transport_port->atom.size, next_event)) {
      next_event = nullptr;
    }
  }

  std::uint32_t released = 0;
  for (std::uint32_t c = 0; c < 2; ++c) {
    const NoteValue note =
        sync_ports[c] != nullptr ? zelkor_tempo::note_value_from_number(*sync_ports[c]) : NoteValue::off;
    if (note == notes[c]) continue;
    const bool was_driving = drives(c);
    notes[c] = note;
    rates_now = true;
    if (was_driving && !drives(c)) {
      released |= 1u << c;
      handed[c] = false;
    }
    out_of_step = true;
  }
  return released;
}

double TransportSync::number(const LV2_Atom* atom, double fallback) const noexcept {
  if (atom == nullptr) return fallback;
  double value = fallback;
  if (atom->type == uris.atom_float && atom->size >= sizeof(float)) {
    value = static_cast<double>(reinterpret_cast<const LV2_Atom_Float*>(atom)->body);
  } else if (atom->type == uris.atom_double && atom->size >= sizeof(double)) {
    value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
  } else if (atom->type == uris.atom_int && atom->size >= sizeof(std::int32_t)) {
    value = static_cast<double>(reinterpret_cast<const LV2_Atom_Int*>(atom)->body);
  } else if (atom->type == uris.atom_long && atom->size >= sizeof(std::int64_t)) {
    value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
  }
  return std::isfinite(value) ? value : fallback;
}

bool TransportSync::read_position(const LV2_Atom_Object* object) noexcept {
  const LV2_Atom* bar = nullptr;
  const LV2_Atom* bar_beat = nullptr;
  const LV2_Atom* beats_per_bar = nullptr;
  const LV2_Atom* beats_per_minute = nullptr;
  const LV2_Atom* beat_unit = nullptr;
  const LV2_Atom* new_speed = nullptr;
  const LV2_Atom* beat = nullptr;
  const LV2_Atom* frame = nullptr;
  lv2_atom_object_get(object, uris.time_bar, &bar, uris.time_bar_beat, &bar_beat,
                      uris.time_beats_per_bar, &beats_per_bar, uris.time_beats_per_minute,
                      &beats_per_minute, uris.time_beat_unit, &beat_unit, uris.time_speed,
                      &new_speed, uris.time_beat, &beat, uris.time_frame, &frame, 0);

  zelkor_tempo::Tempo reported = tempo;
  reported.beats_per_minute = number(beats_per_minute, tempo.beats_per_minute);
  reported.beats_per_bar = number(beats_per_bar, tempo.beats_per_bar);
  reported.beat_unit = number(beat_unit, tempo.beat_unit);
  if (!reported.valid()) reported = tempo;  // a nonsensical meter or tempo changes nothing
  // A host that never reports a speed is taken to be playing.
  const double reported_speed = number(new_speed, transport_known ? speed : 1.0);
  const bool was_rolling = rolling();

  bool discontinuous = false;
  if (reported != tempo) out_of_step = true;
  if (!was_rolling && reported_speed > 0.0) {  // the transport starts
    out_of_step = true;
    discontinuous = true;
  }
  // A stopped transport's LFOs free-run at the rate of speed 1; a new speed is a new rate.
  if ((was_rolling ? speed : 1.0) != (reported_speed > 0.0 ? reported_speed : 1.0)) out_of_step = true;
  // The song position: from the bar and the beat in it, or else the beats from the start, or
  // else (a host that counts frames only) the frames at this tempo from the start.
  std::optional<double> reported_position;
  if (bar != nullptr || bar_beat != nullptr) {
    reported_position = zelkor_tempo::song_beats(number(bar, 0.0), number(bar_beat, 0.0),
                                                 reported.beats_per_bar);
  } else if (beat != nullptr) {
    reported_position = number(beat, 0.0);
  } else if (frame != nullptr) {
    reported_position = zelkor_tempo::beats_in_frames(number(frame, 0.0), reported, 1.0, sample_rate);
  }
  if (reported_position) {
    const double jump = kJumpFrames * reported.beats_per_minute / (60.0 * sample_rate);
    if (!position_known || std::fabs(*reported_position - position) > jump) {
      out_of_step = true;
      discontinuous = true;
    }
    position = *reported_position;
    position_known = true;
  }
  tempo = reported;
  speed = reported_speed;
  if (!transport_known) {
    transport_known = true;
    out_of_step = true;
    rates_now = true;
  }
  return discontinuous;
}

float TransportSync::target_rate(std::uint32_t channel) const noexcept {
  zelkor_tempo::Tempo at_speed = tempo;
  if (rolling()) at_speed.beats_per_minute *= speed;
  return static_cast<float>(zelkor_tempo::synced_rate(notes[channel], at_speed).hz);
}

double TransportSync::beats_to_shared_start(double from) const noexcept {
  double lengths[2];
  for (std::uint32_t c = 0; c < 2; ++c) {
    lengths[c] = drives(c) ? zelkor_tempo::cycle_beats(notes[c], tempo) : 0.0;
  }
  const double half_frame = 0.5 * tempo.beats_per_minute * speed / (60.0 * sample_rate);
  return zelkor_tempo::beats_to_cycle_start(from, lengths, 2, half_frame);
}

bool TransportSync::on_cycle_start() const noexcept {
  return rolling() && position_known && beats_to_shared_start(position) == 0.0;
}

void TransportSync::schedule() noexcept {
  out_of_step = false;
  restart_countdown = -1;
  if (!rolling() || !position_known) {
    // No grid to land on: free running at the synced rates, changed now if they changed.
    for (std::uint32_t c = 0; c < 2; ++c) {
      if (!drives(c)) continue;
      const float rate = target_rate(c);
      if (!handed[c] || std::memcmp(&rate, &handed_rate[c], sizeof(rate)) != 0) restart_countdown = 0;
    }
    return;
  }
  // A restart is asked for `lead` frames ahead: the first start it can still reach.
  const double lead_beats = zelkor_tempo::beats_in_frames(lead, tempo, speed, sample_rate);
  const double ahead = beats_to_shared_start(position + lead_beats);
  if (ahead < 0.0) return;
  const std::int64_t frames = zelkor_tempo::frames_for_beats(ahead + lead_beats, tempo, speed, sample_rate);
  restart_countdown = frames >= lead ? frames - lead : 0;
}

bool TransportSync::in_step(std::int64_t ahead) const noexcept {
  if (!anchor_known) return false;
  bool any = false;
  for (std::uint32_t c = 0; c < 2; ++c) {
    if (!drives(c)) continue;
    any = true;
    const float rate = target_rate(c);
    if (!handed[c] || std::memcmp(&rate, &handed_rate[c], sizeof(rate)) != 0) return false;
    // Cycles since the LFOs restarted, and how many frames from a whole one that is.
    const double frames_per_cycle = sample_rate / static_cast<double>(rate);
    const double cycles = static_cast<double>(clock + ahead - anchor) / frames_per_cycle;
    if (std::fabs(cycles - std::nearbyint(cycles)) * frames_per_cycle > 1.0) return false;
  }
  return any;
}

TransportSync::Handover TransportSync::hand_rates(bool on_grid, std::int64_t ahead) noexcept {
  if (on_grid) {
    restart_countdown = -1;
    // Already in step (a jump by whole cycles, a loop): the LFOs keep running untouched.
    if (rolling() && in_step(ahead)) return {};
  }
  Handover handover;
  bool any_change = false;
  std::uint32_t first = 2;
  for (std::uint32_t c = 0; c < 2; ++c) {
    if (!drives(c)) continue;
    if (first == 2) first = c;
    const float rate = target_rate(c);
    if (!handed[c] || std::memcmp(&rate, &handed_rate[c], sizeof(rate)) != 0) {
      handover.hand |= 1u << c;
      any_change = true;
    }
    handover.rate[c] = rate;
    handed_rate[c] = rate;
    handed[c] = true;
  }
  // With the same Rates the LFOs still restart: that is what puts them on the grid.
  handover.restart = on_grid && first < 2 && rolling();
  if (handover.restart) {
    anchor = clock + ahead;
    anchor_known = true;
  } else if (any_change) {
    anchor_known = false;  // a rate that lands off the grid
  }
  return handover;
}

TransportSync::Handover TransportSync::at(std::uint32_t frame) noexcept {
  if (frame > cursor) {
    clock += frame - cursor;
    if (rolling()) position += zelkor_tempo::beats_in_frames(frame - cursor, tempo, speed, sample_rate);
    if (restart_countdown >= 0) {
      // Never past it (next_boundary stops there); overdue would mean now.
      restart_countdown = std::max<std::int64_t>(0, restart_countdown - (frame - cursor));
    }
    cursor = frame;
  }
  bool jumped = false;  // the song is discontinuous at this very frame
  while (next_event != nullptr) {
    const std::int64_t when = next_event->time.frames;
    if (when > static_cast<std::int64_t>(frame) && frame < block_frames) break;
    const LV2_Atom* body = &next_event->body;
    if ((body->type == uris.atom_object || body->type == uris.atom_blank) &&
        body->size >= sizeof(LV2_Atom_Object_Body) &&
        reinterpret_cast<const LV2_Atom_Object*>(body)->body.otype == uris.time_position) {
      const bool discontinuous = read_position(reinterpret_cast<const LV2_Atom_Object*>(body));
      if (discontinuous && when == static_cast<std::int64_t>(frame)) jumped = true;
    }
    next_event = lv2_atom_sequence_next(next_event);
    if (lv2_atom_sequence_is_end(&transport_port->body, transport_port->atom.size, next_event)) {
      next_event = nullptr;
    }
  }
  if (!(drives(0) || drives(1))) {
    out_of_step = false;
    restart_countdown = -1;
    rates_now = false;
    return {};
  }
  if (jumped && on_cycle_start()) {
    // The song starts or lands on a cycle start here: the LFOs restart right here, with the
    // Rates, without a fade (or stay as they are when in step already).
    out_of_step = false;
    rates_now = false;
    Handover handover = hand_rates(true, 0);
    handover.at_once = handover.restart;
    return handover;
  }
  if (out_of_step) schedule();
  const bool now = rates_now;
  rates_now = false;
  if (restart_countdown == 0) return hand_rates(true, lead);
  // A channel that starts following the tempo takes its rate at once; its cycles come onto
  // the grid at the restart scheduled for the next cycle start.
  if (now) return hand_rates(false, lead);
  return {};
}

std::uint32_t TransportSync::next_boundary(std::uint32_t frame) const noexcept {
  std::uint32_t next = block_frames;
  if (next_event != nullptr) {
    const std::int64_t when = next_event->time.frames;
    if (when > static_cast<std::int64_t>(frame) && when < static_cast<std::int64_t>(next)) {
      next = static_cast<std::uint32_t>(when);
    }
  }
  if (restart_countdown > 0 && static_cast<std::int64_t>(frame) + restart_countdown < next) {
    next = frame + static_cast<std::uint32_t>(restart_countdown);
  }
  return next > frame ? next : (frame < block_frames ? frame + 1 : block_frames);
}

}  // namespace zelkor_lv2

/*
 * Turns the text of note values, tempo and bar length into checked numbers, and works out the
 * rates that synced channels get from them. The text parsers share one strict number reader and
 * throw a usage error that quotes the input. The rate step changes a copy of the values, and
 * reports settings without effect and limited rates on a stream instead of failing.
 */
#include "sync_settings.h"

#include <charconv>
#include <cmath>
#include <iomanip>

#include "render_error.h"
#include "tempo/sync_parameters.h"
#include "unit/ZelkorParameters.h"

namespace zelkor_render {

namespace {

using zelkor_tempo::NoteValue;

using zelkor_tempo::kSyncedRateParameters;

// Removes spaces and tabs at both ends without copying: the result points into the caller's text
// and lives only as long as that does. Text made of blanks alone comes back empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<double> number(std::string_view text) {
  const std::string_view t = trim(text);
  double value = 0.0;
  const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be consumed, so "120bpm" is refused because reading stops at the b, while
  // " 120 " passes after trimming. The reader accepts "inf" and "nan" as numbers, which the finite
  // test turns away.
  if (t.empty() || result.ec != std::errc() || result.ptr != t.data() + t.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string note_value_choices() {
  std::string text;
  for (std::uint32_t i = 0; i < zelkor_tempo::kNoteValueCount; ++i) {
    text += (i == 0 ? "\"" : ", \"") + std::string(zelkor_tempo::kNoteValueNames[i]) + "\"";
  }
  return text;
}

}  // namespace

// The match is exact, including case and spaces, and the result doubles as the index into the
// notes array.
std::optional<std::size_t> sync_channel_named(std::string_view name) noexcept {
  for (std::size_t c = 0; c < 2; ++c) {
    if (name == kSyncNames[c]) return c;
  }
  return std::nullopt;
}

NoteValue parse_note_value(std::string_view setting_name, std::string_view text) {
  const std::string_view t = trim(text);
  // Names come before numbers. A name such as "1/8" would fail as a number anyway, since reading
  // stops at the slash.
  if (const auto named = zelkor_tempo::note_value_named(t)) return *named;
  if (const auto n = number(t)) {
    // The range is tested before the cast, as converting a double outside the target type's range
    // is undefined. 2 and 2.0 pass, 2.5 fails the floor test and -1 the lower bound.
    if (*n >= 0.0 && *n < zelkor_tempo::kNoteValueCount && *n == std::floor(*n)) {
      return static_cast<NoteValue>(static_cast<std::uint32_t>(*n));
    }
  }
  throw usage_error(std::string(setting_name) + " takes one of " + note_value_choices() +
                    ", or its number from 0 to " + std::to_string(zelkor_tempo::kNoteValueCount - 1) +
                    " (got \"" + std::string(text) + "\")");
}

double parse_tempo(std::string_view text) {
  const auto bpm = number(text);
  // An empty result must be ruled out before it is read. Both ends are allowed, and so are
  // fractions such as 120.5.
  if (!bpm || *bpm < kSlowestTempo || *bpm > kFastestTempo) {
    throw usage_error("--tempo takes beats per minute from 1 to 999 (got \"" + std::string(text) + "\")");
  }
  return *bpm;
}

double parse_beats_per_bar(std::string_view text) {
  const auto beats = number(text);
  // Unlike the tempo this must be whole: 4 passes and 3.5 differs from its floor, 3.
  if (!beats || *beats < 1.0 || *beats > kLargestBeatsPerBar || *beats != std::floor(*beats)) {
    throw usage_error("--beats-per-bar takes a whole number from 1 to 64 (got \"" + std::string(text) + "\")");
  }
  return *beats;
}

// The values must reach as far as the synced rate parameters, because those entries are indexed
// without a bounds check here.
ParameterValues synced_values(const ParameterTable& table, const ParameterValues& values,
                              const SyncSettings& sync, std::optional<double> tempo,
                              double beats_per_bar, std::ostream& notes) {
  ParameterValues synced = values;
  // Without a tempo no rate can be worked out, so the values go back unchanged with one note per
  // channel that is on.
  if (!tempo) {
    for (std::size_t c = 0; c < 2; ++c) {
      if (sync.notes[c] == NoteValue::off) continue;
      const std::size_t rate = kSyncedRateParameters[c];
      notes << "zelkor-render: note: " << kSyncNames[c] << " is " << zelkor_tempo::name_of(sync.notes[c])
            << " but no --tempo is given; " << table[rate].name << " stays at "
            << format_number(values[rate]) << " Hz\n";
    }
    return synced;
  }
  if (!sync.any()) {
    notes << "zelkor-render: note: --tempo has no effect with both sync settings off "
             "(--set \"Sync One=1/8\", say)\n";
    return synced;
  }
  const zelkor_tempo::Tempo song{*tempo, beats_per_bar, 4.0};
  for (std::size_t c = 0; c < 2; ++c) {
    if (sync.notes[c] == NoteValue::off) continue;
    const std::size_t rate = kSyncedRateParameters[c];
    const zelkor_tempo::SyncedRate r = zelkor_tempo::synced_rate(sync.notes[c], song);
    // Only this entry of the copy is replaced. A cycle of half a beat at 120 BPM, for example,
    // comes to 120 / (60 * 0.5) = 4 Hz.
    synced[rate] = static_cast<float>(r.hz);
    if (r.limited) {
      // Works out the rate before the limit, for the message only. A cycle of 0.0625 beats at 120
      // BPM asks for 120 / (60 * 0.0625) = 32 Hz, above the 20 Hz allowed.
      const double asked = *tempo / (60.0 * zelkor_tempo::cycle_beats(sync.notes[c], song));
      notes << "zelkor-render: note: " << kSyncNames[c] << " " << zelkor_tempo::name_of(sync.notes[c])
            << " at " << format_number(*tempo) << " BPM asks for " << std::fixed << std::setprecision(2)
            << asked << std::defaultfloat << " Hz; " << table[rate].name << " is limited to 20 Hz, so "
            << "the LFO keeps to the beat only up to "
            << format_number(zelkor_tempo::highest_tempo(sync.notes[c], song)) << " BPM\n";
    }
  }
  return synced;
}

void print_sync_list(std::ostream& out) {
  out << "\nTempo sync (values of Sync One, Sync Two, host settings, default Off; with --tempo BPM\n"
         "a synced channel's Rate is one LFO cycle per note value, starting on the beat from the\n"
         "render's start, at most 20 Hz; give the name or the number):\n\n";
  // The printed number is the position in the name table, the same number that parse_note_value
  // accepts.
  for (std::uint32_t i = 0; i < zelkor_tempo::kNoteValueCount; ++i) {
    out << std::setw(4) << i << "  " << zelkor_tempo::kNoteValueNames[i] << "\n";
  }
}

}  // namespace zelkor_render

// Tempo sync in a real host: lilv loads the plug-in from the build tree, a test transport
// sends time:Position atoms (rolling from a bar, relocating, changing tempo, stopping) and
// the output of a tremolo is measured against the beat grid. A tremolo at Amplitude 1 on a
// DC input puts out the LFO itself, (sin(phase) + 1) / 2 times the input; the LFO is at the
// start of a cycle (phase 0) where the output rises through half the input, which gives each
// cycle start to a small fraction of a frame by interpolation.
#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lv2/atom/forge.h"
#include "lv2/core/lv2.h"
#include "lv2/time/time.h"
#include "lv2/zelkor_lv2_ports.h"
#include "high_pass_8.h"
#include "lv2_test_host.h"
#include "tempo/note_value.h"
#include "unit/ZelkorParameters.h"

namespace lv2_test {
namespace {

using zelkor_tempo::NoteValue;

constexpr double kRate = 48000.0;
constexpr float kInput = 0.5f;
constexpr std::uint32_t kBlock = 512;

/// The song as the test's host plays it: tempo, meter, speed and the position in beats,
/// advanced frame by frame in double precision.
struct Song {
  double bpm = 120.0;
  double beats_per_bar = 4.0;
  double speed = 1.0;
  double beats = 0.0;

  void advance(std::uint32_t frames) { beats += frames * speed * bpm / (60.0 * kRate); }
  /// The frame (from now) at which the position reaches `target` beats.
  double frames_until(double target) const { return (target - beats) * 60.0 * kRate / (bpm * speed); }
};

/// The plug-in with every port connected the way a host with a transport connects it.
class SyncHost {
 public:
  /// `transport`: connect the atom input; `sync_ports`: the sync and effective-rate ports.
  explicit SyncHost(const PluginLayout& plugin_layout, bool transport = true, bool sync_ports = true)
      : layout(plugin_layout) {
    const LilvPlugin* plugin = find_plugin(layout);
    if (plugin == nullptr) throw std::runtime_error("no plug-in");
    features = {map.feature(), nullptr};
    instance = lilv_plugin_instantiate(plugin, kRate, features.data());
    if (instance == nullptr) throw std::runtime_error("not instantiated");
    for (std::uint32_t p = 0; p < zelkor_lv2::kControlPortCount; ++p) {
      controls[p] = kZelkorParameters[p].default_value;
    }
    controls[zelkor_lv2::kEnabledPort] = 1.0f;
    for (std::uint32_t p = 0; p <= zelkor_lv2::kEnabledPort; ++p) {
      lilv_instance_connect_port(instance, p, &controls[p]);
    }
    for (std::uint32_t c = 0; c < layout.channels; ++c) {
      inputs[c].assign(kBlock, kInput);
      outputs[c].assign(kBlock, 0.0f);
      lilv_instance_connect_port(instance, layout.input_port(c), inputs[c].data());
      lilv_instance_connect_port(instance, layout.output_port(c), outputs[c].data());
    }
    if (sync_ports) {
      for (std::uint32_t c = 0; c < 2; ++c) {
        lilv_instance_connect_port(instance, layout.sync_port(c), &sync[c]);
        lilv_instance_connect_port(instance, layout.effective_rate_port(c), &effective[c]);
      }
    }
    if (transport) lilv_instance_connect_port(instance, layout.transport_port(), atoms.data());
    lv2_atom_forge_init(&forge, map.get());
    // A tremolo on channel one that puts out the LFO; channel two silent; the crossover's
    // low-pass as open as it goes.
    controls[kZelkorParam_EffectTypeOne] = 0.0f;
    controls[kZelkorParam_AmplitudeOne] = 1.0f;
    controls[kZelkorParam_OutputLevelTwo] = -80.0f;
    controls[kZelkorParam_SplitFrequency] = 16000.0f;
    lilv_instance_activate(instance);
  }
  ~SyncHost() {
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  SyncHost(const SyncHost&) = delete;
  SyncHost& operator=(const SyncHost&) = delete;

  float& control(std::uint32_t port) { return controls.at(port); }
  /// The input of the next run, channel one (and two) alike; DC at first.
  void set_input(const std::vector<float>& block) {
    for (std::uint32_t c = 0; c < layout.channels; ++c) std::copy(block.begin(), block.end(), inputs[c].begin());
  }
  void set_sync(std::uint32_t channel, NoteValue value) { sync[channel] = zelkor_tempo::number_of(value); }
  float effective_rate(std::uint32_t channel) const { return effective[channel]; }

  /// How the host gives the song position: bar and beat in the bar, beats from the start, or
  /// frames from the start (at a tempo that has not changed).
  enum class Form { bar_and_beat, beats, frames };
  void set_form(Form f) { form = f; }

  /// A relocation inside a block: at `frame` the song jumps to `to` beats, and a time:Position
  /// at that frame says so.
  struct Jump {
    std::uint32_t frame;
    double to;
  };

  /// Runs one block of DC input. With `song` the song moves on by the block, and when `tell`
  /// a time:Position for its state at the block's first frame goes with the block; `jump`
  /// (with a song) relocates it inside the block.
  void run(Song* song, std::vector<float>& out, bool tell = true, const Jump* jump = nullptr) {
    begin_sequence();
    if (song != nullptr && tell) add_position(*song, 0);
    if (song != nullptr && jump != nullptr) {
      Song jumped = *song;
      jumped.beats = jump->to;
      add_position(jumped, jump->frame);
    }
    end_sequence();
    lilv_instance_run(instance, kBlock);
    out.insert(out.end(), outputs[0].begin(), outputs[0].end());
    if (song != nullptr && jump != nullptr) {
      song->beats = jump->to;
      song->advance(kBlock - jump->frame);
    } else if (song != nullptr) {
      song->advance(kBlock);
    }
  }
  /// Runs one block with no transport event.
  void run_silent_transport(std::vector<float>& out) { run(nullptr, out); }

 private:
  void begin_sequence() {
    lv2_atom_forge_set_buffer(&forge, atoms.data(), sizeof(atoms));
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
  }
  void add_position(const Song& song, std::int64_t frame) {
    const LV2_URID position = map.map(LV2_TIME__Position);
    lv2_atom_forge_frame_time(&forge, frame);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&forge, &object, 0, position);
    if (form == Form::bar_and_beat) {
      const double bar = std::floor(song.beats / song.beats_per_bar);
      lv2_atom_forge_key(&forge, map.map(LV2_TIME__bar));
      lv2_atom_forge_long(&forge, static_cast<std::int64_t>(bar));
      lv2_atom_forge_key(&forge, map.map(LV2_TIME__barBeat));
      lv2_atom_forge_float(&forge, static_cast<float>(song.beats - bar * song.beats_per_bar));
    } else if (form == Form::beats) {
      lv2_atom_forge_key(&forge, map.map(LV2_TIME__beat));
      lv2_atom_forge_double(&forge, song.beats);
    } else {
      lv2_atom_forge_key(&forge, map.map(LV2_TIME__frame));
      lv2_atom_forge_long(&forge, std::llround(song.beats * 60.0 * kRate / song.bpm));
    }
    lv2_atom_forge_key(&forge, map.map(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, 4);
    lv2_atom_forge_key(&forge, map.map(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge, static_cast<float>(song.beats_per_bar));
    lv2_atom_forge_key(&forge, map.map(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, static_cast<float>(song.bpm));
    lv2_atom_forge_key(&forge, map.map(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, static_cast<float>(song.speed));
    lv2_atom_forge_pop(&forge, &object);
  }
  void end_sequence() {
    lv2_atom_forge_pop(&forge, &sequence);
  }

  const PluginLayout& layout;
  UridMap map;
  std::array<const LV2_Feature*, 2> features{};
  LilvInstance* instance = nullptr;
  std::array<float, zelkor_lv2::kControlPortCount + 1> controls{};
  std::array<std::vector<float>, 2> inputs;
  std::array<std::vector<float>, 2> outputs;
  float sync[2] = {0.0f, 0.0f};
  float effective[2] = {-1.0f, -1.0f};
  alignas(8) std::array<std::uint8_t, 4096> atoms{};
  LV2_Atom_Forge forge{};
  LV2_Atom_Forge_Frame sequence{};
  Form form = Form::bar_and_beat;
};

/// Where the output rises through half the input: the LFO's cycle starts, in frames
/// (interpolated), from frame `from` on.
std::vector<double> cycle_starts(const std::vector<float>& y, std::size_t from) {
  const float level = 0.5f * kInput;
  std::vector<double> starts;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < y.size(); ++i) {
    if (y[i - 1] < level && y[i] >= level) {
      starts.push_back(static_cast<double>(i - 1) + static_cast<double>((level - y[i - 1]) / (y[i] - y[i - 1])));
    }
  }
  return starts;
}

/// How far the crossover's low-pass delays the LFO on its way out, in frames: measured on a
/// free-running 4 Hz tremolo that starts at frame 0, without tempo sync.
double output_delay() {
  static const double delay = [] {
    SyncHost host(zelkor_lv2::kMono, false, false);
    host.control(kZelkorParam_RateOne) = 4.0f;
    std::vector<float> out;
    for (int b = 0; b < 60; ++b) host.run_silent_transport(out);
    const std::vector<double> starts = cycle_starts(out, 6000);
    double sum = 0.0;
    for (std::size_t k = 0; k < starts.size(); ++k) sum += starts[k] - 12000.0 * static_cast<double>(k + 1);
    return sum / static_cast<double>(starts.size());
  }();
  return delay;
}

/// The largest distance between a measured cycle start and the nearest grid point.
double largest_grid_error(const std::vector<double>& measured, const std::vector<double>& grid) {
  double worst = 0.0;
  for (const double m : measured) {
    double nearest = 1e300;
    for (const double g : grid) nearest = std::min(nearest, std::fabs(m - output_delay() - g));
    worst = std::max(worst, nearest);
  }
  return worst;
}

TEST(Lv2TempoSync, TheSyncPortsComeAfterEveryEarlierPort) {
  // Symbols are what sessions store: written out here, never taken from the code under test.
  struct Expected {
    const PluginLayout* layout;
    std::uint32_t first;  // the first port after the audio ports
  };
  for (const Expected& e : {Expected{&zelkor_lv2::kMono, 25}, Expected{&zelkor_lv2::kStereo, 27}}) {
    SCOPED_TRACE(e.layout->name);
    const LilvPlugin* p = find_plugin(*e.layout);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(lilv_plugin_get_num_ports(p), e.first + 5);
    const Node input = uri(LV2_CORE__InputPort);
    const Node output = uri(LV2_CORE__OutputPort);
    const Node control = uri(LV2_CORE__ControlPort);
    const Node atom_port = uri(LV2_ATOM__AtomPort);
    const Node integer = uri(LV2_CORE__integer);
    const Node enumeration = uri(LV2_CORE__enumeration);
    const Node optional = uri(LV2_CORE__connectionOptional);
    const Node supports = uri(LV2_ATOM__supports);
    const Node position = uri(LV2_TIME__Position);
    const char* symbols[5] = {"sync_one", "sync_two", "effective_rate_one", "effective_rate_two", "transport"};
    for (std::uint32_t i = 0; i < 5; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(p, e.first + i);
      ASSERT_NE(port, nullptr);
      EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(p, port)), symbols[i]);
      if (i < 2) {
        EXPECT_TRUE(lilv_port_is_a(p, port, input.get()) && lilv_port_is_a(p, port, control.get()));
        EXPECT_TRUE(lilv_port_has_property(p, port, integer.get()));
        EXPECT_TRUE(lilv_port_has_property(p, port, enumeration.get()));
        LilvNode* def = nullptr;
        LilvNode* min = nullptr;
        LilvNode* max = nullptr;
        lilv_port_get_range(p, port, &def, &min, &max);
        EXPECT_EQ(lilv_node_as_float(def), 0.0f) << "off by default";
        EXPECT_EQ(lilv_node_as_float(min), 0.0f);
        EXPECT_EQ(lilv_node_as_float(max), 18.0f);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        LilvScalePoints* points = lilv_port_get_scale_points(p, port);
        ASSERT_EQ(lilv_scale_points_size(points), zelkor_tempo::kNoteValueCount);
        LILV_FOREACH (scale_points, it, points) {
          const LilvScalePoint* point = lilv_scale_points_get(points, it);
          const auto index = static_cast<std::uint32_t>(lilv_node_as_float(lilv_scale_point_get_value(point)));
          ASSERT_LT(index, zelkor_tempo::kNoteValueCount);
          EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(point)), zelkor_tempo::kNoteValueNames[index]);
        }
        lilv_scale_points_free(points);
      } else if (i < 4) {
        EXPECT_TRUE(lilv_port_is_a(p, port, output.get()) && lilv_port_is_a(p, port, control.get()));
      } else {
        EXPECT_TRUE(lilv_port_is_a(p, port, input.get()) && lilv_port_is_a(p, port, atom_port.get()));
        EXPECT_TRUE(lilv_port_supports_event(p, port, position.get()));
        EXPECT_TRUE(lilv_port_has_property(p, port, optional.get())) << "a host may leave it out";
      }
    }
  }
}

TEST(Lv2TempoSync, TheOutputDelayIsSmallAndSteady) {
  // The calibration itself: a 4 Hz LFO from frame 0 and a filter delay of about a frame.
  EXPECT_GT(output_delay(), 0.0);
  EXPECT_LT(output_delay(), 3.0);
}

struct GridCase {
  const char* what;
  double start_beats;       ///< where the song starts
  double bpm;
  double beats_per_bar;
  NoteValue note;
  std::uint32_t relocate_block;  ///< at this block the song jumps (0: never)
  double relocate_to;            ///< to this position
  std::uint32_t tempo_block;     ///< at this block the tempo changes (0: never)
  double new_bpm;
  std::uint32_t stopped_blocks = 0;  ///< the transport stands at the start this long first
  std::uint32_t relocate_frame = 0;  ///< the jump's frame in its block
};

// Eighth notes at 120 BPM are 12000 frames at 48 kHz; the others give periods that are not
// whole numbers of frames, so the grid has to be kept by the restarts' placement. A start or
// a jump onto a cycle start (bar 0, a bar line) must be on the grid from its first cycle on.
const GridCase kGridCases[] = {
    {"eighths from bar 0", 0.0, 120.0, 4.0, NoteValue::eighth, 0, 0.0, 0, 0.0},
    {"eighths from the middle of a beat", 13.3, 120.0, 4.0, NoteValue::eighth, 0, 0.0, 0, 0.0},
    {"eighths, relocated", 0.0, 120.0, 4.0, NoteValue::eighth, 200, 41.1, 0, 0.0},
    {"eighths, tempo 120 to 97", 2.0, 120.0, 4.0, NoteValue::eighth, 0, 0.0, 150, 97.0},
    {"eighths, tempo 97 to 131, relocated", 0.7, 97.0, 4.0, NoteValue::eighth, 260, 17.37, 120, 131.0},
    {"quarter triplets at 101 BPM", 5.05, 101.0, 4.0, NoteValue::quarter_triplet, 0, 0.0, 0, 0.0},
    {"dotted sixteenths in 7/4", 3.9, 133.0, 7.0, NoteValue::sixteenth_dotted, 180, 100.01, 0, 0.0},
    {"one bar in 3/4 at 170 BPM", 1.0, 170.0, 3.0, NoteValue::bar_1, 0, 0.0, 0, 0.0},
    {"eighths, stopped at bar 0, played", 0.0, 120.0, 4.0, NoteValue::eighth, 0, 0.0, 0, 0.0, 40},
    {"one bar in 3/4, stopped at bar 2, played", 6.0, 170.0, 3.0, NoteValue::bar_1, 0, 0.0, 0, 0.0, 30},
    {"eighths, relocated to bar 10", 0.7, 120.0, 4.0, NoteValue::eighth, 200, 40.0, 0, 0.0},
    {"quarter triplets, relocated to bar 3", 5.05, 101.0, 4.0, NoteValue::quarter_triplet, 230, 12.0, 0, 0.0},
    {"eighths, to bar 5 at a new tempo of 97", 0.3, 120.0, 4.0, NoteValue::eighth, 200, 20.0, 200, 97.0},
    {"eighths, to bar 3 at frame 300 of a block", 0.7, 120.0, 4.0, NoteValue::eighth, 210, 12.0, 0, 0.0, 0, 300},
};

/// Hosts differ in how often they tell the transport: some with every block, others only when
/// it changes (start, jump, new tempo).
enum class Telling { every_block, on_change };

/// True when `beats` is where a cycle of `cycle` beats starts.
bool on_cycle_start(double beats, double cycle) {
  return std::fabs(beats / cycle - std::nearbyint(beats / cycle)) < 1e-9;
}

TEST(Lv2TempoSync, CycleStartsLandOnTheBeatGrid) {
  for (const Telling telling : {Telling::every_block, Telling::on_change})
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(std::string(c.what) + (telling == Telling::every_block ? ", told every block" : ", told on change"));
    SyncHost host(zelkor_lv2::kMono);
    host.set_sync(0, c.note);
    Song song{c.bpm, c.beats_per_bar, c.stopped_blocks > 0 ? 0.0 : 1.0, c.start_beats};
    std::vector<float> out;
    std::vector<double> grid;  // the grid points the song passes, in output frames
    std::size_t settled = 0;   // measure from here
    double first_end = -1.0;   // where the first cycle after a start onto the grid ends
    const double cycle = zelkor_tempo::cycle_beats(c.note, {c.bpm, c.beats_per_bar, 4.0});
    // The grid points of `frames` frames of the song from output frame `at` on.
    const auto add_grid = [&](const Song& s, double at, double frames) {
      if (s.speed <= 0.0) return;
      const double first = at + s.frames_until(std::ceil(s.beats / cycle) * cycle);
      for (double g = first, k = 0; g < at + frames; ++k, g = first + k * cycle * 60.0 * kRate / s.bpm) {
        grid.push_back(g);
      }
    };
    const std::uint32_t blocks = 400;
    for (std::uint32_t b = 0; b < blocks; ++b) {
      const bool starts = b == c.stopped_blocks;
      const bool relocates = b == c.relocate_block && b > 0;
      if (starts) song.speed = 1.0;
      if (relocates && c.relocate_frame == 0) song.beats = c.relocate_to;
      const bool new_tempo = b == c.tempo_block && b > 0;
      if (new_tempo) song.bpm = c.new_bpm;
      const bool change = b == 0 || starts || relocates || new_tempo;
      if (starts || relocates || new_tempo) {
        const double at = static_cast<double>(out.size()) + (relocates ? c.relocate_frame : 0);
        const double beats = relocates ? c.relocate_to : song.beats;
        first_end = -1.0;
        if ((starts || relocates) && on_cycle_start(beats, cycle)) {
          // Onto a cycle start: the LFOs restart right there, the first cycle runs its full
          // length without a start inside, and every start from its end on is on the grid.
          // The restart's own step rings through the crossover for a few frames: skipped.
          settled = static_cast<std::size_t>(at) + 16;
          first_end = at + cycle * 60.0 * kRate / song.bpm;
        } else {
          // Elsewhere the LFOs restart at the first cycle start that lies further than a
          // fade (a few milliseconds; 10 ms here) ahead; from one cycle after it, every start
          // must be on the grid.
          const double lead = 0.01 * song.bpm / 60.0;
          const double next = std::ceil((beats + lead) / cycle) * cycle;
          Song from = song;
          from.beats = beats;
          settled = static_cast<std::size_t>(at + from.frames_until(next + cycle)) - 100;
        }
      }
      const SyncHost::Jump jump{c.relocate_frame, c.relocate_to};
      if (relocates && c.relocate_frame > 0) {
        add_grid(song, static_cast<double>(out.size()), c.relocate_frame);
        Song after = song;
        after.beats = c.relocate_to;
        add_grid(after, static_cast<double>(out.size() + c.relocate_frame), kBlock - c.relocate_frame);
      } else {
        add_grid(song, static_cast<double>(out.size()), kBlock);
      }
      host.run(&song, out, telling == Telling::every_block || change,
               relocates && c.relocate_frame > 0 ? &jump : nullptr);
    }
    const std::vector<double> starts = cycle_starts(out, settled);
    const double expected_cycles = (static_cast<double>(out.size() - settled)) / (cycle * 60.0 * kRate / song.bpm);
    ASSERT_GE(starts.size(), static_cast<std::size_t>(expected_cycles) - 1);
    const double error = largest_grid_error(starts, grid);
    EXPECT_LE(error, 1.0) << "worst cycle start off the grid by " << error << " frames";
    const double first_error = first_end >= 0.0 ? std::fabs(starts.front() - output_delay() - first_end) : 0.0;
    EXPECT_LE(first_error, 1.0) << "the first cycle ends off the grid by " << first_error << " frames";
    // The period, from the first to the last start measured.
    const double period = (starts.back() - starts.front()) / static_cast<double>(starts.size() - 1);
    const double expected_period = cycle * 60.0 * kRate / song.bpm;
    EXPECT_NEAR(period, expected_period, 0.01);
    std::printf("[ grid     ] %-42s %-11s %2zu starts, worst %8.3f frames off the grid%s, period %+.4f\n",
                c.what, telling == Telling::every_block ? "every block" : "on change", starts.size(),
                error, first_end >= 0.0 ? " from the first cycle" : "", period - expected_period);
    const float rate = static_cast<float>(zelkor_tempo::synced_rate(c.note, {song.bpm, c.beats_per_bar, 4.0}).hz);
    EXPECT_EQ(host.effective_rate(0), rate);
  }
}

TEST(Lv2TempoSync, HostsThatCountBeatsOrFramesOnlyAreFollowedToo) {
  // From beat 13.3 at 120 BPM the next eighth is 0.2 beats, 4800 frames, away; the LFOs
  // restart there and run on the grid of 12000 frames.
  for (const SyncHost::Form form : {SyncHost::Form::beats, SyncHost::Form::frames}) {
    SCOPED_TRACE(form == SyncHost::Form::beats ? "time:beat" : "time:frame");
    SyncHost host(zelkor_lv2::kMono);
    host.set_form(form);
    host.set_sync(0, NoteValue::eighth);
    Song song{120.0, 4.0, 1.0, 13.3};
    std::vector<float> out;
    for (int b = 0; b < 200; ++b) host.run(&song, out);
    const std::vector<double> starts = cycle_starts(out, 4800 + 6000);
    ASSERT_GE(starts.size(), 5u);
    for (std::size_t k = 0; k < starts.size(); ++k) {
      EXPECT_NEAR(starts[k] - output_delay(), 4800.0 + 12000.0 * static_cast<double>(k + 1), 1.0);
    }
  }
}

TEST(Lv2TempoSync, StoppedTransportFreeRunsAtTheSyncedRateThenStartsOnTheGrid) {
  SyncHost host(zelkor_lv2::kMono);
  host.set_sync(0, NoteValue::eighth);
  Song song{120.0, 4.0, 0.0, 6.3};  // stopped off the grid
  std::vector<float> out;
  for (int b = 0; b < 100; ++b) host.run(&song, out);
  EXPECT_EQ(host.effective_rate(0), 4.0f);
  const std::vector<double> free_running = cycle_starts(out, 2000);
  ASSERT_GE(free_running.size(), 3u);
  for (std::size_t k = 1; k < free_running.size(); ++k) {
    EXPECT_NEAR(free_running[k] - free_running[k - 1], 12000.0, 0.01);
  }

  // Play: the next eighth of the song is 0.2 beats (4800 frames) away.
  const std::size_t start = out.size();
  song.speed = 1.0;
  for (int b = 0; b < 100; ++b) host.run(&song, out);
  const std::vector<double> playing = cycle_starts(out, start + 4800 + 6000);
  ASSERT_GE(playing.size(), 3u);
  for (std::size_t k = 0; k < playing.size(); ++k) {
    const double grid = static_cast<double>(start) + 4800.0 + 12000.0 * static_cast<double>(k + 1);
    EXPECT_NEAR(playing[k] - output_delay(), grid, 1.0) << "cycle " << k;
  }
}

TEST(Lv2TempoSync, BothChannelsRestartWhereTheirCyclesStartTogether) {
  // Channel one (the one measured) in quarter triplets, channel two in eighths: their cycles
  // start together every two beats, and one restart serves both. From beat 0.9 at 120 BPM
  // channel one's own next start would be beat 4/3 (10400 frames); the shared one is beat 2
  // (26400 frames). Until then channel one runs on from its start at activation (frame 0).
  SyncHost host(zelkor_lv2::kMono);
  host.set_sync(0, NoteValue::quarter_triplet);
  host.set_sync(1, NoteValue::eighth);
  Song song{120.0, 4.0, 1.0, 0.9};
  std::vector<float> out;
  for (int b = 0; b < 200; ++b) host.run(&song, out);
  EXPECT_EQ(host.effective_rate(0), 3.0f);
  EXPECT_EQ(host.effective_rate(1), 4.0f);
  const std::vector<double> before = cycle_starts(out, 6000);
  ASSERT_FALSE(before.empty());
  EXPECT_NEAR(before[0] - output_delay(), 16000.0, 1.0) << "no restart before the shared start";
  const std::vector<double> starts = cycle_starts(out, 26400 + 6000);
  ASSERT_GE(starts.size(), 4u);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    EXPECT_NEAR(starts[k] - output_delay(), 26400.0 + 16000.0 * static_cast<double>(k + 1), 1.0);
  }
}

TEST(Lv2TempoSync, ARateAboveTwentyHertzIsLimited) {
  SyncHost host(zelkor_lv2::kMono);
  host.set_sync(0, NoteValue::thirty_second);
  Song song{200.0, 4.0, 1.0, 0.0};  // 1/32 at 200 BPM would be 26.7 Hz
  std::vector<float> out;
  for (int b = 0; b < 4; ++b) host.run(&song, out);
  EXPECT_EQ(host.effective_rate(0), 20.0f);
}

/// Renders `blocks` blocks of the test signal through a host; `setup` prepares it and
/// `song` (may be null) is its transport.
template <typename Setup>
std::vector<float> render_signal(SyncHost& host, Song* song, int blocks, Setup setup) {
  setup(host);
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    if (b == blocks / 2) host.control(kZelkorParam_RateOne) = 2.5f;  // a Rate change on the way
    host.run(song, out);
  }
  return out;
}

TEST(Lv2TempoSync, WithoutTransportOrWithSyncOffNothingChanges) {
  const auto chorus = [](SyncHost& host) {
    host.control(kZelkorParam_EffectTypeOne) = 4.0f;
    host.control(kZelkorParam_DepthOne) = 3.0f;
    host.control(kZelkorParam_RateOne) = 0.7f;
  };
  // Today's session: the new ports not connected at all.
  SyncHost before(zelkor_lv2::kMono, false, false);
  const std::vector<float> reference = render_signal(before, nullptr, 80, chorus);

  struct Case {
    const char* what;
    bool transport;
    bool song;
    NoteValue sync;
  };
  const Case cases[] = {
      {"sync on, no transport port", false, false, NoteValue::eighth},
      {"sync on, transport port without events", true, false, NoteValue::eighth},
      {"sync off, transport playing", true, true, NoteValue::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyncHost host(zelkor_lv2::kMono, c.transport, true);
    host.set_sync(0, c.sync);
    Song song{133.0, 4.0, 1.0, 2.2};
    const std::vector<float> out = render_signal(host, c.song ? &song : nullptr, 80, chorus);
    ASSERT_EQ(out.size(), reference.size());
    EXPECT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0);
    EXPECT_EQ(host.effective_rate(0), 2.5f);
  }
}

TEST(Lv2TempoSync, TurningSyncOffGivesTheRatePortBack) {
  SyncHost host(zelkor_lv2::kMono);
  host.control(kZelkorParam_RateOne) = 1.5f;
  host.set_sync(0, NoteValue::quarter);
  Song song{90.0, 4.0, 1.0, 0.0};
  std::vector<float> out;
  for (int b = 0; b < 4; ++b) host.run(&song, out);
  EXPECT_EQ(host.effective_rate(0), 1.5f);  // 1/4 at 90 BPM
  host.control(kZelkorParam_RateOne) = 7.0f;  // ignored while synced
  host.run(&song, out);
  EXPECT_EQ(host.effective_rate(0), 1.5f);
  host.set_sync(0, NoteValue::off);
  host.run(&song, out);
  EXPECT_EQ(host.effective_rate(0), 7.0f);
}

// ---- restarts and the fades around them -------------------------------------------------------

/// The peak above 4 kHz of `y` from `from` on, in dBFS: a click on a 1 kHz sine.
double click_dbfs(const std::vector<float>& y, std::size_t from) {
  High_Pass_8 high_pass(4000.0, kRate);
  double peak = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double x = high_pass.process(0, static_cast<double>(y[i]));
    if (i >= from) peak = std::max(peak, std::fabs(x));
  }
  return peak > 0.0 ? 20.0 * std::log10(peak) : -400.0;
}

std::vector<float> sine_block(std::size_t start) {
  std::vector<float> b(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) {
    b[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * static_cast<double>(start + i) / kRate));
  }
  return b;
}

struct JumpCase {
  const char* what;
  float effect_type;
  double jump_beats;  ///< every 0.2 s the song jumps by this much
  bool restarts;      ///< the jump puts the LFOs out of step
};

TEST(Lv2TempoSync, JumpsBackInStepLeaveTheSoundAloneOthersRestartWithoutAClick) {
  // Eighths at 120 BPM on a 1 kHz sine at -6 dBFS. A loop (a jump by whole cycles) finds the
  // LFOs in step and changes nothing at all; a jump by a fraction of a cycle restarts them on
  // the next eighth, faded down and up around it, below -60 dBFS above 4 kHz.
  const JumpCase cases[] = {
      {"tremolo, loop of two beats", 0.0f, -2.0, false},
      {"chorus, loop of one bar", 4.0f, -4.0, false},
      {"tremolo, jump by 0.3 beats", 0.0f, 0.3, true},
      {"chorus, jump by 1.37 beats", 4.0f, 1.37, true},
      {"flanger, jump by 0.61 beats", 8.0f, 0.61, true},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> jumping;
    std::vector<float> steady;
    for (const bool jumps : {true, false}) {
      SyncHost host(zelkor_lv2::kMono);
      host.set_sync(0, NoteValue::eighth);
      host.control(kZelkorParam_EffectTypeOne) = c.effect_type;
      host.control(kZelkorParam_DepthOne) = 2.0f;
      host.control(kZelkorParam_DelayOne) = 5.0f;
      host.control(kZelkorParam_SplitFrequency) = 16000.0f;
      Song song{120.0, 4.0, 1.0, 0.0};
      std::vector<float>& out = jumps ? jumping : steady;
      for (std::uint32_t b = 0; b < 375; ++b) {  // 4 s
        if (jumps && b >= 100 && b % 19 == 0) song.beats += c.jump_beats;  // about every 0.2 s
        host.set_input(sine_block(out.size()));
        host.run(&song, out);
      }
    }
    const double click = click_dbfs(jumping, 48000);
    const double steady_level = click_dbfs(steady, 48000);
    std::printf("[ jumps    ] %-30s above 4 kHz: %7.1f dBFS (steady %7.1f dBFS)\n", c.what, click, steady_level);
    EXPECT_LE(click, -60.0);
    if (!c.restarts) {
      EXPECT_EQ(std::memcmp(jumping.data(), steady.data(), jumping.size() * sizeof(float)), 0)
          << "a jump by whole cycles touched the sound";
    } else {
      EXPECT_NE(std::memcmp(jumping.data(), steady.data(), jumping.size() * sizeof(float)), 0);
    }
  }
}

TEST(Lv2TempoSync, AJumpOntoABarLineRestartsAtItsFrameWithoutAFade) {
  // Eighths at 120 BPM from beat 0.7; at block 200 the song jumps to bar 10, a cycle start,
  // while the LFOs are out of step with it. They restart at the jump's frame, without the
  // fade: up to that frame the output is that of a song that never jumps, bit for bit (no fade
  // begins before it), and it differs from that frame on. Such a restart clicks like any
  // restart without a fade; it happens only where the song itself jumps. Measured on a 1 kHz
  // sine at -6 dBFS above 4 kHz, first with the sine running on through the jump (the
  // restart alone), then with a sine that follows the song position and jumps with it, as
  // a host's playback does. Neither is louder than the song's own jump, dry.
  struct Case {
    const char* what;
    float effect_type;
  };
  const Case cases[] = {{"tremolo", 0.0f}, {"chorus", 4.0f}, {"flanger", 8.0f}};
  constexpr std::uint32_t kJumpBlock = 200;
  const std::size_t jump_frame = std::size_t{kJumpBlock} * kBlock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto render = [&](bool jumps, bool input_follows_song, std::vector<float>* dry) {
      SyncHost host(zelkor_lv2::kMono);
      host.set_sync(0, NoteValue::eighth);
      host.control(kZelkorParam_EffectTypeOne) = c.effect_type;
      host.control(kZelkorParam_DepthOne) = 2.0f;
      host.control(kZelkorParam_DelayOne) = 5.0f;
      Song song{120.0, 4.0, 1.0, 0.7};
      std::vector<float> out;
      for (std::uint32_t b = 0; b < 300; ++b) {
        if (jumps && b == kJumpBlock) song.beats = 40.0;
        std::vector<float> in = sine_block(out.size());
        if (input_follows_song) {
          // The song's audio: a 1 kHz sine at the song's time, which jumps with it.
          for (std::size_t i = 0; i < kBlock; ++i) {
            const double seconds = (song.beats * 60.0 / song.bpm) + static_cast<double>(i) / kRate;
            in[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * seconds));
          }
          if (dry != nullptr) dry->insert(dry->end(), in.begin(), in.end());
        }
        host.set_input(in);
        host.run(&song, out);
      }
      return out;
    };
    const std::vector<float> steady = render(false, false, nullptr);
    const std::vector<float> jumping = render(true, false, nullptr);
    EXPECT_EQ(std::memcmp(jumping.data(), steady.data(), jump_frame * sizeof(float)), 0)
        << "touched before the jump: a fade began early";
    EXPECT_NE(jumping[jump_frame + 1], steady[jump_frame + 1]) << "not restarted at the jump";
    std::vector<float> dry;
    const std::vector<float> song_jump = render(true, true, &dry);
    const double restart_click = click_dbfs(jumping, 48000);
    const double with_song = click_dbfs(song_jump, 48000);
    const double song_click = click_dbfs(dry, 48000);
    std::printf("[ jump/bar ] %-8s above 4 kHz: restart %6.1f dBFS (steady %6.1f); with the song's jump %6.1f, "
                "the song's own jump %6.1f dBFS\n",
                c.what, restart_click, click_dbfs(steady, 48000), with_song, song_click);
    EXPECT_LE(restart_click, song_click) << "louder than the song's own jump";
    EXPECT_LE(with_song, song_click);
  }
}

}  // namespace
}  // namespace lv2_test

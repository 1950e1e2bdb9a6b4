// The factory presets: one per state file in presets/, for each plug-in, holding exactly the
// values the renderer reads from that file; each loads through lilv's state API as a host
// loads it, and renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "lilv/lilv.h"
#include "lv2/atom/atom.h"
#include "lv2_test_host.h"
#include "parameter_table.h"
#include "state_file.h"
#include "unit_host.h"

namespace lv2_test {
namespace {

namespace fs = std::filesystem;

// Takes the .json files in ZELKOR_PRESET_DIR as the list of presets that must exist, and checks
// the mono and the stereo plug-in against it. A file's stem gives the preset URI, load() turns
// that URI into a lilv state, and the state's port values are then compared with the renderer's
// reading of the same file or put on the control ports of a PluginHost. The last test measures
// sound instead of values: it plays single tones through one preset and judges how much their
// envelope moves. Each state from load() belongs to the test that asked for it, which frees it
// with lilv_state_free.
std::vector<fs::path> state_files() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(ZELKOR_PRESET_DIR)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The URI is derived from the file name alone, so renaming a state file means renaming its preset
// for both plug-ins: chorus-highs.json becomes kPresetPrefix followed by mono-chorus-highs or
// stereo-chorus-highs.
std::string preset_uri(const PluginLayout& layout, const fs::path& file) {
  return std::string(zelkor_lv2::kPresetPrefix) + (layout.channels == 1 ? "mono-" : "stereo-") +
         file.stem().string();
}

/// A preset's port values by symbol, as lilv hands them to a host.
std::map<std::string, float> port_values(const LilvState* state) {
  std::map<std::string, float> values;
  // The callback is a plain C function pointer, so the lambda captures nothing and reaches the map
  // through user_data.
  lilv_state_emit_port_values(
      state,
      [](const char* symbol, void* user_data, const void* value, std::uint32_t size, std::uint32_t) {
        float v = 0.0f;
        // A value that is not float-sized is still recorded, as 0, so its symbol counts towards
        // the map's size.
        if (size == sizeof(float)) std::memcpy(&v, value, sizeof(v));
        static_cast<std::map<std::string, float>*>(user_data)->emplace(symbol, v);
      },
      &values);
  return values;
}

class Lv2Presets : public ::testing::TestWithParam<const PluginLayout*> {
 protected:
  const PluginLayout& layout() const { return *GetParam(); }

  /// The state of preset `preset_uri_text`, loaded the way hosts load it.
  LilvState* load(const std::string& preset_uri_text) {
    const Node preset = uri(preset_uri_text.c_str());
    // Reads the data files linked to the preset into the world; the state is built from what the
    // world holds, so this has to come first.
    lilv_world_load_resource(world(), preset.get());
    return lilv_state_new_from_world(world(), map.get(), preset.get());
  }

  UridMap map;
};

TEST_P(Lv2Presets, EveryStateFileIsAPresetWithExactlyItsValues) {
  const LilvPlugin* plugin = find_plugin(layout());
  ASSERT_NE(plugin, nullptr);
  const std::vector<fs::path> files = state_files();
  ASSERT_GE(files.size(), 3u) << "a handful of factory presets";

  const Node preset_class = uri("http://lv2plug.in/ns/ext/presets#Preset");
  LilvNodes* related = lilv_plugin_get_related(plugin, preset_class.get());
  // Equal counts here and the membership check for each file below together prove the two sets are
  // the same, with no preset missing and none left over.
  EXPECT_EQ(lilv_nodes_size(related), files.size());

  const zelkor_render::UnitInstance unit;
  const zelkor_render::ParameterTable table(unit.describe_parameters());
  std::vector<std::string> labels;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string preset = preset_uri(layout(), file);
    const Node node = uri(preset.c_str());
    EXPECT_TRUE(lilv_nodes_contains(related, node.get())) << preset;

    LilvState* state = load(preset);
    ASSERT_NE(state, nullptr);
    const std::string label = lilv_state_get_label(state) != nullptr ? lilv_state_get_label(state) : "";
    EXPECT_FALSE(label.empty());
    labels.push_back(label);
    EXPECT_EQ(std::string(lilv_node_as_uri(lilv_state_get_plugin_uri(state))), layout().uri);

    const zelkor_render::ParameterValues expected =
        zelkor_render::read_state_file(file, table, table.defaults());
    const std::map<std::string, float> values = port_values(state);
    // With the size fixed here and each control symbol looked up below, no other symbol can be in
    // the map.
    EXPECT_EQ(values.size(), zelkor_lv2::kControlPortCount) << "every parameter, and not the bypass";
    for (std::uint32_t id = 0; id < zelkor_lv2::kControlPortCount; ++id) {
      const auto found = values.find(zelkor_lv2::kControlSymbols[id]);
      ASSERT_NE(found, values.end()) << zelkor_lv2::kControlSymbols[id];
      // The comparison is exact, without tolerance. It uses one index for both sides, so
      // kControlSymbols must keep the order of the renderer's parameters.
      EXPECT_EQ(found->second, expected[id]) << zelkor_lv2::kControlSymbols[id];
    }
    lilv_state_free(state);
  }
  lilv_nodes_free(related);
  std::sort(labels.begin(), labels.end());
  // adjacent_find sees only neighbours, so it relies on the sort above to bring equal labels
  // together.
  EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end()) << "labels are distinct";
}

TEST_P(Lv2Presets, EveryPresetLoadsIntoAnInstanceAndRenders) {
  for (const fs::path& file : state_files()) {
    SCOPED_TRACE(file.string());
    PluginHost host(layout(), 44100.0);
    ASSERT_TRUE(host.instantiated());
    LilvState* state = load(preset_uri(layout(), file));
    ASSERT_NE(state, nullptr);

    struct Target {
      PluginHost* host;
      const PluginLayout* layout;
      int restored = 0;
    } target{&host, &layout()};
    lilv_state_restore(
        state, host.get(),
        [](const char* symbol, void* user_data, const void* value, std::uint32_t size, std::uint32_t) {
          auto* t = static_cast<Target*>(user_data);
          for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
            // A symbol that names no control port, or a value of another size, is not written and
            // leaves the count below 22.
            if (std::string(symbol) == zelkor_lv2::kControlSymbols[port] && size == sizeof(float)) {
              std::memcpy(&t->host->control(port), value, sizeof(float));
              ++t->restored;
            }
          }
        },
        &target, 0, nullptr);
    lilv_state_free(state);
    EXPECT_EQ(target.restored, 22);

    float loudest = 0.0f;
    // One second of sound: 100 blocks of 441 frames.
    for (std::size_t position = 0; position < 44100; position += 441) {
      const Block out = host.run(test_signal(layout().channels, 441, position));
      ASSERT_TRUE(finite_and_bounded(out));
      loudest = std::max(loudest, peak(out));
    }
    EXPECT_GT(loudest, 0.05f);
  }
}

/// Peak of each whole period of a `frequency` Hz tone in `samples` (after the first second,
/// when the filters have settled): the tone's envelope.
std::vector<float> period_peaks(const std::vector<float>& samples, double rate, double frequency) {
  // Rounded down, so 48000 / 55 = 872.7 gives 872 samples. The slightly short window still catches
  // a full peak, because the absolute value of a sine peaks twice per period.
  const auto period = static_cast<std::size_t>(rate / frequency);
  std::vector<float> peaks;
  // A last partial window is dropped, since it could miss the peak and look like a dip.
  for (std::size_t start = static_cast<std::size_t>(rate); start + period <= samples.size(); start += period) {
    float p = 0.0f;
    for (std::size_t i = start; i < start + period; ++i) p = std::max(p, std::fabs(samples[i]));
    peaks.push_back(p);
  }
  return peaks;
}

/// Largest over smallest period peak: 1 for a steady tone.
float envelope_swing(const std::vector<float>& peaks) {
  // The peaks must not be empty, so the samples have to cover the skipped second and at least one
  // period. The floor of 1e-9 avoids dividing by zero when a period is silent.
  const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
  return *high / std::max(*low, 1e-9f);
}

TEST_P(Lv2Presets, ChorusOnTheHighsLeavesTheBassSteadyAndMovesTheHighs) {
  const fs::path file = fs::path(ZELKOR_PRESET_DIR) / "chorus-highs.json";
  ASSERT_TRUE(fs::exists(file)) << "the factory set has a chorus on the highs";
  constexpr double kRate = 48000.0;
  struct Tone {
    double frequency;
    bool steady;
  };
  for (const Tone tone : {Tone{55.0, true}, Tone{82.0, true}, Tone{3000.0, false}}) {
    SCOPED_TRACE(std::to_string(tone.frequency) + " Hz");
    PluginHost host(layout(), kRate);
    ASSERT_TRUE(host.instantiated());
    LilvState* state = load(preset_uri(layout(), file));
    ASSERT_NE(state, nullptr);
    const std::map<std::string, float> values = port_values(state);
    lilv_state_free(state);
    for (std::uint32_t port = 0; port < zelkor_lv2::kControlPortCount; ++port) {
      // at() throws if the preset lacks a symbol, so a gap fails the test instead of leaving a
      // port at its old value.
      host.control(port) = values.at(zelkor_lv2::kControlSymbols[port]);
    }

    // Three seconds in blocks of 10 ms, as a host runs it.
    constexpr std::size_t kBlock = 480;
    std::vector<std::vector<float>> output(layout().channels);
    for (std::size_t start = 0; start < static_cast<std::size_t>(3 * kRate); start += kBlock) {
      Block input;
      input.channels.assign(layout().channels, std::vector<float>(kBlock));
      for (std::vector<float>& channel : input.channels) {
        for (std::size_t i = 0; i < kBlock; ++i) {
          // Time counts from the start of the whole signal, not of the block. A 55 Hz tone makes
          // 0.55 periods in 480 frames, so restarting it per block would add jumps that disturb
          // the envelope.
          const double t = static_cast<double>(start + i) / kRate;
          channel[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * tone.frequency * t));
        }
      }
      const Block out = host.run(input);
      for (std::size_t c = 0; c < output.size(); ++c) {
        // Blocks are joined before measuring because a period of a bass tone, 872 samples at 55
        // Hz, is longer than one block.
        output[c].insert(output[c].end(), out.channels[c].begin(), out.channels[c].end());
      }
    }
    for (const std::vector<float>& channel : output) {
      // Channels are judged one by one, so movement in one cannot be hidden by the other.
      const float swing = envelope_swing(period_peaks(channel, kRate, tone.frequency));
      if (tone.steady) {
        // Period peaks of 0.5 and 0.496 give 1.008 and pass; 0.5 and 0.49 give 1.02 and fail.
        EXPECT_LT(swing, 1.01f) << "the bass comes out as steady as it went in";
      } else {
        EXPECT_GT(swing, 1.5f) << "the chorus moves the highs";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, Lv2Presets,
                         ::testing::Values(&zelkor_lv2::kMono, &zelkor_lv2::kStereo),
                         [](const ::testing::TestParamInfo<const PluginLayout*>& p) {
                           // The parameter is a pointer, so the suffix is chosen from the channel
                           // count to give readable, distinct test names.
                           return std::string(p.param->channels == 1 ? "Mono" : "Stereo");
                         });

}  // namespace
}  // namespace lv2_test

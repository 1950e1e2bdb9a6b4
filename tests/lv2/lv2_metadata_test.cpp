// What a host reads from the bundle, read with lilv from the build tree and compared with what
// the unit itself says through the host API (parameter info and value strings), so the TTL
// and the unit cannot drift apart. The port symbols are spelt out here on purpose: sessions
// store them, so changing one must break a test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lv2_test_host.h"
#include "unit/Zelkor.h"

namespace lv2_test {
namespace {

// Checks the LV2 description of the mono and the stereo plug-in against a live unit, so names,
// ranges, units and labels have no second table here to keep in step. Each test finds its plug-in
// through lilv from the layout it is run with, then walks the ports by index: 0 to 21 are
// parameter ids, 22 is the enabled switch, and the audio ports start at 23. Symbols and plug-in
// identifiers are compared with fixed tables instead. Nodes that lilv hands over are freed here
// once their text is copied, while borrowed ones are left alone.
constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";

// The result is a temporary that lives to the end of the full expression, long enough for
// uri(lv2("...").c_str()) to read it.
std::string lv2(const char* name) { return std::string(kLv2) + name; }

// clang-format off
constexpr const char* kStableControlSymbols[22] = {
    "output_level_one", "effect_type_one", "amplitude_one", "rate_one", "delay_one", "depth_one",
    "mod_index_one", "frequency_mod_one", "output_level_two", "effect_type_two", "amplitude_two",
    "rate_two", "delay_two", "depth_two", "mod_index_two", "frequency_mod_two", "split_frequency",
    "split_resonance", "dry_level_one", "feedback_one", "feedback_two", "dry_level_two",
};
// clang-format on

struct AudioPortExpectation {
  // Compared as text with the layout's uri to pick the row.
  const char* uri;
  // Inputs and outputs must be equal in number, because the test takes the first half of the list
  // as inputs.
  std::vector<std::string> symbols;  // inputs, then outputs
};

const AudioPortExpectation kAudioPorts[] = {
    {"https://zelkor.org/lv2/zelkor#mono", {"in", "out"}},
    {"https://zelkor.org/lv2/zelkor#stereo", {"in_left", "in_right", "out_left", "out_right"}},
};

/// The unit opened through its entry: what every port is checked against.
class UnitAnswers {
 public:
  // A constructor cannot use ASSERT, which returns from the function, so a failed open is recorded
  // and construction goes on.
  UnitAnswers() { EXPECT_EQ(AudioComponentInstanceNew(ZelkorEntry, &unit), noErr); }
  ~UnitAnswers() { AudioComponentInstanceDispose(unit); }
  // A copy would dispose of the same unit a second time.
  UnitAnswers(const UnitAnswers&) = delete;
  UnitAnswers& operator=(const UnitAnswers&) = delete;

  AudioUnitParameterInfo info(AudioUnitParameterID id) const {
    AudioUnitParameterInfo result;
    // The size goes in as the room available in the result, as the property call requires.
    std::uint32_t size = sizeof(result);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                   id, &result, &size),
              noErr);
    return result;
  }
  std::vector<std::string> value_strings(AudioUnitParameterID id) const {
    // The property's data is the vector object itself, so the size passed is that of the object
    // and not of its elements. An error is an ordinary answer here, unlike in info(): it yields an
    // empty list, which is what the test expects of a parameter that is not indexed.
    std::vector<std::string> strings;
    std::uint32_t size = sizeof(strings);
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings, kAudioUnitScope_Global,
                             id, &strings, &size) != noErr) {
      strings.clear();
    }
    return strings;
  }
  std::uint32_t parameter_count() const {
    // Only the size of the id list is asked for, and the count follows from it: with four-byte
    // ids, 88 bytes give 22.
    std::uint32_t size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                       0, &size, nullptr),
              noErr);
    return size / static_cast<std::uint32_t>(sizeof(AudioUnitParameterID));
  }

 private:
  AudioUnit unit = nullptr;
};

// Copies the text, so the caller may free the node straight after. A null node becomes readable
// text, so a missing value shows up as a failed comparison.
std::string as_string(const LilvNode* node) {
  return node == nullptr ? std::string("(none)") : std::string(lilv_node_as_string(node));
}

/// The single value of `predicate` on port `port`, as text ("(none)" when absent).
std::string port_value(const LilvPlugin* plugin, const LilvPort* port, const char* predicate) {
  const Node p = uri(predicate);
  // This node belongs to the caller, and is null if the port lacks the predicate.
  LilvNode* value = lilv_port_get(plugin, port, p.get());
  const std::string text = as_string(value);
  lilv_node_free(value);
  return text;
}

bool has_property(const LilvPlugin* plugin, const LilvPort* port, const std::string& property) {
  const Node p = uri(property.c_str());
  return lilv_port_has_property(plugin, port, p.get());
}

/// The LV2 unit each kind of parameter unit is published with.
std::string expected_units(AudioUnitParameterUnit unit) {
  switch (unit) {
    case kAudioUnitParameterUnit_Decibels: return std::string(kUnits) + "db";
    case kAudioUnitParameterUnit_Hertz: return std::string(kUnits) + "hz";
    case kAudioUnitParameterUnit_Milliseconds: return std::string(kUnits) + "ms";
    case kAudioUnitParameterUnit_LinearGain: return std::string(kUnits) + "coef";
    // The same text port_value() gives for an absent value, so a parameter of another kind, such
    // as an indexed one, passes only if its port declares no unit.
    default: return "(none)";
  }
}

// The test parameter is a pointer to a layout. The plug-in is looked up on each call, and each
// test asserts that it was found before using it.
class Lv2Metadata : public ::testing::TestWithParam<const PluginLayout*> {
 protected:
  const PluginLayout& layout() const { return *GetParam(); }
  const LilvPlugin* plugin() const { return find_plugin(layout()); }
};

TEST_P(Lv2Metadata, PluginComesFromTheBuildTreeAndDescribesItself) {
  const LilvPlugin* p = plugin();
  ASSERT_NE(p, nullptr) << layout().uri;
  EXPECT_TRUE(lilv_plugin_verify(p));

  LilvNode* name = lilv_plugin_get_name(p);
  EXPECT_EQ(as_string(name), layout().name);
  lilv_node_free(name);

  // The bundle node is borrowed from the plug-in, but the parsed path is a new string, released
  // with lilv_free and not lilv_node_free. A copy of the plug-in found in another directory fails
  // the comparison below.
  char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(p)), nullptr);
  EXPECT_EQ(std::string(bundle), std::string(ZELKOR_LV2_BUNDLE_DIR) + "/");
  lilv_free(bundle);
  EXPECT_EQ(as_string(lilv_plugin_get_library_uri(p)),
            "file://" + std::string(ZELKOR_LV2_BUNDLE_DIR) + "/Zelkor.so");

  EXPECT_EQ(as_string(lilv_plugin_class_get_uri(lilv_plugin_get_class(p))), lv2("ModulatorPlugin"));

  LilvNodes* required = lilv_plugin_get_required_features(p);
  EXPECT_EQ(lilv_nodes_size(required), 0u) << "the plug-in runs in any host";
  lilv_nodes_free(required);
  // Further optional features are allowed; only these three have to be present.
  LilvNodes* optional = lilv_plugin_get_optional_features(p);
  for (const char* feature : {"http://lv2plug.in/ns/lv2core#hardRTCapable",
                              "http://lv2plug.in/ns/ext/options#options",
                              "http://lv2plug.in/ns/ext/urid#map"}) {
    const Node f = uri(feature);
    EXPECT_TRUE(lilv_nodes_contains(optional, f.get())) << feature;
  }
  lilv_nodes_free(optional);
  EXPECT_FALSE(lilv_plugin_has_latency(p));

  LilvNode* author = lilv_plugin_get_author_name(p);
  EXPECT_EQ(as_string(author), "Zelkor developers");
  lilv_node_free(author);

  // Demands exactly one value, so a missing statement and a duplicated one both fail the
  // comparison. The text is copied before the collection that owns the node is freed.
  const auto plugin_value = [p](const char* predicate) {
    const Node pred = uri(predicate);
    LilvNodes* values = lilv_plugin_get_value(p, pred.get());
    const std::string text = values != nullptr && lilv_nodes_size(values) == 1
                                 ? as_string(lilv_nodes_get_first(values))
                                 : "(not exactly one)";
    lilv_nodes_free(values);
    return text;
  };
  EXPECT_EQ(plugin_value("http://usefulinc.com/ns/doap#license"), "http://opensource.org/licenses/isc");
  EXPECT_EQ(plugin_value("http://usefulinc.com/ns/doap#name"), layout().name);
  // A release: hosts flag odd minor or micro versions, and hide minor version 0.
  const int minor = std::stoi(plugin_value("http://lv2plug.in/ns/lv2core#minorVersion"));
  // If the version is missing or repeated, std::stoi gets text without a number and throws, which
  // also fails the test.
  const int micro = std::stoi(plugin_value("http://lv2plug.in/ns/lv2core#microVersion"));
  // Minor 2 with micro 0 passes; minor 0 or 3, or micro 1, does not.
  EXPECT_GT(minor, 0);
  EXPECT_EQ(minor % 2, 0);
  EXPECT_EQ(micro % 2, 0);
}

TEST_P(Lv2Metadata, ControlPortsAreTheUnitsParameters) {
  const LilvPlugin* p = plugin();
  ASSERT_NE(p, nullptr);
  const UnitAnswers unit;
  // Guards the literal 22 that bounds the loop below and the symbol table.
  ASSERT_EQ(unit.parameter_count(), 22u);
  ASSERT_EQ(lilv_plugin_get_num_ports(p), layout().port_count());

  for (AudioUnitParameterID id = 0; id < 22; ++id) {
    SCOPED_TRACE("parameter " + std::to_string(id));
    // The parameter id serves as the port index, so a reordered port fails here even if its own
    // data is right.
    const LilvPort* port = lilv_plugin_get_port_by_index(p, id);
    ASSERT_NE(port, nullptr);
    const AudioUnitParameterInfo info = unit.info(id);

    // The symbol is borrowed from the port, whereas the name below is a new node and has to be
    // freed.
    EXPECT_EQ(as_string(lilv_port_get_symbol(p, port)), kStableControlSymbols[id]);
    LilvNode* name = lilv_port_get_name(p, port);
    EXPECT_EQ(as_string(name), info.cfNameString);
    lilv_node_free(name);
    {
      const Node control = uri(lv2("ControlPort").c_str());
      const Node input = uri(lv2("InputPort").c_str());
      EXPECT_TRUE(lilv_port_is_a(p, port, control.get()));
      EXPECT_TRUE(lilv_port_is_a(p, port, input.get()));
    }

    LilvNode* def = nullptr;
    LilvNode* min = nullptr;
    LilvNode* max = nullptr;
    lilv_port_get_range(p, port, &def, &min, &max);
    ASSERT_TRUE(def != nullptr && min != nullptr && max != nullptr);
    // The comparison is exact: the number written in the TTL must parse to the very float the unit
    // reports.
    EXPECT_EQ(lilv_node_as_float(def), info.defaultValue);
    EXPECT_EQ(lilv_node_as_float(min), info.minValue);
    EXPECT_EQ(lilv_node_as_float(max), info.maxValue);
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);

    EXPECT_EQ(port_value(p, port, "http://lv2plug.in/ns/extensions/units#unit"), expected_units(info.unit));
    // Comparing two truth values also catches the property on a port that should not have it.
    EXPECT_EQ(has_property(p, port, "http://lv2plug.in/ns/ext/port-props#logarithmic"),
              id == kZelkorParam_SplitFrequency);

    const bool indexed = info.unit == kAudioUnitParameterUnit_Indexed;
    EXPECT_EQ(has_property(p, port, lv2("integer")), indexed);
    EXPECT_EQ(has_property(p, port, lv2("enumeration")), indexed);
    const std::vector<std::string> strings = unit.value_strings(id);
    // The two effect type lists have twelve entries each; the other parameters have none.
    EXPECT_EQ(strings.size(), indexed ? 12u : 0u);

    LilvScalePoints* points = lilv_port_get_scale_points(p, port);
    // Labels are stored by their value, so the order in which the scale points arrive does not
    // matter.
    std::vector<std::string> labels(strings.size());
    std::size_t point_count = 0;
    LILV_FOREACH (scale_points, i, points) {
      const LilvScalePoint* point = lilv_scale_points_get(points, i);
      const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
      // The cast drops any fraction and the next check converts back: 4.0 gives 4 and matches,
      // while 4.5 also gives 4 and fails.
      const auto index = static_cast<std::size_t>(value);
      ASSERT_EQ(static_cast<float>(index), value);
      // Keeps the write below in range. With twelve labels a value of 12 fails, and on a port
      // without value strings a single scale point does.
      ASSERT_LT(index, labels.size());
      labels[index] = as_string(lilv_scale_point_get_label(point));
      ++point_count;
    }
    lilv_scale_points_free(points);
    // Two points with the same value and label would leave the labels equal, so the count is
    // needed to catch the duplicate.
    EXPECT_EQ(point_count, strings.size());
    EXPECT_EQ(labels, strings);
  }
}

TEST_P(Lv2Metadata, EnabledPortIsTheHostsBypassSwitch) {
  const LilvPlugin* p = plugin();
  ASSERT_NE(p, nullptr);
  const Node input = uri(lv2("InputPort").c_str());
  const Node enabled = uri(lv2("enabled").c_str());
  const LilvPort* port = lilv_plugin_get_port_by_designation(p, input.get(), enabled.get());
  // Found by its designation, as a host would look for it, and only then checked for its index and
  // symbol.
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(lilv_port_get_index(p, port), 22u);
  EXPECT_EQ(as_string(lilv_port_get_symbol(p, port)), "enabled");
  EXPECT_TRUE(has_property(p, port, lv2("toggled")));
  LilvNode* def = nullptr;
  LilvNode* min = nullptr;
  LilvNode* max = nullptr;
  lilv_port_get_range(p, port, &def, &min, &max);
  ASSERT_TRUE(def != nullptr && min != nullptr && max != nullptr);
  // Left at its default, the port keeps the effect switched on.
  EXPECT_EQ(lilv_node_as_float(def), 1.0f);
  EXPECT_EQ(lilv_node_as_float(min), 0.0f);
  EXPECT_EQ(lilv_node_as_float(max), 1.0f);
  lilv_node_free(def);
  lilv_node_free(min);
  lilv_node_free(max);
}

TEST_P(Lv2Metadata, AudioPortsFollowTheControls) {
  const LilvPlugin* p = plugin();
  ASSERT_NE(p, nullptr);
  const AudioPortExpectation* expected = nullptr;
  for (const AudioPortExpectation& e : kAudioPorts) {
    // Wrapped in std::string because comparing two char pointers would compare addresses.
    if (std::string(e.uri) == layout().uri) expected = &e;
  }
  ASSERT_NE(expected, nullptr);
  const Node audio = uri(lv2("AudioPort").c_str());
  const Node input = uri(lv2("InputPort").c_str());
  const Node output = uri(lv2("OutputPort").c_str());
  // The tempo-sync ports (five) come after the audio ports.
  ASSERT_EQ(lilv_plugin_get_num_ports(p), 23u + expected->symbols.size() + 5u);
  // Mono has 2 symbols and so 1 input; stereo has 4 and so 2.
  const std::size_t inputs = expected->symbols.size() / 2;
  for (std::size_t i = 0; i < expected->symbols.size(); ++i) {
    // The 22 controls and the enabled port come first. In stereo, i = 2 is port 25, out_left, the
    // first output.
    const LilvPort* port = lilv_plugin_get_port_by_index(p, static_cast<std::uint32_t>(23 + i));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(as_string(lilv_port_get_symbol(p, port)), expected->symbols[i]);
    EXPECT_TRUE(lilv_port_is_a(p, port, audio.get()));
    EXPECT_TRUE(lilv_port_is_a(p, port, i < inputs ? input.get() : output.get()));
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, Lv2Metadata,
                         ::testing::Values(&zelkor_lv2::kMono, &zelkor_lv2::kStereo),
                         [](const ::testing::TestParamInfo<const PluginLayout*>& p) {
                           // Names the runs in place of a bare index. Names must be unique within
                           // the suite, so a further layout with more than one channel would need
                           // its own.
                           return std::string(p.param->channels == 1 ? "Mono" : "Stereo");
                         });

}  // namespace
}  // namespace lv2_test

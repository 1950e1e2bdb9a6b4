// zelkor_lv2_ttl: writes the TTL of the LV2 bundle at build time, from the unit itself.
//
//   zelkor_lv2_ttl BUNDLE_DIR BINARY [STATE_FILE.json]...
//
// It opens the unit through ZelkorEntry like any host and asks it for its channel
// configurations, its latency, its parameters (names, units, ranges, defaults) and the value
// strings of its indexed parameters, so the ports hosts see can never drift from what the
// unit says. Each state file (the renderer's preset format, read by the renderer's own
// reader) becomes one factory preset per plug-in. Writes manifest.ttl, zelkor.ttl and
// presets.ttl into BUNDLE_DIR; exits with 1 and a message when the unit or a state file is
// not what the bundle can describe.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lv2/ui/zelkor_lv2_ui_uris.h"
#include "lv2/zelkor_lv2_ports.h"
#include "parameter_table.h"
#include "platform/audio_unit/AUComponent.h"
#include "state_file.h"
#include "tempo/note_value.h"
#include "unit/Zelkor.h"

namespace {

namespace fs = std::filesystem;
using zelkor_lv2::PluginLayout;
using zelkor_render::ParameterDescription;

constexpr const char* kMaintainer = "Zelkor developers";
constexpr const char* kLicense = "http://opensource.org/licenses/isc";
constexpr const char* kHomepage = "https://zelkor.org/";
// The project and maintainer URIs are subjects that write_bundle defines once in zelkor.ttl, and
// plugin_description points at them from each plug-in, so both uses must go on sharing these
// constants.
constexpr const char* kProjectURI = "https://zelkor.org/lv2/zelkor";
constexpr const char* kMaintainerURI = "https://zelkor.org/lv2/zelkor#maintainer";

// The exception unwinds through write_bundle to main, which prints the message and returns 1. The
// bundle's files are written last, so a failure while asking the unit or reading a state file
// leaves an existing bundle as it was.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Turns a host API result into an exception, so the calls in ask_the_unit can follow one another
// without error branches. The numeric result goes into the message.
void check(OSStatus status, const std::string& what) {
  if (status != noErr) fail(what + " (result " + std::to_string(status) + ")");
}

/// What the unit says about itself, through the host API only.
struct UnitFacts {
  std::vector<AUChannelInfo> channel_configurations;
  // In the order of the unit's own list. check_describable then insists that position and id
  // agree, which lets the writers use either one as the port index.
  std::vector<ParameterDescription> parameters;
  // In seconds, as the Audio Unit property reports it; here it is just compared with zero.
  double latency = 0.0;
};

UnitFacts ask_the_unit() {
  AudioUnit unit = nullptr;
  check(AudioComponentInstanceNew(ZelkorEntry, &unit), "the unit did not open");
  // Disposes of the unit on every way out of the function, including a throw from check. It is set
  // up after the open has succeeded, so it holds an opened instance.
  struct Closer {
    AudioUnit unit;
    ~Closer() { AudioComponentInstanceDispose(unit); }
  } closer{unit};

  UnitFacts facts;

  // Lists of variable length take two calls: the first asks for the size in bytes, the second
  // fills a buffer of that size.
  std::uint32_t size = 0;
  check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, &size, nullptr),
        "the unit names no channel configurations");
  // The size is in bytes and an AUChannelInfo is two 16-bit numbers, so an answer of 8 bytes makes
  // room for two configurations.
  facts.channel_configurations.resize(size / sizeof(AUChannelInfo));
  check(AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global,
                             0, facts.channel_configurations.data(), &size),
        "the unit's channel configurations could not be read");

  // The size argument is read as the buffer's capacity and written back by the call, so it has to
  // be set again here; it still holds the size of the channel list.
  size = sizeof(facts.latency);
  check(AudioUnitGetProperty(unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                             &facts.latency, &size),
        "the unit's latency could not be read");

  check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                 &size, nullptr),
        "the unit's parameter list could not be read");
  std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
  // An empty list has no buffer to fill, so the second call is skipped. The parameter count in
  // check_describable then decides whether that is acceptable.
  if (!ids.empty()) {
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                               ids.data(), &size),
          "the unit's parameter list could not be read");
  }
  for (const AudioUnitParameterID id : ids) {
    AudioUnitParameterInfo info;
    std::uint32_t info_size = sizeof(info);
    // For this property the element argument carries the parameter id, not a bus number.
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                               &info, &info_size),
          "the unit did not describe parameter " + std::to_string(id));
    ParameterDescription p;
    p.id = id;
    // The long name is used when the unit flags it and the pointer is set, otherwise the fixed
    // name array inside the struct. Either way the text is copied into a std::string, because the
    // facts outlive the unit, which is closed on return.
    p.name = (info.flags & kAudioUnitParameterFlag_HasCFNameString) != 0 && info.cfNameString != nullptr
                 ? std::string(info.cfNameString)
                 : std::string(info.name);
    p.unit = info.unit;
    p.minimum = info.minValue;
    p.maximum = info.maxValue;
    p.default_value = info.defaultValue;
    // Other parameters have no value strings, and asking for them would turn a normal answer into
    // a failure. The size passed is that of the container object itself, not of the strings in it.
    if (info.unit == kAudioUnitParameterUnit_Indexed) {
      std::uint32_t strings_size = sizeof(p.value_strings);
      check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterValueStrings,
                                 kAudioUnitScope_Global, id, &p.value_strings, &strings_size),
            "the indexed parameter " + p.name + " has no value strings");
    }
    facts.parameters.push_back(std::move(p));
  }
  return facts;
}

/// The checks that make the unit describable as these two plug-ins: parameter ids 0 .. 21 in
/// order (port i is parameter i), both channel configurations, no latency to report, and
/// value strings that cover every index of an indexed parameter.
void check_describable(const UnitFacts& facts) {
  // The count comes first because the symbols are a fixed table looked up by parameter id. With
  // the right count and ids equal to positions, each lookup in write_control_port and in the
  // presets stays inside that table.
  if (facts.parameters.size() != zelkor_lv2::kControlPortCount) {
    fail("the unit has " + std::to_string(facts.parameters.size()) + " parameters; the bundle has " +
         std::to_string(zelkor_lv2::kControlPortCount) + " control port symbols");
  }
  for (std::size_t i = 0; i < facts.parameters.size(); ++i) {
    const ParameterDescription& p = facts.parameters[i];
    // The id is written out as lv2:index, while preset values are matched to symbols by position.
    // The two agree just as long as the ids run 0, 1, 2 and so on without a gap.
    if (p.id != i) fail("parameter " + std::to_string(i) + " of the list has id " + std::to_string(p.id));
    // Written as a negated "in order" test so that a NaN in any of the three numbers fails as
    // well; comparing for "below minimum or above maximum" would let it through.
    if (!(p.minimum <= p.default_value && p.default_value <= p.maximum)) {
      fail(p.name + ": the default lies outside the range");
    }
    // Scale points are numbered from 0, so twelve strings require a range of exactly 0 to 11. A
    // wider range would leave values without a label, a narrower one labels that can't be reached.
    if (p.unit == kAudioUnitParameterUnit_Indexed &&
        (p.minimum != 0.0f ||
         p.maximum != static_cast<float>(p.value_strings.size()) - 1.0f)) {
      fail(p.name + ": the value strings do not cover the range");
    }
  }
  // Both numbers of one configuration must equal the layout's channel count. A wildcard entry such
  // as -1 does not match, so the unit has to name the count outright.
  for (const PluginLayout* layout : zelkor_lv2::kPlugins) {
    const auto channels = static_cast<std::int16_t>(layout->channels);
    const bool supported = std::any_of(
        facts.channel_configurations.begin(), facts.channel_configurations.end(),
        [channels](const AUChannelInfo& c) { return c.inChannels == channels && c.outChannels == channels; });
    if (!supported) fail(std::string(layout->name) + ": the unit does not support that channel count");
  }
  if (facts.latency != 0.0) fail("the unit reports latency, which the plug-in has no port for");
}

// ---- Turtle text ---------------------------------------------------------------------------

std::string literal(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // A raw quote would end the Turtle string early, a raw backslash would start an escape, and
    // line breaks are not allowed in a string with single double quotes. Other bytes pass through
    // unchanged, so UTF-8 names survive.
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

/// A float as a Turtle decimal that reads back as exactly that float ("1200.0", "0.5").
std::string decimal(float value) {
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same float, and
  // it ignores the locale, so the decimal sign is a point. The fixed format rules out an exponent,
  // which Turtle would read as a double. A finite float needs fewer than 64 characters this way.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  // 1200 comes out as "1200", which Turtle would type as an integer, so it becomes "1200.0"; 0.5
  // already has its point and stays "0.5".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Null means that no units:unit line is written. It does not tell a parameter without a unit from
// one this table lacks; known_unit makes that distinction.
const char* lv2_unit(AudioUnitParameterUnit unit) {
  switch (unit) {
    case kAudioUnitParameterUnit_Decibels: return "units:db";
    case kAudioUnitParameterUnit_Hertz: return "units:hz";
    case kAudioUnitParameterUnit_Milliseconds: return "units:ms";
    case kAudioUnitParameterUnit_LinearGain: return "units:coef";
    default: return nullptr;
  }
}

// Generic and indexed parameters rightly have no LV2 unit. For anything else write_bundle stops,
// so a parameter with a new unit needs a case in lv2_unit first, instead of losing its unit
// silently.
bool known_unit(AudioUnitParameterUnit unit) {
  return unit == kAudioUnitParameterUnit_Generic || unit == kAudioUnitParameterUnit_Indexed ||
         lv2_unit(unit) != nullptr;
}

// Put at the head of all three files, so a prefix used by one of the writers has to be declared
// here. Those a file does not use do no harm.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The text goes in as it is, with no escaping. That is why read_preset restricts the characters of
// a preset's file name, which ends up in a URI.
std::string uri(const std::string& text) { return "<" + text + ">"; }

// Writes the inside of one port's brackets; the caller writes the brackets. The last fixed
// property has no " ;" after it, and each optional part below begins with its own, so the text is
// well formed whichever of them apply.
void write_control_port(std::ostream& out, const ParameterDescription& p) {
  out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << p.id << " ;\n"
      << "\t\tlv2:symbol " << literal(zelkor_lv2::kControlSymbols[p.id]) << " ;\n"
      << "\t\tlv2:name " << literal(p.name) << " ;\n"
      << "\t\tlv2:default " << decimal(p.default_value) << " ;\n"
      << "\t\tlv2:minimum " << decimal(p.minimum) << " ;\n"
      << "\t\tlv2:maximum " << decimal(p.maximum);
  if (const char* unit = lv2_unit(p.unit)) out << " ;\n\t\tunits:unit " << unit;
  // A frequency range that starts above zero is swept by ear in octaves.
  if (p.unit == kAudioUnitParameterUnit_Hertz && p.minimum > 0.0f) {
    // Zero is excluded by the condition because a logarithmic scale has no place for it.
    out << " ;\n\t\tlv2:portProperty pprops:logarithmic";
  }
  if (p.unit == kAudioUnitParameterUnit_Indexed) {
    // The scale points form one comma-separated object list under a single lv2:scalePoint, so the
    // first entry follows a space and later ones a comma.
    out << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint";
    for (std::size_t i = 0; i < p.value_strings.size(); ++i) {
      out << (i == 0 ? " " : " ,\n\t\t\t") << "[ rdfs:label " << literal(p.value_strings[i])
          << " ; rdf:value " << decimal(static_cast<float>(i)) << " ]";
    }
  }
  out << "\n";
}

// Like write_control_port, it fills brackets that the caller has opened, and ends without a
// separator.
void write_audio_port(std::ostream& out, std::uint32_t index, bool input, const char* symbol,
                      const char* name) {
  out << "\t\ta lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
      << "\t\tlv2:index " << index << " ;\n"
      << "\t\tlv2:symbol " << literal(symbol) << " ;\n"
      << "\t\tlv2:name " << literal(name) << "\n";
}

/// The tempo-sync ports, after every port of the plug-ins' first release: per channel a note
/// value (off by default) and the Rate the unit runs at, then the host's transport. Each
/// port's text starts after a "\t] , [\n" of the caller's list.
void write_sync_ports(std::ostream& out, const PluginLayout& layout) {
  // The two here are effect channels, not audio channels, so the mono plug-in gets both pairs of
  // ports as well. The position of a port comes from lv2:index, taken from the layout, not from
  // its place in this text.
  for (std::uint32_t c = 0; c < 2; ++c) {
    out << "\t] , [\n"
        << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << layout.sync_port(c) << " ;\n"
        << "\t\tlv2:symbol " << literal(zelkor_lv2::kSyncSymbols[c]) << " ;\n"
        << "\t\tlv2:name " << literal(zelkor_lv2::kSyncNames[c]) << " ;\n"
        << "\t\trdfs:comment "
        << literal("Off: the Rate as set. A note value: one LFO cycle per note value of the "
                   "host's tempo, starting on the beat grid (Rate at most 20 Hz)")
        << " ;\n"
        << "\t\tlv2:default " << decimal(0.0f) << " ;\n"
        << "\t\tlv2:minimum " << decimal(0.0f) << " ;\n"
        << "\t\tlv2:maximum " << decimal(static_cast<float>(zelkor_tempo::kNoteValueCount - 1))
        << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint";
    // The value of a scale point is the note value's number, the one TransportSync::begin turns
    // back into a NoteValue. Order and count must therefore stay as the tempo code has them, or
    // saved settings would change meaning.
    for (std::uint32_t i = 0; i < zelkor_tempo::kNoteValueCount; ++i) {
      out << (i == 0 ? " " : " ,\n\t\t\t") << "[ rdfs:label "
          << literal(zelkor_tempo::kNoteValueNames[i]) << " ; rdf:value "
          << decimal(static_cast<float>(i)) << " ]";
    }
    out << "\n";
  }
  // These run the other way: the plug-in writes them and the host reads them. ui_description asks
  // for notification of them too, so the editor can show the rate in effect.
  for (std::uint32_t c = 0; c < 2; ++c) {
    out << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << layout.effective_rate_port(c) << " ;\n"
        << "\t\tlv2:symbol " << literal(zelkor_lv2::kEffectiveRateSymbols[c]) << " ;\n"
        << "\t\tlv2:name " << literal(zelkor_lv2::kEffectiveRateNames[c]) << " ;\n"
        << "\t\tlv2:default " << decimal(1.0f) << " ;\n"
        << "\t\tlv2:minimum " << decimal(0.0f) << " ;\n"
        << "\t\tlv2:maximum " << decimal(static_cast<float>(zelkor_tempo::kHighestRate)) << " ;\n"
        << "\t\tunits:unit units:hz\n";
  }
  // An optional connection lets a host without a transport leave the port null.
  // TransportSync::begin tests for that, and the sync ports then have no effect.
  out << "\t] , [\n"
      << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
      << "\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports time:Position ;\n"
      << "\t\tlv2:index " << layout.transport_port() << " ;\n"
      << "\t\tlv2:symbol " << literal(zelkor_lv2::kTransportSymbol) << " ;\n"
      << "\t\tlv2:name \"Transport\" ;\n"
      << "\t\tlv2:portProperty lv2:connectionOptional\n";
}

std::string plugin_description(const PluginLayout& layout, const UnitFacts& facts) {
  std::ostringstream out;
  out << uri(layout.uri) << "\n"
      << "\ta lv2:Plugin , lv2:ModulatorPlugin , doap:Project ;\n"
      << "\tdoap:name " << literal(layout.name) << " ;\n"
      << "\trdfs:comment "
      << literal("Two-band modulation effect: two effect channels, each running one of twelve "
                 "modulation effects (tremolo, vibrato, pan, chorus and flanger types), the first "
                 "low-passed and the second high-passed at the split frequency.")
      << " ;\n"
      << "\tdoap:license " << uri(kLicense) << " ;\n"
      << "\tdoap:maintainer " << uri(kMaintainerURI) << " ;\n"
      << "\tlv2:project " << uri(kProjectURI) << " ;\n"
      << "\tlv2:minorVersion " << zelkor_lv2::kMinorVersion << " ;\n"
      << "\tlv2:microVersion " << zelkor_lv2::kMicroVersion << " ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map ;\n"
      << "\topts:supportedOption bufsz:maxBlockLength ;\n"
      << "\tui:ui " << uri(zelkor_lv2::kUIURI) << " ;\n"
      << "\tlv2:port [\n";
  // The header has already opened the first bracket. Each parameter fills the open one, closes it
  // and opens the next, so after the loop a bracket stands open for the enabled port. The ports
  // after that one write the separator before themselves instead.
  for (const ParameterDescription& p : facts.parameters) {
    write_control_port(out, p);
    out << "\t] , [\n";
  }
  // The lv2:enabled designation tells the host that this port is the plug-in's bypass switch: 1,
  // the default, means processing, 0 bypassed.
  out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << zelkor_lv2::kEnabledPort << " ;\n"
      << "\t\tlv2:symbol " << literal(zelkor_lv2::kEnabledSymbol) << " ;\n"
      << "\t\tlv2:name \"Enabled\" ;\n"
      << "\t\tlv2:designation lv2:enabled ;\n"
      << "\t\tlv2:portProperty lv2:toggled ;\n"
      << "\t\tlv2:default " << decimal(1.0f) << " ;\n\t\tlv2:minimum " << decimal(0.0f)
      << " ;\n\t\tlv2:maximum " << decimal(1.0f) << "\n";
  // All inputs come before the outputs: a layout with one channel gets one of each, a layout with
  // two gets two inputs and then two outputs.
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    out << "\t] , [\n";
    write_audio_port(out, layout.input_port(c), true, layout.input_symbols[c], layout.input_names[c]);
  }
  for (std::uint32_t c = 0; c < layout.channels; ++c) {
    out << "\t] , [\n";
    write_audio_port(out, layout.output_port(c), false, layout.output_symbols[c],
                     layout.output_names[c]);
  }
  write_sync_ports(out, layout);
  // Closes the bracket that write_sync_ports leaves open after the transport port, and ends the
  // plug-in's whole statement.
  out << "\t] .\n";
  return out.str();
}

/// The editor's UI, shared by both plug-ins. It cannot work without a parent window to embed
/// in or without idle calls, which are all that drive it; it reads the scale factor from the
/// options when the host maps URIs. Every parameter port is one it shows, so the host is asked
/// to tell it of every change to them.
std::string ui_description() {
  std::ostringstream out;
  out << uri(zelkor_lv2::kUIURI) << "\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:binary " << uri(zelkor_lv2::kUIBinary) << " ;\n"
      << "\tlv2:requiredFeature ui:parent , ui:idleInterface ;\n"
      << "\tlv2:optionalFeature ui:resize , ui:noUserResize , opts:options , urid:map ;\n"
      << "\tlv2:extensionData ui:idleInterface ;\n"
      << "\topts:supportedOption ui:scaleFactor ;\n"
      << "\tui:portNotification";
  // Lives outside both loops because the notifications of both plug-ins form a single list. Reset
  // per plug-in, it would drop the comma between the last entry of one and the first of the next.
  bool first = true;
  for (const PluginLayout* layout : zelkor_lv2::kPlugins) {
    // The same symbols are listed again for each plug-in, since a notification names a plug-in and
    // a symbol together. Nothing here adds the enabled port or the transport port, so the editor
    // does not ask to be told about those.
    std::vector<const char*> symbols(std::begin(zelkor_lv2::kControlSymbols),
                                     std::end(zelkor_lv2::kControlSymbols));
    symbols.insert(symbols.end(), std::begin(zelkor_lv2::kSyncSymbols), std::end(zelkor_lv2::kSyncSymbols));
    symbols.insert(symbols.end(), std::begin(zelkor_lv2::kEffectiveRateSymbols),
                   std::end(zelkor_lv2::kEffectiveRateSymbols));
    for (const char* symbol : symbols) {
      out << (first ? " " : " , ") << "[\n\t\tui:plugin " << uri(layout->uri)
          << " ;\n\t\tlv2:symbol " << literal(symbol)
          << " ;\n\t\tui:protocol ui:floatProtocol\n\t]";
      first = false;
    }
  }
  out << " .\n";
  return out.str();
}

// ---- presets -------------------------------------------------------------------------------

struct Preset {
  // Also the key for sorting and for finding duplicates, and the tail of the preset's URI.
  std::string fragment;  ///< the state file's name without extension ("chorus-highs")
  std::string label;     ///< what a musician sees ("Chorus Highs")
  std::string comment;   ///< the rest of the description
  // One value per parameter in table order; write_bundle pairs value i with control symbol i.
  zelkor_render::ParameterValues values;
  zelkor_render::SyncSettings sync;  ///< written only when one is on, as the ports of 1.4
};

/// A file name as a title: "two-band-tremolo" -> "Two Band Tremolo".
std::string title_of(const std::string& stem) {
  std::string title;
  bool start = true;
  for (const char c : stem) {
    if (c == '-' || c == '_') {
      title += ' ';
      start = true;
    } else {
      // The cast to unsigned char matters: toupper is undefined for a negative char, which is what
      // a non-ASCII byte is where char is signed.
      title += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      start = false;
    }
  }
  return title;
}

/// The state file's "description" ("Name: what it does"), or empty. The renderer's reader
/// has accepted the file already; this only picks out the one string it does not return.
std::string description_of(const fs::path& path) {
  std::ifstream in(path);
  const nlohmann::json document = nlohmann::json::parse(in);
  // A description that is missing or not a string gives an empty text, not an error; the label
  // then comes from the file name.
  const auto description = document.find("description");
  return description != document.end() && description->is_string() ? description->get<std::string>()
                                                                    : std::string();
}

// Builds a preset from three sources: the file name gives the URI part, the renderer's reader the
// values and sync settings, and the description the label and comment.
Preset read_preset(const fs::path& path, const zelkor_render::ParameterTable& table) {
  Preset preset;
  preset.fragment = path.stem().string();
  for (const char c : preset.fragment) {
    // Checked before the file is opened. A space or a '#' here would otherwise go straight into
    // the preset's URI and break or change it.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) {
      fail(path.string() + ": a preset file name may hold letters, digits, '-' and '_' only");
    }
  }
  // Runs before description_of, so a file the reader rejects is reported with the reader's own
  // error.
  preset.values = zelkor_render::read_state_file(path, table, table.defaults(), preset.sync);
  // "Chorus Highs: a slow four-voice chorus ..." names the preset before the colon.
  const std::string description = description_of(path);
  const std::size_t colon = description.find(": ");
  // For "Chorus Highs: a slow chorus" the colon is at 12, so the label is the first 12 characters
  // and the comment starts at 14, skipping the colon and the space. A colon at 0 would make an
  // empty label, so that case takes the file name instead.
  if (colon != std::string::npos && colon > 0) {
    preset.label = description.substr(0, colon);
    preset.comment = description.substr(colon + 2);
    // A description that ends right after ": " leaves the comment empty, and there is no first
    // letter to capitalise.
    if (!preset.comment.empty()) {
      preset.comment[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(preset.comment[0])));
    }
  } else {
    // "two-band-tremolo" with a description that has no ": " gets the label "Two Band Tremolo" and
    // the whole description, unaltered, as its comment.
    preset.label = title_of(preset.fragment);
    preset.comment = description;
  }
  return preset;
}

// Both plug-ins receive the same presets, and a preset applies to one plug-in, so the prefix keeps
// the two URIs apart. manifest.ttl and presets.ttl must both build the URI through this function,
// or the host could not connect the entries.
std::string preset_uri(const PluginLayout& layout, const Preset& preset) {
  return std::string(zelkor_lv2::kPresetPrefix) + (layout.channels == 1 ? "mono-" : "stereo-") +
         preset.fragment;
}

// ---- files ---------------------------------------------------------------------------------

void write_file(const fs::path& path, const std::string& text) {
  // Written beside the target and then renamed over it, so a reader finds the old text or the
  // complete new one. The same directory means the same file system, which a rename needs.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so the test after it also catches a write that fails
    // at the very end, such as on a full disk.
    out.close();
    if (!out) fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

// Gathers and checks everything, builds the three texts in memory, and touches the bundle
// directory last.
int write_bundle(const fs::path& bundle, const std::string& binary, const std::vector<fs::path>& states) {
  const UnitFacts facts = ask_the_unit();
  // Has to come before the writers and the presets: they index the symbol table by parameter and
  // rely on the count and ids checked here.
  check_describable(facts);
  for (const ParameterDescription& p : facts.parameters) {
    if (!known_unit(p.unit)) fail(p.name + ": unit " + std::to_string(p.unit) + " has no LV2 port form");
  }

  const zelkor_render::ParameterTable table(facts.parameters);
  std::vector<Preset> presets;
  for (const fs::path& state : states) presets.push_back(read_preset(state, table));
  // Sorting makes the files independent of the order of the arguments and puts equal names next to
  // each other for the check that follows.
  std::sort(presets.begin(), presets.end(),
            [](const Preset& a, const Preset& b) { return a.fragment < b.fragment; });
  // Starting at 1 gives each preset a predecessor and skips the loop for none or one. Two state
  // files of the same name in different directories would otherwise share one URI.
  for (std::size_t i = 1; i < presets.size(); ++i) {
    if (presets[i].fragment == presets[i - 1].fragment) fail("two presets named " + presets[i].fragment);
  }

  std::ostringstream manifest;
  // The manifest is what a host reads to discover the bundle, so it holds the types, binaries and
  // labels, and rdfs:seeAlso leads to the files with the details.
  manifest << kPrefixes;
  for (const PluginLayout* layout : zelkor_lv2::kPlugins) {
    manifest << uri(layout->uri) << "\n\ta lv2:Plugin ;\n\tlv2:binary " << uri(binary)
             << " ;\n\trdfs:seeAlso <zelkor.ttl> .\n\n";
  }
  manifest << uri(zelkor_lv2::kUIURI) << "\n\ta ui:X11UI ;\n\tlv2:binary "
           << uri(zelkor_lv2::kUIBinary) << " ;\n\trdfs:seeAlso <zelkor.ttl> .\n\n";
  // One entry per plug-in and preset: three presets and two plug-ins make six. The label is
  // repeated here so that a host can list presets without loading presets.ttl.
  for (const PluginLayout* layout : zelkor_lv2::kPlugins) {
    for (const Preset& preset : presets) {
      manifest << uri(preset_uri(*layout, preset)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo "
               << uri(layout->uri) << " ;\n\trdfs:label " << literal(preset.label)
               << " ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    }
  }

  std::ostringstream plugins;
  plugins << kPrefixes;
  // One project and one maintainer for both plug-ins: a homepage names exactly one of each.
  plugins << uri(kProjectURI) << "\n\ta doap:Project ;\n\tdoap:name \"Zelkor\" ;\n\tdoap:homepage "
          << uri(kHomepage) << " ;\n\tdoap:license " << uri(kLicense) << " ;\n\tdoap:maintainer "
          << uri(kMaintainerURI) << " .\n\n"
          << uri(kMaintainerURI) << "\n\ta foaf:Person ;\n\tfoaf:name " << literal(kMaintainer)
          << " ;\n\tfoaf:homepage " << uri(kHomepage) << " .\n\n";
  for (const PluginLayout* layout : zelkor_lv2::kPlugins) {
    plugins << plugin_description(*layout, facts) << "\n";
  }
  plugins << ui_description();

  std::ostringstream preset_text;
  preset_text << kPrefixes;
  for (const PluginLayout* layout : zelkor_lv2::kPlugins) {
    for (const Preset& preset : presets) {
      preset_text << uri(preset_uri(*layout, preset)) << "\n\ta pset:Preset ;\n\tlv2:appliesTo "
                  << uri(layout->uri) << " ;\n\trdfs:label " << literal(preset.label);
      if (!preset.comment.empty()) preset_text << " ;\n\trdfs:comment " << literal(preset.comment);
      preset_text << " ;\n\tlv2:port";
      for (std::size_t i = 0; i < preset.values.size(); ++i) {
        preset_text << (i == 0 ? " " : " , ") << "[\n\t\tlv2:symbol "
                    << literal(zelkor_lv2::kControlSymbols[i]) << " ;\n\t\tpset:value "
                    << decimal(preset.values[i]) << "\n\t]";
      }
      // A preset that syncs sets both sync ports; one that does not leaves them as they are,
      // as the presets made before the ports existed do.
      for (std::size_t c = 0; c < 2 && preset.sync.any(); ++c) {
        // Begins with a comma because the control values are already in the lv2:port list; this
        // relies on at least one having been written.
        preset_text << " , [\n\t\tlv2:symbol " << literal(zelkor_lv2::kSyncSymbols[c])
                    << " ;\n\t\tpset:value " << decimal(zelkor_tempo::number_of(preset.sync.notes[c]))
                    << "\n\t]";
      }
      preset_text << " .\n\n";
    }
  }

  fs::create_directories(bundle);
  write_file(bundle / "manifest.ttl", manifest.str());
  write_file(bundle / "zelkor.ttl", plugins.str());
  write_file(bundle / "presets.ttl", preset_text.str());
  return 0;
}

}  // namespace

// Returns 0 on success, 1 when something failed on the way and 2 for wrong usage, so a build can
// tell a bad call from a bad unit or state file.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: zelkor_lv2_ttl BUNDLE_DIR BINARY [STATE_FILE.json]...\n";
    return 2;
  }
  try {
    // With exactly two arguments both pointers are equal and the list is empty; the bundle is
    // still written, with a presets.ttl that holds nothing but the prefixes.
    std::vector<fs::path> states(argv + 3, argv + argc);
    return write_bundle(argv[1], argv[2], states);
  } catch (const std::exception& e) {
    std::cerr << "zelkor_lv2_ttl: " << e.what() << "\n";
    return 1;
  }
}

// Fuzz target: the user's preferences file ($XDG_CONFIG_HOME/zelkor/preferences.json, in a
// private folder) read through a fresh cf::PreferenceStore, and the colour archives the
// editor keeps in it (ui::unarchiveColor).
//
// The input is the file's bytes; they are also handed to unarchiveColor as they are.
//
// The store: every key the file names (and the editor's two keys) reads as what an
// independent reading of the file gives, nothing for a file that is not a well-formed
// preferences document or an entry that is not canonical padded base64. Then one key is set
// and (when the file has another) one removed; synchronising must succeed, and afterwards the
// store, a fresh store and the file on disk all hold exactly the file's values with those two
// changes, and nothing but the file and its lock is left in the folder.
//
// Colours: anything unarchiveColor accepts has finite components in [0, 1], and archiving it
// and reading the archive back gives the same colour, whose archive is the same bytes. Every
// value the file holds goes through the same checks, and so does a colour made of arbitrary
// doubles from the input, which archiving must clamp into something that reads back.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "editor/QL_Zelkor_Preferences.h"
#include "platform/core_foundation/CFPreferences.h"
#include "platform/ui/ColorArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "fuzz_preferences_file";
const std::string kFolderPrefix = "zelkor-fuzz-preferences-file-";

using Values = std::map<std::string, CFPreferencesData>;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kTarget, what.c_str());
  std::fflush(stderr);
  std::abort();
}

fs::path& private_folder() {
  static fs::path folder;
  return folder;
}

fs::path& preferences_file() {
  static fs::path file;
  return file;
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_whole(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) fail("cannot write " + path.string());
}

/// What a preferences file holds, read without the store: the entries of a well-formed
/// document that are canonical base64, and every key it names at all.
struct Reading {
  bool document = false;
  Values values;
  std::vector<std::string> keys;
};

Reading read_independently(const std::string& text) {
  Reading r;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return r;
  const auto format = doc.find("format");
  const auto version = doc.find("version");
  const auto entries = doc.find("values");
  if (format == doc.end() || !format->is_string() ||
      format->get<std::string>() != "zelkor-preferences") {
    return r;
  }
  if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
    return r;
  }
  if (entries == doc.end() || !entries->is_object()) return r;
  r.document = true;
  for (const auto& [key, encoded] : entries->items()) {
    r.keys.push_back(key);
    if (!encoded.is_string()) continue;
    const std::string& text64 = encoded.get_ref<const std::string&>();
    std::optional<CFPreferencesData> bytes = cf::decodeBase64(text64);
    if (!bytes) continue;
    if (cf::encodeBase64(*bytes) != text64) {
      fail("base64 \"" + text64 + "\" decodes, but is not how its bytes are written");
    }
    r.values[key] = std::move(*bytes);
  }
  return r;
}

std::string shown(const std::string& key) {
  std::string out;
  for (const char ch : key) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void expect_store(cf::PreferenceStore& store, const std::set<std::string>& keys,
                  const Values& expected, const char* stage) {
  for (const std::string& key : keys) {
    const std::optional<CFPreferencesData> got = store.copyValue(key);
    const auto want = expected.find(key);
    if (want == expected.end()) {
      if (got) fail(std::string(stage) + ": \"" + shown(key) + "\" has a value it should not");
    } else if (!got || *got != want->second) {
      fail(std::string(stage) + ": \"" + shown(key) + "\" does not hold its value");
    }
  }
}

// ---- colours ----

bool unit_interval(double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; }

void check_in_range(const ui::Color& colour, const char* stage) {
  const gfx::Color& c = colour.gfxColor();
  for (double v : c.components()) {
    if (!unit_interval(v)) fail(std::string(stage) + ": a component outside [0, 1]");
  }
  if (!unit_interval(c.alpha())) fail(std::string(stage) + ": alpha outside [0, 1]");
}

/// An accepted colour is in range and comes back from its archive exactly.
void check_round_trip(const ui::Color& colour, const char* stage) {
  check_in_range(colour, stage);
  const std::vector<std::uint8_t> archive = ui::archiveColor(colour);
  const std::optional<ui::Color> back = ui::unarchiveColor(archive);
  const std::string text(archive.begin(), archive.end());
  if (!back) fail(std::string(stage) + ": its archive \"" + text + "\" is refused");
  if (!(*back == colour)) fail(std::string(stage) + ": \"" + text + "\" reads back as another colour");
  if (ui::archiveColor(*back) != archive) {
    fail(std::string(stage) + ": \"" + text + "\" is archived differently the second time");
  }
}

void check_bytes_as_colour(const std::vector<std::uint8_t>& bytes, const char* stage) {
  if (const std::optional<ui::Color> colour = ui::unarchiveColor(bytes)) {
    check_round_trip(*colour, stage);
  }
}

double clamped(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

/// A colour of arbitrary doubles (not-a-number, infinities, negatives, huge values) archives
/// into its components clamped into [0, 1].
void check_hostile_colour(const std::uint8_t* data, std::size_t size) {
  double v[5] = {};
  const std::size_t n = std::min(size, sizeof v);
  if (n > 0) std::memcpy(v, data + (size - n), n);
  const int model = size > 0 ? data[0] % 3 : 0;
  const gfx::Color c = model == 0   ? gfx::Color::deviceRGB(v[0], v[1], v[2], v[3])
                       : model == 1 ? gfx::Color::deviceGray(v[0], v[1])
                                    : gfx::Color::deviceCMYK(v[0], v[1], v[2], v[3], v[4]);
  const std::vector<std::uint8_t> archive = ui::archiveColor(ui::Color(c));
  const std::optional<ui::Color> back = ui::unarchiveColor(archive);
  if (!back) fail("the archive of an out-of-range colour is refused: " +
                  std::string(archive.begin(), archive.end()));
  const gfx::Color& b = back->gfxColor();
  if (b.model() != c.model()) fail("an archived colour came back in another space");
  for (std::size_t i = 0; i < 4; ++i) {
    if (b.components()[i] != clamped(c.components()[i])) {
      fail("an archived component did not come back clamped: " +
           std::string(archive.begin(), archive.end()));
    }
  }
  if (b.alpha() != clamped(c.alpha())) fail("an archived alpha did not come back clamped");
  check_round_trip(*back, "a clamped colour");
}

/// A colour for the key the run sets, different from run to run.
ui::Color colour_from(const std::uint8_t* data, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return ui::Color::colorWithDeviceRed((h & 0xFF) / 255.0, ((h >> 8) & 0xFF) / 255.0,
                                       ((h >> 16) & 0xFF) / 255.0, ((h >> 24) & 0xFF) / 255.0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing of the user's own preferences may be read or written.
  const fs::path folder = zelkor_fuzz::make_private_folder(kFolderPrefix);
  if (folder.empty()) fail("cannot make a private folder");
  private_folder() = folder;
  const std::string pattern = folder.string();
  std::atexit([] {
    std::error_code e;
    fs::remove_all(private_folder(), e);
  });
  ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  const std::optional<fs::path> file = cf::PreferenceStore::defaultFile();
  if (!file || file->parent_path().parent_path() != private_folder()) {
    fail("the preferences file is not in the private folder");
  }
  preferences_file() = *file;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& file = preferences_file();
  const fs::path folder = file.parent_path();
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) fail("cannot make " + folder.string());
  write_whole(file, data, size);

  const std::vector<std::uint8_t> bytes(data, data + size);
  check_bytes_as_colour(bytes, "the input as a colour");
  check_hostile_colour(data, size);

  const Reading before = read_independently(std::string(bytes.begin(), bytes.end()));
  std::set<std::string> keys(before.keys.begin(), before.keys.end());
  keys.insert(ql_preferences::info_color_key);
  keys.insert(ql_preferences::readout_color_key);
  keys.insert("");
  for (const auto& [key, value] : before.values) check_bytes_as_colour(value, "a stored colour");

  cf::PreferenceStore store(file);
  expect_store(store, keys, before.values, "reading the file");

  // One key set, one removed, then to the file.
  Values after = before.values;
  const std::string set_key = ql_preferences::info_color_key;
  const CFPreferencesData set_value = ui::archiveColor(colour_from(data, size));
  if (!store.setValue(set_key, set_value)) fail("setting a key was refused");
  after[set_key] = set_value;
  for (const std::string& key : before.keys) {
    if (key == set_key) continue;
    if (!store.setValue(key, std::nullopt)) fail("removing \"" + shown(key) + "\" was refused");
    after.erase(key);
    break;
  }
  expect_store(store, keys, after, "after the changes");
  if (!store.synchronize()) fail("synchronising failed");
  expect_store(store, keys, after, "after synchronising");

  const Reading written = read_independently(read_whole(file));
  if (!written.document) fail("the file written is not a preferences document");
  if (written.values != after) fail("the file written does not hold the values");
  if (written.keys.size() != written.values.size()) fail("the file written has a broken entry");
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "preferences.json" && name != "preferences.json.lock") {
      fail("synchronising left " + shown(name) + " behind");
    }
  }

  cf::PreferenceStore fresh(file);
  expect_store(fresh, keys, after, "a fresh store");
  if (!fresh.synchronize()) fail("synchronising without changes failed");
  expect_store(fresh, keys, after, "a fresh store, synchronised");
  if (!store.synchronize()) fail("synchronising again failed");
  expect_store(store, keys, after, "synchronised again");
  return 0;
}

// State files: what a valid one changes, that every saved state reads back exactly, and that
// every kind of malformed file is refused as a whole with a message naming the problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameter_table.h"
#include "render_error.h"
#include "render_test_support.h"
#include "state_file.h"
#include "sync_settings.h"
#include "unit/ZelkorParameters.h"
#include "unit_host.h"

namespace {

using zelkor_render::ParameterTable;
using zelkor_render::ParameterValues;
using zelkor_render::RenderError;

// The table is built from a live unit on first use and then shared by the tests in this file. The
// unit instance is local to the lambda and is gone once the table is returned, so the tests work
// from its description alone. The static is const, so no test can change the ranges or defaults
// another one sees.
const ParameterTable& unit_table() {
  static const ParameterTable table = [] {
    zelkor_render::UnitInstance unit;
    return ParameterTable(unit.describe_parameters());
  }();
  return table;
}

// Wraps the members of a parameters object in an otherwise valid version 1 file. The text is
// pasted in as raw JSON, without outer braces and with its own quotes, so a caller can also pass
// broken JSON on purpose. An empty string gives an empty parameters object.
std::string document(const std::string& parameters) {
  return R"({"format": "zelkor-state", "version": 1, "parameters": {)" + parameters + "}}";
}

// The same wrapper for version 2, which the sync keys need: the SyncInVersionOne case below
// expects a version 1 file with a sync key to be refused.
std::string version_two(const std::string& parameters) {
  return R"({"format": "zelkor-state", "version": 2, "parameters": {)" + parameters + "}}";
}

TEST(StateFile, ReplacesTheValuesItNamesByNameOrIdAndKeepsTheRest) {
  const ParameterTable& table = unit_table();
  ParameterValues base = table.defaults();
  // Differs from the default, so a parser that started again from the defaults instead of from the
  // given base would fail the comparison below.
  base[kZelkorParam_DepthTwo] = 7.0f;  // as a value an earlier layer set
  const ParameterValues values = zelkor_render::parse_state(
      R"({"format": "zelkor-state", "version": 1, "description": "test",
          "parameters": {"Rate One": 1.5, "11": 3, "Effect Type One": "Pan Vibrato",
                         "Effect Type Two": 8, "Feedback Two": -0.25}})",
      table, base);
  // Starting from the base makes the comparison cover the parameters the file does not name as
  // well. The values are indexed by parameter id, so the key "11" lands on Rate Two, and the name
  // "Pan Vibrato" is stored as its index, 3.
  ParameterValues expected = base;
  expected[kZelkorParam_RateOne] = 1.5f;
  expected[kZelkorParam_RateTwo] = 3.0f;
  expected[kZelkorParam_EffectTypeOne] = 3.0f;
  expected[kZelkorParam_EffectTypeTwo] = 8.0f;
  expected[kZelkorParam_FeedbackTwo] = -0.25f;
  EXPECT_EQ(values, expected);
  // An empty parameters object is valid and changes nothing.
  EXPECT_EQ(zelkor_render::parse_state(document(""), table, base), base);
}

TEST(StateFile, EverySavedStateReadsBackExactly) {
  const ParameterTable& table = unit_table();
  // Range ends, values with no short binary form, and every effect type on one channel or
  // the other.
  std::vector<ParameterValues> states;
  // The remainder of k by 3 picks the minimum, the maximum or a point inside the range. For Split
  // Frequency, 40 to 16000, k = 0 gives 40, k = 1 gives 16000, and k = 2 gives 40 + 15960 * 0.2,
  // about 3232. The k % 7 factor varies the inner point: k = 8 takes a tenth of the span and k =
  // 11 four tenths.
  for (std::size_t k = 0; k < kZelkorEffectTypeCount; ++k) {
    ParameterValues v = table.defaults();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const float span = table[i].maximum - table[i].minimum;
      v[i] = k % 3 == 0 ? table[i].minimum
             : k % 3 == 1 ? table[i].maximum
                          : table[i].minimum + span * 0.1f * static_cast<float>(k % 7);
    }
    // These overwrite what the loop stored, because an inner point of an effect type's range is
    // usually not a whole index and would be refused on reading. One counts up while Two counts
    // down: with indexes 0 to 11, k = 2 gives 2 and 9.
    v[kZelkorParam_EffectTypeOne] = static_cast<float>(k);
    v[kZelkorParam_EffectTypeTwo] = static_cast<float>(kZelkorEffectTypeCount - 1 - k);
    states.push_back(v);
  }
  for (const ParameterValues& v : states) {
    // Reading on top of the defaults means a changed value that was left out of the text would
    // come back as its default and fail. The comparison is exact, with no tolerance, so the text
    // must carry enough digits for each float.
    const std::string text = zelkor_render::state_text(table, v);
    EXPECT_EQ(zelkor_render::parse_state(text, table, table.defaults()), v) << text;
  }

  const std::string text = zelkor_render::state_text(table, table.defaults());
  EXPECT_NE(text.find("\"format\": \"zelkor-state\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"version\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Effect Type One\": \"Tremolo\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"Split Resonance\": 0.5"), std::string::npos) << text;
  // A parameter left out at its default value would still read back correctly, so only this check
  // on the text shows that the whole table is written.
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_NE(text.find("\"" + table[i].name + "\":"), std::string::npos) << table[i].name;
  }
}

TEST(StateFile, VersionTwoCarriesTheSyncSettingsAndVersionOneReadsWithSyncOff) {
  using zelkor_tempo::NoteValue;
  const ParameterTable& table = unit_table();
  struct Case {
    std::string text;
    // Passed to the parser as its starting point; a setting the file does not name must come out
    // unchanged.
    zelkor_render::SyncSettings before;  // what the earlier layers set
    zelkor_render::SyncSettings after;
    // It is 1 in the rows whose text does not name Rate One, which is the default the values start
    // from.
    float rate_one;
  };
  const Case cases[] = {
      {document(R"("Rate One": 2)"), {}, {}, 2.0f},
      {document(R"("Rate One": 2)"), {{NoteValue::quarter, NoteValue::off}}, {{NoteValue::quarter, NoteValue::off}}, 2.0f},
      {version_two(R"("Rate One": 2)"), {}, {}, 2.0f},
      {version_two(R"("Sync One": "1/8 Dotted", "Sync Two": "8 Bars")"), {},
       {{NoteValue::eighth_dotted, NoteValue::bars_8}}, 1.0f},
      {version_two(R"("Sync Two": 15, "Rate One": 3)"), {{NoteValue::quarter, NoteValue::off}},
       {{NoteValue::quarter, NoteValue::sixteenth}}, 3.0f},
      {version_two(R"("Sync One": "Off")"), {{NoteValue::quarter, NoteValue::half}},
       {{NoteValue::off, NoteValue::half}}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The parser both reads and updates this argument, so each case works on its own copy. With
    // quarter and off before, a file naming only "Sync Two": 15 must leave quarter in place and
    // set the second to sixteenth.
    zelkor_render::SyncSettings sync = c.before;
    const ParameterValues values = zelkor_render::parse_state(c.text, table, table.defaults(), sync);
    EXPECT_EQ(sync, c.after);
    EXPECT_EQ(values[kZelkorParam_RateOne], c.rate_one);
  }

  // Written: version 1 while both are off (readable by every reader of version 1), version 2
  // with the settings by name otherwise; both read back exactly.
  ParameterValues values = table.defaults();
  values[kZelkorParam_RateTwo] = 0.3f;
  // The second state has only Sync Two on, so one active setting must be enough to choose version
  // 2. Sync One is then still expected in the text, although it is off.
  for (const zelkor_render::SyncSettings& sync :
       {zelkor_render::SyncSettings{}, zelkor_render::SyncSettings{{NoteValue::off, NoteValue::quarter_triplet}}}) {
    const std::string text = zelkor_render::state_text(table, values, sync);
    EXPECT_NE(text.find(sync.any() ? "\"version\": 2" : "\"version\": 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sync One") != std::string::npos, sync.any()) << text;
    if (sync.any()) {
      EXPECT_NE(text.find("\"Sync Two\": \"1/4 Triplet\""), std::string::npos) << text;
    }
    // Starts with both settings off, so the quarter triplet can only come from the text, and a
    // version 1 text has to leave both off.
    zelkor_render::SyncSettings read;
    EXPECT_EQ(zelkor_render::parse_state(text, table, table.defaults(), read), values);
    EXPECT_EQ(read, sync);
  }
}

TEST(StateFile, NumbersAreWrittenInTheShortestFormThatReadsBack) {
  // Whole numbers without a fraction, fractions as short as the float allows: the text of a
  // value is what --list and the README show for it.
  const ParameterTable& table = unit_table();
  struct Case {
    std::size_t parameter;
    float value;
    const char* text;
  };
  // A third needs eight digits: 0.3333333 would read back as the neighbouring float. 1234.5678f is
  // held as about 1234.56775, so 1234.5677 and 1234.5678 both read back to it, and the expected
  // text is the one nearer to the held value.
  const Case cases[] = {{kZelkorParam_RateOne, 0.0f, "0"},
                        {kZelkorParam_RateOne, 3.0f, "3"},
                        {kZelkorParam_RateOne, 20.0f, "20"},
                        {kZelkorParam_RateOne, 0.1f, "0.1"},
                        {kZelkorParam_RateOne, 1.5f, "1.5"},
                        {kZelkorParam_FeedbackOne, -0.25f, "-0.25"},
                        {kZelkorParam_FeedbackOne, -1.0f, "-1"},
                        {kZelkorParam_FeedbackOne, static_cast<float>(0.3), "0.3"},
                        {kZelkorParam_FeedbackOne, 1.0f / 3.0f, "0.33333334"},
                        {kZelkorParam_OutputLevelTwo, -80.0f, "-80"},
                        {kZelkorParam_SplitFrequency, 16000.0f, "16000"},
                        {kZelkorParam_SplitFrequency, 1234.5678f, "1234.5677"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParameterValues values = table.defaults();
    values[c.parameter] = c.value;
    const std::string text = zelkor_render::state_text(table, values);
    const std::string line = "\"" + table[c.parameter].name + "\": " + c.text;
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    // The search alone would accept a longer number that merely begins with the expected text,
    // such as "3.0" or "30" for "3". Requiring a comma or a line break next proves the number ends
    // there.
    const char after = text[at + line.size()];
    EXPECT_TRUE(after == ',' || after == '\n') << text;
    EXPECT_EQ(zelkor_render::parse_state(text, table, table.defaults())[c.parameter], c.value);
  }
  // The two searches cover a value followed by another member and the last one in its object,
  // which has no comma.
  const std::string defaults = zelkor_render::state_text(table, table.defaults());
  EXPECT_EQ(defaults.find(".0,"), std::string::npos) << defaults;
  EXPECT_EQ(defaults.find(".0\n"), std::string::npos) << defaults;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. Each fragment has to occur somewhere in the message, in no particular order, which
// leaves the rest of the wording free.
struct MalformedCase {
  const char* name;
  std::string text;
  std::vector<std::string> fragments;
};

class StateFileMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(StateFileMalformed, IsRefusedWithAMessageNamingTheProblem) {
  const MalformedCase& c = GetParam();
  try {
    zelkor_render::parse_state(c.text, unit_table(), unit_table().defaults());
    // Reached only if parsing returns normally. FAIL records the failure and leaves the test
    // without throwing, so the handler below does not see it.
    FAIL() << "accepted: " << c.text;
  } catch (const RenderError& e) {
    EXPECT_EQ(e.kind(), zelkor_render::FailureKind::usage);
    const std::string message = e.what();
    for (const std::string& f : c.fragments) EXPECT_NE(message.find(f), std::string::npos) << message;
  }
}

// Several cases sit just past a limit: version 0 and 3 around 1 to 2, note value 19 after 18, id
// 22 after 21, effect type 12 after 11. RepeatedKey and NameAndId differ in kind: the first
// repeats one JSON key, while the second uses two distinct keys, "Rate One" and "3", that mean the
// same parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateFileMalformed,
    testing::Values(
        MalformedCase{"NotJson", "{\"format\": ", {"not valid JSON", "line 1"}},
        MalformedCase{"Empty", "", {"not valid JSON"}},
        MalformedCase{"TrailingComma", document("\"Rate One\": 1,"), {"not valid JSON"}},
        MalformedCase{"NotAnObject", "[1, 2]", {"a state file is a JSON object"}},
        MalformedCase{"MissingFormat", R"({"version": 1, "parameters": {}})", {"\"format\" must be \"zelkor-state\"", "missing"}},
        MalformedCase{"OtherFormat", R"({"format": "other", "version": 1, "parameters": {}})", {"\"format\" must be \"zelkor-state\"", "(got \"other\")"}},
        MalformedCase{"NewerVersion", R"({"format": "zelkor-state", "version": 3, "parameters": {}})", {"version 3 is not supported", "versions 1 to 2"}},
        MalformedCase{"VersionZero", R"({"format": "zelkor-state", "version": 0, "parameters": {}})", {"version 0 is not supported"}},
        MalformedCase{"SyncInVersionOne", document(R"("Sync One": "1/8")"), {"\"Sync One\" needs \"version\": 2"}},
        MalformedCase{"UnknownNoteValue", version_two(R"("Sync Two": "1/64")"), {"Sync Two takes one of \"Off\", \"8 Bars\"", "number from 0 to 18 (got \"1/64\")"}},
        MalformedCase{"NoteValueOutOfRange", version_two(R"("Sync One": 19)"), {"Sync One takes one of", "(got \"19\")"}},
        MalformedCase{"NoteValueAsBoolean", version_two(R"("Sync One": false)"), {"Sync One takes one of", "(got \"false\")"}},
        MalformedCase{"SyncGivenTwice", version_two(R"("Sync One": "1/8", "Sync One": "1/4")"), {"the key \"Sync One\" appears twice"}},
        MalformedCase{"VersionAsText", R"({"format": "zelkor-state", "version": "1", "parameters": {}})", {"\"version\" must be the whole number 1"}},
        MalformedCase{"MissingParameters", R"({"format": "zelkor-state", "version": 1})", {"\"parameters\" must be an object", "missing"}},
        MalformedCase{"ParametersAsList", R"({"format": "zelkor-state", "version": 1, "parameters": [1]})", {"\"parameters\" must be an object"}},
        MalformedCase{"UnknownKey", R"({"format": "zelkor-state", "version": 1, "parameters": {}, "extra": 1})", {"unknown key \"extra\""}},
        MalformedCase{"DescriptionNotText", R"({"format": "zelkor-state", "version": 1, "parameters": {}, "description": 3})", {"\"description\" must be text"}},
        MalformedCase{"RepeatedKey", document(R"("Rate One": 1, "Rate One": 2)"), {"the key \"Rate One\" appears twice"}},
        MalformedCase{"NameAndId", document(R"("Rate One": 1, "3": 2)"), {"Rate One is given twice"}},
        MalformedCase{"UnknownParameter", document(R"("Rate Three": 1)"), {"unknown parameter \"Rate Three\""}},
        MalformedCase{"UnknownId", document(R"("22": 1)"), {"unknown parameter id 22", "0 to 21"}},
        MalformedCase{"AboveRange", document(R"("Rate One": 30)"), {"Rate One takes a number from 0 to 20 Hz (got 30)"}},
        MalformedCase{"BelowRange", document(R"("Split Frequency": 39.5)"), {"Split Frequency takes a number from 40 to 16000 Hz (got 39.5)"}},
        MalformedCase{"Overflow", document(R"("Rate One": 1e999)"), {"not valid JSON"}},
        MalformedCase{"NumberAsText", document(R"("Rate One": "1.5")"), {"Rate One takes a number from 0 to 20 Hz (got the text \"1.5\")"}},
        MalformedCase{"Boolean", document(R"("Dry Level One": true)"), {"Dry Level One takes a number from -80 to 0 dB (got true)"}},
        MalformedCase{"Null", document(R"("Amplitude Two": null)"), {"Amplitude Two takes a number from 0 to 1 (got null)"}},
        MalformedCase{"List", document(R"("Depth One": [1])"), {"Depth One takes a number from 0 to 20 ms (got [1])"}},
        MalformedCase{"UnknownEffectType", document(R"("Effect Type One": "Wah")"), {"Effect Type One takes one of \"Tremolo\"", "(got \"Wah\")"}},
        MalformedCase{"FractionalEffectType", document(R"("Effect Type Two": 2.5)"), {"or an index from 0 to 11 (got 2.5)"}},
        MalformedCase{"EffectTypeOutOfRange", document(R"("Effect Type Two": 12)"), {"or an index from 0 to 11 (got 12)"}}),
    [](const testing::TestParamInfo<MalformedCase>& case_info) { return std::string(case_info.param.name); });

// Covers three stages of failure: a path that does not exist, a file that opens but holds an
// out-of-range value, and a folder in place of a file. Each expected fragment contains the full
// path, which the parser's own message for the bad value does not need to know.
TEST(StateFileRead, NamesTheFileInEveryMessage) {
  render_test::ScratchFolder scratch;
  const auto missing = scratch / "missing.json";
  const auto bad = scratch / "bad.json";
  render_test::write_text(bad, document(R"("Rate One": 30)"));
  for (const auto& [path, fragment] :
       {std::make_pair(missing, std::string("cannot read preset " + missing.string())),
        std::make_pair(bad, std::string("preset " + bad.string() + ": Rate One takes a number from 0 to 20 Hz")),
        std::make_pair(scratch.path(), std::string("preset " + scratch.path().string() + ": it is a folder"))}) {
    try {
      zelkor_render::read_state_file(path, unit_table(), unit_table().defaults());
      // Unlike FAIL, this does not leave the function, so the remaining paths are still tried.
      ADD_FAILURE() << "accepted " << path;
    } catch (const RenderError& e) {
      EXPECT_EQ(e.kind(), zelkor_render::FailureKind::usage);
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
}

}  // namespace

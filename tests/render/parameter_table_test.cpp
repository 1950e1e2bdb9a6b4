// Parameter settings as the renderer reads them: finding a parameter by exact name or id,
// reading values (numbers, effect-type names, indices), checking them against the ranges the
// unit itself reports, and the messages that name the parameter and its range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "parameter_table.h"
#include "render_error.h"
#include "unit/ZelkorParameters.h"
#include "unit_host.h"

namespace {

using zelkor_render::ParameterTable;
using zelkor_render::RenderError;

// The table is built once, on the first call, and shared by the tests. The unit exists only while
// the lambda runs, so the table outlives the unit it was read from.
const ParameterTable& unit_table() {
  static const ParameterTable table = [] {
    zelkor_render::UnitInstance unit;
    return ParameterTable(unit.describe_parameters());
  }();
  return table;
}

/// The message of the usage error `f` throws; fails the test when it throws none.
template <class F>
std::string usage_message(F&& f) {
  // Only RenderError is caught; another exception type escapes and GoogleTest reports it. An error
  // of the wrong kind fails the test, but its message is still returned so that the caller's
  // checks run as well.
  try {
    f();
  } catch (const RenderError& e) {
    EXPECT_EQ(e.kind(), zelkor_render::FailureKind::usage);
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return {};
}

TEST(ParameterTableFromUnit, DescribesTheTwentyTwoParametersWithTheUnitsOwnRangesAndChoices) {
  const ParameterTable& table = unit_table();
  // Has to hold before the loop, which uses the same index for the table and for the unit's
  // constant arrays.
  ASSERT_EQ(table.size(), kZelkorParameterCount);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(table[i].id, i);
    EXPECT_EQ(table[i].name, kZelkorParameterNames[i]);
    EXPECT_EQ(table[i].minimum, kZelkorParameters[i].minimum);
    EXPECT_EQ(table[i].maximum, kZelkorParameters[i].maximum);
    EXPECT_EQ(table[i].default_value, kZelkorParameters[i].default_value);
    // Only effect types carry a list of names; for every other parameter the list must be empty.
    EXPECT_EQ(table[i].value_strings.size(), zelkor_is_effect_type(table[i].id) ? kZelkorEffectTypeCount : 0u);
  }
  EXPECT_EQ(table[kZelkorParam_EffectTypeTwo].value_strings.at(7), "Analog Pan Chorus");
}

TEST(ParameterTableResolve, FindsEveryParameterByExactNameAndById) {
  const ParameterTable& table = unit_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Name and decimal id lead to the same index, which works because the id equals the position
    // in the table.
    EXPECT_EQ(table.resolve(table[i].name), i);
    EXPECT_EQ(table.resolve(std::to_string(table[i].id)), i);
  }
}

TEST(ParameterTableResolve, RefusesAnythingElseSayingHowToNameAParameter) {
  struct Case {
    std::string key;
    std::vector<std::string> fragments;
  };
  // Text made only of digits is taken as an id and quoted back as typed, even "99999999999", which
  // does not fit in 32 bits. "-1" is treated as a name. A difference in case alone earns a
  // suggestion but is still refused, and "Rate" is not completed to a longer name.
  const std::vector<Case> cases = {
      {"Nope", {"unknown parameter \"Nope\"", "exact name", "id, 0 to 21", "--list"}},
      {"rate one", {"unknown parameter \"rate one\"", "did you mean \"Rate One\"?"}},
      {"Rate", {"unknown parameter \"Rate\""}},
      {"22", {"unknown parameter id 22", "0 to 21"}},
      {"99999999999", {"unknown parameter id 99999999999"}},
      {"-1", {"unknown parameter \"-1\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string message = usage_message([&] { unit_table().resolve(c.key); });
    for (const std::string& f : c.fragments) EXPECT_NE(message.find(f), std::string::npos) << message;
  }
}

TEST(ParameterTableValues, AcceptsEachRangeUpToItsEndsAndRefusesJustBeyondNamingTheRange) {
  const ParameterTable& table = unit_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& p = table[i];
    SCOPED_TRACE(p.name);
    EXPECT_EQ(table.value_from_text(i, zelkor_render::format_number(p.minimum)), p.minimum);
    EXPECT_EQ(table.value_from_text(i, zelkor_render::format_number(p.maximum)), p.maximum);
    // nextafter gives the closest float outside the range, so format_number must write enough
    // digits to keep it apart from the limit. For Rate One, whose minimum is 0, this is about
    // -1.4e-45.
    const float below = std::nextafter(p.minimum, -std::numeric_limits<float>::infinity());
    const float above = std::nextafter(p.maximum, std::numeric_limits<float>::infinity());
    for (const float outside : {below, above}) {
      const std::string message =
          usage_message([&] { table.value_from_text(i, zelkor_render::format_number(outside)); });
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the parameter's name.
      EXPECT_EQ(message.rfind(p.name + " takes ", 0), 0u) << message;
      EXPECT_NE(message.find(table.range_text(i)), std::string::npos) << message;
    }
  }
  EXPECT_EQ(unit_table().range_text(kZelkorParam_RateOne), "0 to 20 Hz");
  EXPECT_EQ(unit_table().range_text(kZelkorParam_OutputLevelOne), "-80 to 12 dB");
  EXPECT_EQ(unit_table().range_text(kZelkorParam_DelayTwo), "0 to 50 ms");
}

TEST(ParameterTableValues, TakesOnlyWholeNumbersAsText) {
  const ParameterTable& table = unit_table();
  const std::size_t rate = kZelkorParam_RateOne;
  EXPECT_EQ(table.value_from_text(rate, "1.5"), 1.5f);
  EXPECT_EQ(table.value_from_text(rate, "+1.5"), 1.5f);
  EXPECT_EQ(table.value_from_text(rate, " 2 "), 2.0f);
  EXPECT_EQ(table.value_from_text(rate, "2.5e-1"), 0.25f);
  EXPECT_EQ(table.value_from_text(kZelkorParam_FeedbackOne, "-0.5"), -0.5f);
  // "nan" needs a refusal of its own, since it compares false with both limits and would pass a
  // plain below-or-above test. "1e40" is well formed but larger than any finite float.
  for (const char* text : {"", "fast", "1.5x", "0x10", "1e", "--1", "+-1", "1,5", "nan", "inf", "-inf", "1e40"}) {
    SCOPED_TRACE(text);
    const std::string message = usage_message([&] { table.value_from_text(rate, text); });
    EXPECT_NE(message.find("Rate One takes a number from 0 to 20 Hz"), std::string::npos) << message;
  }
}

TEST(ParameterTableValues, EffectTypesTakeAnExactNameOrAWholeIndex) {
  const ParameterTable& table = unit_table();
  const std::size_t type = kZelkorParam_EffectTypeTwo;
  for (std::size_t k = 0; k < kZelkorEffectTypeCount; ++k) {
    // The value of an effect type is the position of its name in the list, so the name, the index
    // as text and the float all have to agree.
    EXPECT_EQ(table.value_from_text(type, kZelkorEffectTypeNames[k]), static_cast<float>(k));
    EXPECT_EQ(table.value_from_text(type, std::to_string(k)), static_cast<float>(k));
    EXPECT_EQ(table.value_text(type, static_cast<float>(k)), kZelkorEffectTypeNames[k]);
  }
  // What counts is that the number is whole, not how it is written: "7.0" is index 7, while "7.5"
  // is refused below.
  EXPECT_EQ(table.value_from_text(type, "7.0"), 7.0f);
  struct Case {
    const char* text;
    const char* fragment;
  };
  // Numbers are echoed bare and other text in quotes. 12 is one past the last index, 11, and a
  // name that is wrong only in case gets a suggestion instead of being accepted.
  for (const Case& c : {Case{"7.5", "(got 7.5)"}, Case{"12", "(got 12)"}, Case{"-1", "(got -1)"},
                        Case{"Chorous", "(got \"Chorous\")"},
                        Case{"analog pan chorus", "did you mean \"Analog Pan Chorus\"?"}}) {
    SCOPED_TRACE(c.text);
    const std::string message = usage_message([&] { table.value_from_text(type, c.text); });
    EXPECT_NE(message.find("Effect Type Two takes one of \"Tremolo\", \"Vibrato\""), std::string::npos) << message;
    EXPECT_NE(message.find("or an index from 0 to 11"), std::string::npos) << message;
    EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
  }
}

TEST(ParameterTableValues, WrittenValuesReadBackExactly) {
  const ParameterTable& table = unit_table();
  const std::size_t split = kZelkorParam_SplitFrequency;
  // The comparison is exact, so value_text may not round to a fixed few digits: a float can need
  // up to nine significant ones to read back unchanged.
  for (const float v : {40.0f, 123.456f, 1000.1f, 15999.999f, 16000.0f}) {
    EXPECT_EQ(table.value_from_text(split, table.value_text(split, v)), v);
  }
  const std::size_t resonance = kZelkorParam_SplitResonance;
  for (const float v : {0.0f, 0.1f, 1e-7f, 0.3333333f, std::nextafter(1.0f, 0.0f), 1.0f}) {
    EXPECT_EQ(table.value_from_text(resonance, table.value_text(resonance, v)), v);
  }
  // Extra digits appear only where they are needed: 0.1f is written "0.1", not "0.100000001".
  EXPECT_EQ(zelkor_render::format_number(0.1f), "0.1");
  EXPECT_EQ(zelkor_render::format_number(-80.0f), "-80");
}

TEST(Settings, SplitNameAndValueAtTheFirstEqualsSignAndTrimBlanks) {
  using zelkor_render::split_setting;
  EXPECT_EQ(split_setting("Rate One=1.5"), std::make_pair(std::string("Rate One"), std::string("1.5")));
  EXPECT_EQ(split_setting("  Effect Type Two = Analog Pan Chorus "),
            std::make_pair(std::string("Effect Type Two"), std::string("Analog Pan Chorus")));
  // Only the first '=' separates, so a value may itself contain one.
  EXPECT_EQ(split_setting("a=b=c"), std::make_pair(std::string("a"), std::string("b=c")));
  EXPECT_NE(usage_message([] { split_setting("Rate One"); }).find("expected NAME=VALUE"), std::string::npos);
  // Blanks are trimmed before the check for emptiness, so a name made only of a blank counts as
  // missing, as does such a value in the next line.
  EXPECT_NE(usage_message([] { split_setting(" =1"); }).find("name before '=' is missing"), std::string::npos);
  EXPECT_NE(usage_message([] { split_setting("Rate One= "); }).find("value after '=' is missing"), std::string::npos);
}

TEST(Settings, ApplyInOrderAndNameTheSettingThatFailed) {
  const ParameterTable& table = unit_table();
  zelkor_render::ParameterValues values = table.defaults();
  zelkor_render::apply_setting(table, "Rate One=3", values);
  // 3 is the id of Rate One, so this sets the same parameter a second time, and the later setting
  // wins: 4, not 3.
  zelkor_render::apply_setting(table, "3=4", values);
  zelkor_render::apply_setting(table, "Effect Type One=Pan Flanger", values);
  EXPECT_EQ(values[kZelkorParam_RateOne], 4.0f);
  // "Pan Flanger" stands at index 10 in the list of effect types, and that index is what gets
  // stored.
  EXPECT_EQ(values[kZelkorParam_EffectTypeOne], 10.0f);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i != kZelkorParam_RateOne && i != kZelkorParam_EffectTypeOne) {
      EXPECT_EQ(values[i], table[i].default_value);
    }
  }
  // The copy shows that a refused setting changes nothing. 21 lies beyond the limit of 20 ms, and
  // the table's own message is passed on with the whole setting put in front of it.
  const zelkor_render::ParameterValues before = values;
  const std::string message = usage_message([&] { zelkor_render::apply_setting(table, "Depth Two=21", values); });
  EXPECT_EQ(message, "--set \"Depth Two=21\": Depth Two takes a number from 0 to 20 ms (got 21)");
  EXPECT_EQ(values, before);
}

}  // namespace

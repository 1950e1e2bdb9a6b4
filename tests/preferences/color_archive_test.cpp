// Colours archived as bytes come back exactly; anything that is not such an archive is refused.
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/ui/ColorArchive.h"

namespace {

using ui::Color;

// Copies by length, so NUL bytes inside the string survive and no terminator is added; the refusal
// cases with embedded NULs depend on this.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::string textOf(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Stricter than ==, which treats 0.0 and -0.0 as equal; comparing the bytes also lets a NaN match
// an identical NaN.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectIdentical(const Color& a, const Color& b) {
  // A failed ASSERT here leaves only this helper, not the calling test. The model is checked first
  // because component values mean little across different colour spaces.
  ASSERT_EQ(a.gfxColor().model(), b.gfxColor().model());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(sameBits(a.gfxColor().components()[i], b.gfxColor().components()[i])) << i;
  }
  EXPECT_TRUE(sameBits(a.alphaComponent(), b.alphaComponent()));
}

// The values are chosen to expose lost digits: 0.1 + 0.2 needs 17 significant digits
// (0.30000000000000004), and a subnormal must not be flushed to zero.
TEST(ColorArchive, RoundTripsExactly) {
  const double third = 1.0 / 3.0;
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The largest double below 1; written with only 15 significant digits it would come back as 1.
  const double belowOne = std::nextafter(1.0, 0.0);
  const Color colors[] = {
      Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0),
      Color::colorWithDeviceRed(0.8, 0.65, 0.2, 1.0),
      Color::colorWithDeviceRed(0.0, 0.0, 0.0, 0.0),
      Color::colorWithDeviceRed(1.0, 1.0, 1.0, 1.0),
      Color::colorWithDeviceRed(third, 0.1 + 0.2, belowOne, tiny),
      Color::colorWithDeviceRed(std::numeric_limits<double>::min(), 1e-300, 0.123456789012345678,
                                0.5),
      Color::colorWithDeviceWhite(0.5, 1.0),
      Color::colorWithDeviceWhite(third, belowOne),
      Color(gfx::Color::deviceCMYK(0.0, 0.2, 0.4, 0.1, 1.0)),
      Color(gfx::Color::deviceCMYK(third, tiny, belowOne, 1.0, 0.25)),
  };
  for (const Color& c : colors) {
    const std::vector<std::uint8_t> archived = ui::archiveColor(c);
    // Adds the archived text to every failure in this iteration, including those raised inside
    // expectIdentical.
    SCOPED_TRACE(textOf(archived));
    const std::optional<Color> back = ui::unarchiveColor(archived);
    ASSERT_TRUE(back.has_value());
    // Equality is checked through Color's own operator, then bit by bit, so the test does not
    // depend on how that operator compares.
    EXPECT_EQ(*back, c);
    expectIdentical(*back, c);
  }
}

TEST(ColorArchive, IsAShortVersionedLineInAnyLocale) {
  // A host may run in a locale whose decimal separator is a comma; the archive must not care.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because setlocale may reuse the storage behind the returned pointer on the next call.
  const std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const std::string info = textOf(ui::archiveColor(Color::colorWithDeviceRed(0.0, 0.15, 0.8, 1.0)));
  const std::string grey = textOf(ui::archiveColor(Color::colorWithDeviceWhite(0.5, 0.25)));
  const std::optional<Color> read = ui::unarchiveColor(bytesOf("zelkor-color 1 rgb 0.5 0.25 1 1"));
  // Restored before the first check: the ASSERT below returns on failure and would otherwise leave
  // the process locale changed for later tests.
  std::setlocale(LC_ALL, saved.c_str());

  // Whole numbers carry no decimal point, alpha comes last, and no newline ends the line.
  EXPECT_EQ(info, "zelkor-color 1 rgb 0 0.15 0.8 1");
  EXPECT_EQ(grey, "zelkor-color 1 gray 0.5 0.25");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, Color::colorWithDeviceRed(0.5, 0.25, 1.0, 1.0));
}

TEST(ColorArchive, ClampsWhatItCannotStoreFaithfully) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::optional<Color> back =
      ui::unarchiveColor(ui::archiveColor(Color::colorWithDeviceRed(1.5, -0.25, nan, inf)));
  ASSERT_TRUE(back.has_value());
  // Red 1.5 drops to 1, green -0.25 rises to 0, the NaN blue becomes 0 and the infinite alpha
  // becomes 1.
  EXPECT_EQ(*back, Color::colorWithDeviceRed(1.0, 0.0, 0.0, 1.0));
}

TEST(ColorArchive, RefusesAnythingElse) {
  const std::string good = "zelkor-color 1 rgb 0.5 0.25 1 1";
  // The control case: most strings below differ from this one in a single detail, so their refusal
  // can be put down to that detail.
  ASSERT_TRUE(ui::unarchiveColor(bytesOf(good)).has_value());
  // Number cases include 1.0000000000000002, the next double above 1, and 1e400, which overflows a
  // double. The strings holding NULs pass an explicit length, since construction from a plain
  // literal would stop at the first NUL. The last entry's value lies within 0 to 1, so only its
  // length is at issue.
  const std::string refused[] = {
      "",
      "zelkor-color",
      "zelkor-color 1",
      "zelkor-color 1 rgb",
      "zelkor-color 1 rgb 0.5 0.25 1",      // no alpha
      "zelkor-color 1 rgb 0.5 0.25 1 1 1",  // one too many
      "zelkor-color 1 gray 0.5 0.25 1",     // rgb's count under another space
      "zelkor-color 1 cmyk 0 0 0 1",
      "zelkor-color 2 rgb 0.5 0.25 1 1",
      "zelkor-color 01 rgb 0.5 0.25 1 1",
      "Zelkor-color 1 rgb 0.5 0.25 1 1",
      "zelkor-colour 1 rgb 0.5 0.25 1 1",
      "zelkor-color 1 RGB 0.5 0.25 1 1",
      "zelkor-color 1 hsv 0.5 0.25 1 1",
      "zelkor-color 1 rgb nan 0.25 1 1",
      "zelkor-color 1 rgb 0.5 inf 1 1",
      "zelkor-color 1 rgb 0.5 0.25 -inf 1",
      "zelkor-color 1 rgb -0.1 0.25 1 1",
      "zelkor-color 1 rgb 0.5 0.25 1.0000000000000002 1",
      "zelkor-color 1 rgb 0.5 0.25 1 1e400",
      "zelkor-color 1 rgb 0.5 0.25 1 2",
      "zelkor-color 1 rgb +0.5 0.25 1 1",
      "zelkor-color 1 rgb 0,5 0.25 1 1",
      "zelkor-color 1 rgb 0x1p-1 0.25 1 1",
      "zelkor-color 1 rgb 0.5abc 0.25 1 1",
      "zelkor-color 1 rgb . 0.25 1 1",
      "zelkor-color 1 rgb  0.5 0.25 1 1",  // doubled space
      " zelkor-color 1 rgb 0.5 0.25 1 1",
      "zelkor-color 1 rgb 0.5 0.25 1 1 ",
      "zelkor-color 1 rgb 0.5 0.25 1 1\n",
      "zelkor-color\t1 rgb 0.5 0.25 1 1",
      std::string("zelkor-color 1 rgb 0.5\0 0.25 1 1", 33),
      std::string("zelkor-color 1 rgb 0.5 0.25 1 1\0", 32),
      "zelkor-color 1 rgb 0.5 0.25 1 0." + std::string(300, '5'),  // absurdly long
  };
  for (const std::string& text : refused) {
    // EXPECT rather than ASSERT, so one accepted string does not hide the results for the rest.
    EXPECT_FALSE(ui::unarchiveColor(bytesOf(text)).has_value()) << '"' << text << '"';
  }
}

}  // namespace

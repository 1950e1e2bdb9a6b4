/*
 * Writes a colour as one line of words and reads it back strictly. Both directions use kSpaces,
 * which ties a space's word to its model and component count, so a new space needs a row there and
 * a case in unarchiveColor's switch. Writing clamps the values that reading would refuse. Reading
 * checks the words and their count before it parses numbers, and a failure at any step gives
 * nothing rather than a partly filled colour.
 */
#include "platform/ui/ColorArchive.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace ui {
namespace {

constexpr std::string_view kMagic = "zelkor-color";
constexpr std::string_view kVersion = "1";
// Far more than the longest archive (five 24-character numbers and the words).
constexpr std::size_t kMaximumLength = 256;

struct Space {
  std::string_view name;
  gfx::ColorSpace::Model model;
  int components;
};

constexpr std::array<Space, 3> kSpaces = {{
    {"rgb", gfx::ColorSpace::Model::rgb, 3},
    {"gray", gfx::ColorSpace::Model::grey, 1},
    {"cmyk", gfx::ColorSpace::Model::cmyk, 4},
}};

double clampUnit(double v) {
  // Negative zero ends here too, so no minus sign is written.
  if (!(v > 0.0)) return 0.0;  // also not-a-number
  return v < 1.0 ? v : 1.0;
}

void appendNumber(std::string& out, double v) {
  char buffer[64];
  // The shortest form of a double fits well within 64 characters, so the error code is not
  // checked.
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out += ' ';
  out.append(buffer, r.ptr);
}

/// Splits on single spaces; an empty word (a doubled, leading or trailing space) fails.
bool splitWords(std::string_view text, std::vector<std::string_view>* words) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(' ', start);
    const std::string_view word =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (word.empty()) return false;
    // The words are views into the text, which must outlive them.
    words->push_back(word);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::optional<double> parseUnit(std::string_view word) {
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(word.data(), word.data() + word.size(), v);
  if (r.ec != std::errc() || r.ptr != word.data() + word.size()) return std::nullopt;
  // from_chars accepts "nan" and "inf". Not-a-number would pass both range comparisons, so it
  // needs the isfinite test.
  if (!std::isfinite(v) || v < 0.0 || v > 1.0) return std::nullopt;
  return v;
}

}  // namespace

std::vector<std::uint8_t> archiveColor(const Color& color) {
  const gfx::Color& c = color.gfxColor();
  const Space* space = &kSpaces[0];
  for (const Space& s : kSpaces) {
    if (s.model == c.model()) space = &s;
  }
  std::string text(kMagic);
  text += ' ';
  text += kVersion;
  text += ' ';
  text += space->name;
  for (int i = 0; i < space->components; ++i) {
    appendNumber(text, clampUnit(c.components()[static_cast<std::size_t>(i)]));
  }
  appendNumber(text, clampUnit(c.alpha()));
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<Color> unarchiveColor(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty() || bytes.size() > kMaximumLength) return std::nullopt;
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string_view> words;
  // Four words make the indexing of the first three valid; the exact count waits until the space
  // is known.
  if (!splitWords(text, &words) || words.size() < 4) return std::nullopt;
  if (words[0] != kMagic || words[1] != kVersion) return std::nullopt;

  const Space* space = nullptr;
  for (const Space& s : kSpaces) {
    if (s.name == words[2]) space = &s;
  }
  if (space == nullptr) return std::nullopt;
  // Three leading words, the components and alpha: 7 words for rgb, 5 for gray, 8 for cmyk. This
  // also keeps the index into v at 4 or below.
  if (words.size() != 3 + static_cast<std::size_t>(space->components) + 1) return std::nullopt;

  std::array<double, 5> v{};
  for (std::size_t i = 3; i < words.size(); ++i) {
    const std::optional<double> number = parseUnit(words[i]);
    if (!number) return std::nullopt;
    v[i - 3] = *number;
  }
  // Alpha is the last number, so its index moves with the space: v[3], v[1] or v[4].
  switch (space->model) {
    case gfx::ColorSpace::Model::rgb:
      return Color(gfx::Color::deviceRGB(v[0], v[1], v[2], v[3]));
    case gfx::ColorSpace::Model::grey:
      return Color(gfx::Color::deviceGray(v[0], v[1]));
    case gfx::ColorSpace::Model::cmyk:
      return Color(gfx::Color::deviceCMYK(v[0], v[1], v[2], v[3], v[4]));
  }
  return std::nullopt;
}

}  // namespace ui

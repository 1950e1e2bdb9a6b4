/*
 * Implements a one-line text field with an optional number formatter that can refuse a commit.
 * Keys change the text and a caret held as a byte offset; Return checks the text and either stores
 * a message or sends the action, and Escape goes back to the text editing began with. Drawing and
 * click placement share one layout calculation, so a click is matched against the positions the
 * text is drawn at. Focus must be gained before clicks have an effect, and gaining it records the
 * text that Escape restores.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/graphics/Context.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Shapes.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(const std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  // For text that is all blanks the two ends meet, and the result is empty.
  return text.substr(b, e - b);
}

/// A finite decimal number filling the whole (trimmed) text: an optional sign, digits with an
/// optional point, an optional exponent. Always the C locale's point, whatever the host's
/// locale says.
std::optional<double> parseNumber(const std::string& text) {
  const std::string t = trimmed(text);
  const char* b = t.data();
  const char* const e = t.data() + t.size();
  // from_chars does not accept a leading plus, so it is skipped here.
  if (b != e && *b == '+') ++b;
  const char* digits = b;
  // A minus counts as the sign only if no plus was skipped; "+-5" therefore fails the digit test
  // below.
  if (digits != e && *digits == '-' && b == t.data()) ++digits;
  // from_chars also reads "inf" and "nan"; those are not numbers a user enters.
  if (digits == e || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.')) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(b, e, value, std::chars_format::general);
  // Stopping before the end refuses text such as "12abc", and a number too large for a double,
  // such as "1e999", comes back as an error code.
  if (ec != std::errc() || ptr != e || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string shortest(double value) {
  char buf[64];
  // A value widened from single precision reads best as that float ("0.1", not 0.1000000015).
  const auto f = static_cast<float>(value);
  // Both calls write the fewest digits that read back as the same value, so 64 characters are
  // ample.
  const auto r = (std::isfinite(value) && static_cast<double>(f) == value)
                     ? std::to_chars(buf, buf + sizeof buf, f)
                     : std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Steps back one UTF-8 character by skipping continuation bytes (binary 10xxxxxx), so an edit
// cannot split one. From offset 2, after a two-byte "é", it returns 0.
std::size_t previousBoundary(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) --i;
  return i;
}

// The forward counterpart; at the end of the text it keeps returning the size, which loops over
// boundaries must allow for.
std::size_t nextBoundary(const std::string& s, std::size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0u) == 0x80u) ++i;
  return i;
}

gfx::TextAlignment toGfx(TextAlignment a) {
  switch (a) {
    case TextAlignment::center:
      return gfx::TextAlignment::center;
    case TextAlignment::right:
      return gfx::TextAlignment::right;
    case TextAlignment::left:
    case TextAlignment::natural:
      break;
  }
  return gfx::TextAlignment::left;
}

constexpr double kInset = 4.0;
constexpr double kErrorFontSize = 8.0;

}  // namespace

// ---- NumberFormatter ----

std::string NumberFormatter::stringForValue(double value) const {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const int digits = std::clamp(fractionDigits_, 0, 17);
  // That is 309 digits, a sign, a point and 17 decimals: 328 characters.
  char buf[512];  // the largest double written out in full, with 17 decimals
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  std::string s(buf, r.ptr);
  // Zeros are stripped only after a point, since "100" written with no decimals would otherwise
  // become "1". "2.50" becomes "2.5" and "3.00" loses its point too.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value rounds to this: -0.001 with two digits is "-0.00", then "-0".
  if (s == "-0") s = "0";
  return s;
}

// The wording follows "a number " in the messages, and is empty when there is no bound.
std::string NumberFormatter::rangeDescription() const {
  if (minimum_ && maximum_) {
    return "from " + stringForValue(*minimum_) + " to " + stringForValue(*maximum_);
  }
  if (minimum_) return "of at least " + stringForValue(*minimum_);
  if (maximum_) return "of at most " + stringForValue(*maximum_);
  return "";
}

std::optional<double> NumberFormatter::valueForString(const std::string& text,
                                                      std::string* error) const {
  const std::string range = rangeDescription();
  const std::string ask = range.empty() ? "a number." : "a number " + range + ".";
  const std::string t = trimmed(text);
  const std::optional<double> parsed = parseNumber(t);
  if (!parsed) {
    if (error)
      *error = t.empty() ? "Enter " + ask : "\u201C" + t + "\u201D is not a number; enter " + ask;
    return std::nullopt;
  }
  double v = *parsed;
  // A bound kept in single precision (0.1 as 0.100000001) is shown rounded; what the message
  // offers must be accepted, so each bound also admits the value it is shown as.
  auto shown = [this](double bound) { return parseNumber(stringForValue(bound)).value_or(bound); };
  // With a minimum of 0.100000001 shown as "0.1", a typed 0.1 is below the bound but not below its
  // shown value, so it passes. An infinite bound is shown as text that does not parse and so
  // stands for itself.
  const bool below = minimum_ && v < std::min(*minimum_, shown(*minimum_));
  const bool above = maximum_ && v > std::max(*maximum_, shown(*maximum_));
  if (below || above) {
    if (error) *error = "Enter " + ask;
    return std::nullopt;
  }
  // Values let in by the rounded display are moved onto the exact bound, so the result never lies
  // outside the range.
  if (minimum_ && v < *minimum_) v = *minimum_;
  if (maximum_ && v > *maximum_) v = *maximum_;
  if (error) error->clear();
  return v;
}

// ---- TextField ----

struct TextField::Layout {
  Rect box;      // the white field
  Rect text;     // one line of text, vertically centred in the box
  Rect error;    // where a refusal's message goes
  double textX;  // where the text starts (it may scroll left of the box to show the caret)
  // Width of the whole text, which may exceed the text rectangle; it sizes the selection
  // highlight.
  double textWidth;
};

TextField::TextField(const Rect& frame) : View(frame) {}

NumberFormatter* TextField::formatter() { return formatter_ ? &*formatter_ : nullptr; }

void TextField::setStringValue(std::string text) {
  text_ = std::move(text);
  caret_ = text_.size();
  error_.clear();
  if (focused_) {
    // The new text is what editing starts from now, and typing replaces it.
    original_ = text_;
    allSelected_ = true;
  } else {
    allSelected_ = false;
  }
  setNeedsDisplay(true);
}

// Text the formatter refuses is still read as a plain number, so this may return a value outside
// the range; text that is no number gives 0.
double TextField::doubleValue() const {
  if (formatter_) {
    if (auto v = formatter_->valueForString(text_, nullptr)) return *v;
  }
  return parseNumber(text_).value_or(0.0);
}

void TextField::setDoubleValue(double value) {
  setStringValue(formatter_ ? formatter_->stringForValue(value) : shortest(value));
}

bool TextField::endEditing() {
  if (formatter_) {
    std::string message;
    // Only acceptance matters here: the text stays as typed, and a value moved onto a bound is
    // obtained through doubleValue.
    if (!formatter_->valueForString(text_, &message)) {
      error_ = message;
      setNeedsDisplay(true);
      return false;
    }
  }
  error_.clear();
  // The state is settled before the action runs, because the action may read or set this field;
  // from now on Escape returns to the committed text.
  original_ = text_;
  allSelected_ = true;
  setNeedsDisplay(true);
  // The action may close the window this field is in and let go of the field.
  const auto keep = weak_from_this().lock();
  callback_.invoke(*this);
  return true;
}

void TextField::edited() {
  error_.clear();
  // Once the user has typed, the next click is free to place the caret.
  justFocused_ = false;
  setNeedsDisplay(true);
}

void TextField::becomeFirstResponder() {
  focused_ = true;
  // Makes the next single click leave the whole text selected instead of placing the caret.
  justFocused_ = true;
  allSelected_ = true;
  caret_ = text_.size();
  original_ = text_;
  setNeedsDisplay(true);
}

void TextField::resignFirstResponder() {
  // Losing the focus neither commits nor reverts: the owner decides what a dismissal means.
  focused_ = false;
  justFocused_ = false;
  allSelected_ = false;
  setNeedsDisplay(true);
}

void TextField::keyDown(const Event& event) {
  switch (event.key()) {
    case Key::character: {
      std::string insert;
      for (char c : event.characters()) {
        const auto u = static_cast<unsigned char>(c);
        // Drops control characters byte by byte; bytes from 0x80 up pass, so UTF-8 sequences stay
        // whole.
        if (u >= 0x20 && u != 0x7F && c != '\n' && c != '\r') insert.push_back(c);
      }
      // Returning before the selection is replaced keeps a key that yields no printable text from
      // erasing the field.
      if (insert.empty()) return;
      if (allSelected_) {
        text_.clear();
        caret_ = 0;
        allSelected_ = false;
      }
      text_.insert(caret_, insert);
      // Counted in bytes, like the caret, which leaves it after the inserted text.
      caret_ += insert.size();
      edited();
      return;
    }
    case Key::backspace:
    case Key::deleteForward: {
      if (allSelected_) {
        text_.clear();
        caret_ = 0;
        allSelected_ = false;
      } else if (event.key() == Key::backspace) {
        // At the start of the text the boundary equals the caret, and nothing is erased.
        const std::size_t from = previousBoundary(text_, caret_);
        text_.erase(from, caret_ - from);
        caret_ = from;
      } else {
        const std::size_t to = nextBoundary(text_, caret_);
        text_.erase(caret_, to - caret_);
      }
      edited();
      return;
    }
    case Key::left:
      // With everything selected, left and right go to the matching end of the text instead of
      // moving by one character.
      caret_ = allSelected_ ? 0 : previousBoundary(text_, caret_);
      allSelected_ = false;
      setNeedsDisplay(true);
      return;
    case Key::right:
      caret_ = allSelected_ ? text_.size() : nextBoundary(text_, caret_);
      allSelected_ = false;
      setNeedsDisplay(true);
      return;
    case Key::home:
      caret_ = 0;
      allSelected_ = false;
      setNeedsDisplay(true);
      return;
    case Key::end:
      caret_ = text_.size();
      allSelected_ = false;
      setNeedsDisplay(true);
      return;
    case Key::returnKey:
    case Key::enter:
      endEditing();
      return;
    case Key::escape:
      // Reverts without sending the action, and the field keeps the focus with its text selected.
      text_ = original_;
      caret_ = text_.size();
      allSelected_ = true;
      error_.clear();
      setNeedsDisplay(true);
      return;
    case Key::tab:
    case Key::none:
      break;
  }
  // Tab and keys without a meaning here go to the base class.
  View::keyDown(event);
}

void TextField::mouseDown(const Event& event) {
  if (!focused_) return;
  if (event.clickCount() >= 2) {
    allSelected_ = true;
    caret_ = text_.size();
  } else if (!justFocused_) {
    // A null view means window coordinates, which is what the event carries.
    caret_ = caretForX(convertPointFromView(event.locationInWindow(), nullptr).x);
    allSelected_ = false;
  }
  justFocused_ = false;
  setNeedsDisplay(true);
}

TextField::Layout TextField::layout(const gfx::Context& measure) const {
  const Rect b = bounds();
  const double lineH = detail::lineHeight(measure, font_.gfxFont());
  Layout l{};
  // With a line height of 14, a field 40 high gets a box of 20 at its top (y points up) and leaves
  // 20 below for the message. A field 20 high leaves nothing, so the message takes the lower 10 of
  // the box.
  const double boxH = std::min(b.height(), lineH + 6.0);
  l.box = Rect(b.minX(), b.maxY() - boxH, b.width(), boxH);
  l.error = Rect(b.minX() + 2.0, b.minY(), b.width() - 4.0, b.height() - boxH);
  if (l.error.height() < kErrorFontSize) {
    // No room below the field: the message goes over its lower part.
    l.error = Rect(b.minX() + kInset, l.box.minY(), b.width() - 2.0 * kInset, boxH * 0.5);
  }
  l.text =
      Rect(l.box.minX() + kInset, l.box.midY() - lineH * 0.5, l.box.width() - 2.0 * kInset, lineH);
  l.textWidth = measure.measureText(text_, font_.gfxFont()).width;
  const double room = l.text.width();
  // Alignment applies only while the text fits; longer text is placed by the caret instead.
  if (l.textWidth <= room) {
    switch (toGfx(alignment_)) {
      case gfx::TextAlignment::center:
        l.textX = l.text.minX() + (room - l.textWidth) * 0.5;
        break;
      case gfx::TextAlignment::right:
        l.textX = l.text.maxX() - l.textWidth;
        break;
      case gfx::TextAlignment::left:
        l.textX = l.text.minX();
        break;
    }
  } else {
    // Too long for the field: scroll so that the caret stays in view.
    const double caretOffset = measure.measureText(text_.substr(0, caret_), font_.gfxFont()).width;
    // With room for 72 and the caret 100 into the text, the start moves left by 29 and the caret
    // lands at 71, just inside. A caret within the room causes no shift, so the beginning shows.
    l.textX = l.text.minX() - std::max(0.0, caretOffset - room + 1.0);
  }
  return l;
}

std::size_t TextField::caretForX(double x) const {
  const gfx::Context& measure = detail::measuringContext();
  const Layout l = layout(measure);
  std::size_t best = 0;
  double bestDistance = std::abs(x - l.textX);
  // Tries each character boundary after 0. The explicit step past the size ends the loop, as
  // nextBoundary would return the size forever; empty text gets a single pass.
  for (std::size_t i = nextBoundary(text_, 0); i <= text_.size();
       i = (i == text_.size()) ? i + 1 : nextBoundary(text_, i)) {
    const double at = l.textX + measure.measureText(text_.substr(0, i), font_.gfxFont()).width;
    const double d = std::abs(x - at);
    // On a tie the earlier boundary wins.
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

void TextField::drawRect(const Rect& /*dirtyRect*/) {
  gfx::Context* ctx = GraphicsContext::currentContext();
  if (!ctx) return;
  const Layout l = layout(*ctx);
  const bool refused = !error_.empty();
  ctx->saveGState();

  ctx->beginPath();
  detail::addRoundedRect(*ctx, l.box.insetBy(0.75, 0.75), 3.0);
  ctx->setFillColor(gfx::Color::deviceGray(1.0));
  ctx->setStrokeColor(refused ? gfx::Color::deviceRGB(0.85, 0.1, 0.1)
                              : gfx::Color::deviceGray(0.55));
  ctx->setLineWidth(refused ? 1.5 : 1.0);
  ctx->drawPath(gfx::PathDrawingMode::fillStroke);

  ctx->saveGState();
  // Scrolled text can start left of the box or run past its right edge, and the clip hides those
  // parts.
  ctx->clipToRect(l.box.insetBy(2.0, 1.0));
  if (focused_ && allSelected_ && !text_.empty()) {
    ctx->setFillColor(gfx::Color::deviceRGB(0.70, 0.82, 1.0));
    ctx->fillRect(Rect(l.textX, l.text.minY(), l.textWidth, l.text.height()));
  }
  // Wide enough never to wrap: the field is one line.
  ctx->drawText(text_, Rect(l.textX, l.text.minY(), l.textWidth + 2.0, l.text.height()),
                font_.gfxFont(), textColor_.gfxColor(), gfx::TextAlignment::left);
  if (focused_ && !allSelected_) {
    const double x =
        l.textX + ctx->measureText(text_.substr(0, caret_), font_.gfxFont()).width + 0.5;
    ctx->beginPath();
    ctx->moveToPoint(x, l.text.minY());
    ctx->addLineToPoint(x, l.text.maxY());
    ctx->setStrokeColor(textColor_.gfxColor());
    ctx->setLineWidth(1.0);
    ctx->strokePath();
  }
  // The clip is lifted before the message is drawn, since that usually lies below the box.
  ctx->restoreGState();

  if (refused) {
    ctx->drawText(error_, l.error, Font::systemFontOfSize(kErrorFontSize).gfxFont(),
                  gfx::Color::deviceRGB(0.8, 0.0, 0.0), gfx::TextAlignment::left);
  }
  ctx->restoreGState();
}

}  // namespace ui

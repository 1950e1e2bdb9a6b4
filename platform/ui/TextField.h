// A single-line editable text field with an optional number formatter.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Object.h"
#include "platform/ui/Text.h"
#include "platform/ui/View.h"

namespace ui {

/// Turns numbers into text and text into numbers within an optional range.
class NumberFormatter {
 public:
  void setMinimum(std::optional<double> minimum) { minimum_ = minimum; }
  void setMaximum(std::optional<double> maximum) { maximum_ = maximum; }
  std::optional<double> minimum() const { return minimum_; }
  std::optional<double> maximum() const { return maximum_; }
  /// Digits after the point in stringForValue (default 4).
  void setMaximumFractionDigits(int digits) { fractionDigits_ = digits; }

  std::string stringForValue(double value) const;
  /// Parses text (surrounding blanks allowed) as a finite decimal number inside the range.
  /// On failure returns nothing and, if error is given, a message naming the problem and
  /// the valid form or range (for example "Enter a number from 40 to 16000.").
  std::optional<double> valueForString(const std::string& text, std::string* error) const;
  /// The accepted range as a message gives it ("from 40 to 16000", "of at least 0", "").
  std::string rangeDescription() const;

 private:
  std::optional<double> minimum_;
  std::optional<double> maximum_;
  int fractionDigits_ = 4;
};

class TextField : public View {
 public:
  explicit TextField(const Rect& frame);

  const std::string& stringValue() const { return text_; }
  void setStringValue(std::string text);
  /// The value of the text (0 when it does not read as a number), through the formatter's
  /// parsing when one is set.
  double doubleValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  /// Shows the value, through the formatter when one is set.
  void setDoubleValue(double value);
  void setFloatValue(float value) { setDoubleValue(static_cast<double>(value)); }

  /// The formatter, or null when the field has none.
  NumberFormatter* formatter();
  void setFormatter(std::optional<NumberFormatter> formatter) { formatter_ = std::move(formatter); }

  /// The action sent when the user ends editing with Return or Enter and the text is valid.
  void setTarget(Action action, const std::shared_ptr<Object>& target) {
    callback_.set(std::move(action), target);
  }

  void setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay(true);
  }
  void setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay(true);
  }
  void setAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay(true);
  }

  /// Ends editing as Return does: with valid text, sends the action and returns true; with
  /// text the formatter refuses, keeps editing, shows the error and returns false. (Losing
  /// the focus neither commits nor reverts; Escape restores the text editing began with.)
  bool endEditing();
  /// The message shown for refused text ("" when none).
  const std::string& errorMessage() const { return error_; }
  /// Text editing: the caret position (bytes into stringValue) and the text selected when
  /// the field took focus.
  std::size_t caret() const { return caret_; }
  /// Whether the whole text is selected (so that typing replaces it).
  bool isAllSelected() const { return allSelected_; }
  bool isEditing() const { return focused_; }

  void drawRect(const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void keyDown(const Event& event) override;
  bool acceptsFirstResponder() const override { return true; }
  void becomeFirstResponder() override;
  void resignFirstResponder() override;

 private:
  struct Layout;
  Layout layout(const gfx::Context& measure) const;
  std::size_t caretForX(double x) const;
  void edited();

  std::string text_;
  std::string original_;  // the text when editing began, for Escape
  std::size_t caret_ = 0;
  bool allSelected_ = false;
  bool focused_ = false;
  bool justFocused_ = false;  // the click that focused the field keeps the text selected
  std::string error_;
  std::optional<NumberFormatter> formatter_;
  Callback callback_;
  Color textColor_ = Color::blackColor();
  Font font_ = Font::systemFontOfSize(11.0);
  TextAlignment alignment_ = TextAlignment::center;
};

}  // namespace ui

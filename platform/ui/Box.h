// A box: a view that groups others inside a border rectangle.
#pragma once

#include <string>

#include "platform/ui/View.h"

namespace ui {

class Box : public View {
 public:
  explicit Box(const Rect& frame);

  /// The rectangle the border is drawn along, in the box's bounds: the bounds.
  Rect borderRect() const { return bounds(); }
  /// The view that holds the box's content: a subview covering the border rectangle inset
  /// by the content margins.
  const std::shared_ptr<View>& contentView() const { return content_; }
  void setContentViewMargins(Size margins);
  void setTitle(std::string title) {
    title_ = std::move(title);
    setNeedsDisplay(true);
  }
  const std::string& title() const { return title_; }

  /// The platform's own look (a thin grey border and the title); subclasses replace it.
  void drawRect(const Rect& dirtyRect) override;
  /// Keeps the content view inside the new border rectangle.
  void setFrame(const Rect& frame) override;

 private:
  void layoutContent();

  std::shared_ptr<View> content_;
  std::string title_;
  Size margins_{5.0, 5.0};
};

}  // namespace ui

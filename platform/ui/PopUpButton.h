// A pop-up button: a list of item titles, one selected, and a menu that opens over a frame.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Object.h"
#include "platform/ui/View.h"

namespace ui {

class PopUpButton : public View {
 public:
  explicit PopUpButton(const Rect& frame);

  int numberOfItems() const { return static_cast<int>(titles_.size()); }
  /// The selected index, or -1 when nothing is selected.
  int indexOfSelectedItem() const { return selected_; }
  /// Selects the item; an index outside the items selects nothing (-1).
  void selectItemAtIndex(int index);
  /// Appends an item (titles may repeat); the selection does not change, so a new button
  /// has nothing selected until an item is selected.
  void addItemWithTitle(const std::string& title);
  /// Inserts at index (clamped into [0, count]); the selection stays on the item it was on.
  void insertItemWithTitle(const std::string& title, int index);
  /// Removes the item (nothing for an index outside the items); the selection stays on its
  /// item, or is -1 when that item was removed.
  void removeItemAtIndex(int index);
  void removeAllItems();
  std::string itemTitleAtIndex(int index) const;  // "" outside the items
  const std::vector<std::string>& itemTitles() const { return titles_; }
  /// The selected item's title, "" when nothing is selected.
  std::string titleOfSelectedItem() const;

  /// Opens the menu over `frame` (in `view`'s coordinates; null: the window's) with the
  /// selected item under the pointer, and returns when it closes. A choice selects that item
  /// and sends the button's action; a dismissed menu changes nothing. Returns whether an item
  /// was chosen. (This is the cell's perform-click of the platform.)
  bool performClickWithFrame(const Rect& frame, View* view);

  /// The action sent when the user chooses an item from the menu.
  void setTarget(Action action, const std::shared_ptr<Object>& target) {
    callback_.set(std::move(action), target);
  }

  void drawRect(const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;

 private:
  std::vector<std::string> titles_;
  int selected_ = -1;
  Callback callback_;
};

}  // namespace ui

#pragma once
// The list a page's <select> opens, shown by the web view over its page: a row per entry (group
// labels shown but not chosen), the element's current entry ticked, one row highlighted. A tap
// on a row or Return chooses; the arrow keys move the highlight; a tap beside the list or
// Escape leaves it with nothing chosen. It covers its whole frame to catch the taps beside it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class Button;
class ScrollView;

class OptionListView : public View {
  PLATFORM_CLASS(OptionListView, View)
 public:
  struct Entry {
    std::string label;
    bool enabled = true;
    bool header = false;
    bool selected = false;
  };
  static constexpr double kRowHeight = 36;

  // The list sits below `anchor` (the element, in this view's coordinates) where it fits, else
  // above it, inside `frame`.
  static std::shared_ptr<OptionListView> make(Rect frame, std::vector<Entry> entries, Rect anchor);

  std::function<void(int index)> onChoose;
  std::function<void()> onCancel;

  const std::vector<Entry>& entries() const { return entries_; }
  // The highlighted entry (-1 when none can be chosen).
  int highlighted() const { return highlighted_; }
  // To the next entry that can be chosen, `step` rows on (negative: back), stopping at the ends.
  void moveHighlight(int step);
  void chooseHighlighted();
  void cancel();
  // The box holding the rows, and the row of an entry.
  View* list() const;
  Button* row(int index) const;

  void touchesEnded(const Touches& t) override;

 private:
  OptionListView(Rect frame, std::vector<Entry> entries);
  void build(Rect anchor);
  void choose(int index);
  bool choosable(int index) const;
  void showHighlight();

  std::vector<Entry> entries_;
  std::shared_ptr<ScrollView> list_;
  std::vector<std::shared_ptr<Button>> rows_;
  int highlighted_ = -1;
  bool ended_ = false;
};

}  // namespace platform::ui

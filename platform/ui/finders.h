#pragma once
// Finding what a user sees on a window, and touching it as a finger would: controls by
// title, labels by text, views by identifier, and a tap at a view's centre through the
// window's hit testing (so a hidden, covered or non-interactive view does not get it).

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform::ui {

// Whether the view and all its ancestors are shown (not hidden, not fully transparent).
bool isVisibleInTree(const View* view);
// The visible, enabled button with this title under `root`; the front-most one when several.
Button* findButton(View& root, const std::string& title);
// The first visible label under `root` showing this text.
Label* findLabel(View& root, const std::string& text);
// The first visible view under `root` with this identifier.
View* findIdentified(View& root, const std::string& identifier);
// Text of every visible label with text, in tree order.
std::vector<std::string> visibleTexts(View& root);
// The first view of class T under `root`, `root` included, in tree order, shown or not.
template <class T>
T* findKind(View& root) {
  if (auto* v = dynamic_cast<T*>(&root)) return v;
  for (const auto& sub : root.subviews())
    if (auto* v = findKind<T>(*sub)) return v;
  return nullptr;
}
// The screen in front: the top of the window's presented chain, inside its navigation stack.
ViewController* frontViewController(const Window* window);
// A touch down and up at the view's centre through its window's hit testing, after the due
// layout pass. True when the touch landed on the view or inside it.
bool tapThroughHitTest(View* view);

}  // namespace platform::ui

/*
 * Looks up what a window shows under a root view: buttons by title, labels by text, views by
 * identifier, label texts in tree order, the front screen, and a tap through the window's hit
 * test. Every search goes through walk, which skips hidden subtrees. isVisibleInTree then also
 * checks ancestors above the root and near-zero alpha.
 */
#include "platform/ui/finders.h"

#include <functional>

#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {
// Depth-first over shown views; `fn` returning true stops the descent below that view.
void walk(View* v, const std::function<bool(View*)>& fn) {
  if (!v || v->isHidden()) return;
  if (fn(v)) return;
  // The subviews are copied first, so a callback that adds or removes views does not disturb this
  // loop.
  for (auto& s : std::vector<ViewPtr>(v->subviews())) walk(s.get(), fn);
}
}  // namespace

bool isVisibleInTree(const View* v) {
  for (; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

Button* findButton(View& root, const std::string& title) {
  Button* found = nullptr;
  // The front-most match wins: later siblings and presented screens are drawn on top.
  walk(&root, [&](View* v) {
    // The callback never stops the walk, so each later match in tree order replaces the earlier
    // one.
    if (auto* b = dynamic_cast<Button*>(v); b && b->isEnabled() && b->currentTitle() == title && isVisibleInTree(b))
      found = b;
    return false;
  });
  return found;
}

Label* findLabel(View& root, const std::string& text) {
  Label* found = nullptr;
  walk(&root, [&](View* v) {
    if (auto* l = dynamic_cast<Label*>(v); l && l->text() == text && isVisibleInTree(l) && !found) found = l;
    return found != nullptr;
  });
  return found;
}

View* findIdentified(View& root, const std::string& identifier) {
  View* found = nullptr;
  // An empty identifier matches nothing, so views without an identifier are never returned.
  if (identifier.empty()) return nullptr;
  walk(&root, [&](View* v) {
    if (!found && v->identifier() == identifier && isVisibleInTree(v)) found = v;
    return found != nullptr;
  });
  return found;
}

std::vector<std::string> visibleTexts(View& root) {
  std::vector<std::string> out;
  walk(&root, [&](View* v) {
    if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty()) out.push_back(l->text());
    return false;
  });
  return out;
}

ViewController* frontViewController(const Window* window) {
  ViewController* top = window ? window->topViewController() : nullptr;
  if (auto* nav = dynamic_cast<NavigationController*>(top); nav && nav->topViewController())
    top = nav->topViewController();
  return top;
}

bool tapThroughHitTest(View* view) {
  if (!view || !view->window()) return false;
  // The due layout pass runs first so the frames converted here are current. The hit test is taken
  // before the tap, because the tap's handlers may change the tree.
  runUpdatePass();
  Window* w = view->window();
  Point p = view->convertPointTo(view->bounds().center(), nullptr);
  View* hit = w->hitTest(p);
  bool landed = hit && hit->isDescendantOf(view);
  w->tap(p);
  return landed;
}

}  // namespace platform::ui

#pragma once
// A keyboard drawn in the frame the keyboard reserves, for a desktop window that has no
// keyboard of its own on screen: keys in rows (letters, or digits and marks), shift, delete,
// space and the return key named as the focused editor asks. A tap on a key types into the
// editor holding the focus. One view draws every key, so the keys are no buttons or labels of
// the window's tree (a screen's own button of the same title stays the only one).

#include <string>
#include <vector>

#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

namespace platform::ui {

class DrawnKeyboardView : public View {
  PLATFORM_CLASS(DrawnKeyboardView, View)
 public:
  enum class KeyKind { Character, Shift, Delete, Layer, Space, Return };
  struct Key {
    std::string label;
    KeyKind kind = KeyKind::Character;
    Rect frame;  // in the keyboard's coordinates
  };

  explicit DrawnKeyboardView(Rect frame = {});
  // Follows the editor that takes the focus: its return key and its kind of keys.
  void configureFor(ReturnKey returnKey, KeyboardType type);
  // The keys as laid out now.
  const std::vector<Key>& keys();
  // The key's label for the current layer; nullptr when none has that label.
  const Key* keyLabelled(const std::string& label);
  // A tap on the key, as a finger would.
  void press(const Key& key);

  static std::string returnKeyTitle(ReturnKey k);

  void layoutSubviews() override;
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

 private:
  void layoutKeys();
  const Key* keyAt(Point p);
  std::vector<Key> keys_;
  std::string returnTitle_ = returnKeyTitle(ReturnKey::Default);
  bool digits_ = false, shifted_ = false;
  int pressed_ = -1;
  Size laidOutFor_;
};

}  // namespace platform::ui

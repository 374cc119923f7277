#pragma once
// The binding forms' pieces: a white row with a caption and a text field, and the orange
// button under it.

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

namespace zvaccount {

std::shared_ptr<platform::ui::TextField> addFieldRow(platform::ui::View& parent, double y, const std::string& caption,
                                                     const std::string& placeholder);
std::shared_ptr<platform::ui::Button> addSubmitButton(platform::ui::View& parent, double y, const std::string& title);
// A tap anywhere on the view that calls the screen's keyboard handler (held weakly) without
// keeping the touch from the controls under it; the screen keeps the returned tap.
template <class Screen>
std::shared_ptr<platform::ui::TapGesture> addKeyboardHideTap(const std::shared_ptr<Screen>& screen) {
  std::weak_ptr<Screen> weak = screen;
  auto tap = std::make_shared<platform::ui::TapGesture>([weak](platform::ui::GestureRecognizer& g) {
    if (auto s = weak.lock()) s->keyboardHide(g);
  });
  tap->setCancelsTouchesInView(false);
  screen->view()->addGestureRecognizer(tap);
  return tap;
}
// Characters as the user counts them (code points).
size_t characterCount(const std::string& text);

}  // namespace zvaccount

#pragma once
// Pieces the set-up forms share: the orange submit button and a white row with a caption on the
// left and a value on the right that opens a screen when tapped (or only shows the value).

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace zvsetup {

// Solid backgrounds of the button's current size: "ec6941" normal, "999999" disabled,
// "c75937" highlighted; clipped to the corner radius.
void styleSubmitButton(platform::ui::Button& button, double cornerRadius);

struct FormRow {
  std::shared_ptr<platform::ui::Button> button;  // the whole row
  std::shared_ptr<platform::ui::Label> value;
};
// A row of the given height at y across the parent. A row that opens a screen shows the row
// arrow at its right end, the value beside it.
enum class RowOpens { Nothing, Screen };
FormRow addFormRow(platform::ui::View& parent, double y, double height, const std::string& caption,
                   RowOpens opens = RowOpens::Screen);

// A tap on the form's background (not on a control or an editor) closes the keyboard: the
// screen's onTap runs, and the screen, as the recognizer's delegate, keeps touches on controls
// and editors out.
template <class Screen>
std::shared_ptr<platform::ui::TapGesture> addBackgroundTap(const std::shared_ptr<Screen>& screen) {
  std::weak_ptr<Screen> weak = screen;
  auto tap = std::make_shared<platform::ui::TapGesture>([weak](platform::ui::GestureRecognizer& g) {
    if (auto s = weak.lock()) s->onTap(g);
  });
  tap->setDelegate(std::static_pointer_cast<platform::ui::GestureDelegate>(screen));
  tap->setCancelsTouchesInView(false);
  screen->view()->addGestureRecognizer(tap);
  return tap;
}

// True unless the touch began on a control or an editor (a text view is no control, yet a tap
// in it places its caret rather than ending its editing), or on a view inside one.
bool touchOutsideControls(const platform::ui::Touch& touch);

}  // namespace zvsetup

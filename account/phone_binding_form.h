#pragma once
// Pieces the two phone binding screens share: the bordered field, the captcha picture that
// reloads on a tap, the picture's loading, and the disabled look of a button.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_input.h"

namespace zvaccount {

// The 1-point "dedfe0" border with clipped corners of the binding forms.
void addFormBorder(platform::ui::View& view);
std::shared_ptr<platform::ui::TextField> addBorderedField(platform::ui::View& parent, platform::ui::Rect frame,
                                                          const std::string& placeholder);
// A captcha picture that calls reload when tapped; returns the tap so the screen keeps it.
std::shared_ptr<platform::ui::TapGesture> makeReloadable(platform::ui::ImageView& picture, std::function<void()> reload);
// Empties the answer field and loads the captcha picture ("captcha" or "outcaptcha") with the
// server's cookies, never from or into the picture cache.
void loadCaptcha(const std::shared_ptr<platform::ui::ImageView>& picture, platform::ui::TextField& answer,
                 const std::string& name);
// A solid background of the button's size for its disabled state.
void setDisabledBackground(platform::ui::Button& button, float grey);

}  // namespace zvaccount

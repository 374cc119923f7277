#pragma once
// The binding forms' pieces: a white row with a caption and a text field, and the orange
// button under it.

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

namespace zvaccount {

std::shared_ptr<platform::ui::TextField> addFieldRow(platform::ui::View& parent, double y, const std::string& caption,
                                                     const std::string& placeholder);
std::shared_ptr<platform::ui::Button> addSubmitButton(platform::ui::View& parent, double y, const std::string& title);
// Characters as the user counts them (code points).
size_t characterCount(const std::string& text);

}  // namespace zvaccount

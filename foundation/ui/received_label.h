#pragma once
// The one way a label shows a text from outside (a platform answer, a viewer): it takes only
// what the received-text intake made, so a screen cannot hand it the raw answer.

#include "foundation/strings/zv_received_text.h"
#include "platform/ui/attributed_text.h"
#include "platform/ui/label.h"

namespace zv {

void setReceivedText(platform::ui::Label& label, const received::Text& text);
// Appends the text isolated from the application's words around it.
void appendReceivedText(platform::ui::AttributedText& line, const received::Text& text, const platform::ui::Font& font,
                        platform::ui::Color color);

}  // namespace zv

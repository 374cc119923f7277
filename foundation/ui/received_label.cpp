/*
 * Puts received texts on labels and attributed lines only through their intake type, appending
 * them with the isolation flag set.
 */
#include "foundation/ui/received_label.h"

namespace zv {

void setReceivedText(platform::ui::Label& label, const received::Text& text) { label.setText(text.str()); }

void appendReceivedText(platform::ui::AttributedText& line, const received::Text& text, const platform::ui::Font& font,
                        platform::ui::Color color) {
  line.appendText(text.str(), font, color, true);
}

}  // namespace zv

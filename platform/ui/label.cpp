#include "platform/ui/label.h"

#include <cmath>

namespace platform::ui {

Label::Label(Rect frame) : View(frame) {
  style_.font = Font::system(17);
  style_.lineBreak = LineBreak::TruncateTail;
  setUserInteractionEnabled(false);
}

void Label::setText(const std::string& t) {
  if (t == text_) return;
  text_ = t;
  setNeedsDisplay();
  if (contentObserver) contentObserver();
}
void Label::setFont(const Font& f) {
  style_.font = f;
  setNeedsDisplay();
  if (contentObserver) contentObserver();
}
void Label::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}
void Label::setTextAlignment(TextAlignment a) {
  style_.alignment = a;
  setNeedsDisplay();
}
void Label::setNumberOfLines(int n) {
  style_.numberOfLines = n;
  setNeedsDisplay();
}
void Label::setLineBreakMode(LineBreak m) {
  style_.lineBreak = m;
  setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty()) return {0, 0};
  double width = style_.numberOfLines == 1 ? 0 : size.width;
  TextStyle s = style_;
  if (style_.numberOfLines != 1) s.lineBreak = LineBreak::WordWrap;
  Size m = measureText(text_, s, width > 0 ? width : 0);
  if (style_.numberOfLines > 1) {
    double maxH = style_.numberOfLines * style_.font.lineHeight();
    m.height = std::min(m.height, maxH + 0.5);
  }
  return {std::ceil(m.width), std::ceil(m.height)};
}

void Label::drawRect(GraphicsContext& ctx, const Rect& rect) {
  (void)rect;
  Color c = highlighted_ && !highlightedTextColor_.isNull() ? highlightedTextColor_ : textColor_;
  ctx.drawText(text_, style_, bounds(), c, true);
}

}  // namespace platform::ui

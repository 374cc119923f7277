/*
 * Holds a label's plain or rich text and its text style, measures that text for layout and draws
 * it. Every setter marks the label for redrawing, and those that change the text or the font also
 * call contentObserver so an owner can measure again. While attributed text is set, measuring and
 * drawing go through TextLayout instead of the plain style, and the plain text mirrors it.
 */
#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Label::Label(Rect frame) : View(frame) {
  style_.font = Font::system(17);
  style_.lineBreak = LineBreak::TruncateTail;
  setUserInteractionEnabled(false);
}

void Label::setText(const std::string& t) {
  // The redraw and the observer are skipped only when the same plain text is already shown; with
  // attributed text set, even the same string clears it so the plain text takes over.
  if (t == text_ && !attributed_) return;
  attributed_.reset();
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

void Label::setAttributedText(std::optional<AttributedText> t) {
  attributed_ = std::move(t);
  // Keeps text() in step with the rich text; clearing it with nullopt leaves the last plain text,
  // which is drawn from then on.
  if (attributed_) text_ = attributed_->plainText();
  setNeedsDisplay();
  if (contentObserver) contentObserver();
}

Size Label::sizeThatFits(Size size) const {
  if (attributed_) {
    // A single-line label passes 0 as the width, just as the plain path below does.
    TextLayout layout(*attributed_, style_.numberOfLines == 1 ? 0 : size.width);
    return {std::ceil(layout.size().width), std::ceil(layout.size().height)};
  }
  if (text_.empty()) return {0, 0};
  double width = style_.numberOfLines == 1 ? 0 : size.width;
  TextStyle s = style_;
  // Multi-line labels measure with word wrap so the text breaks into lines within the given width.
  if (style_.numberOfLines != 1) s.lineBreak = LineBreak::WordWrap;
  Size m = measureText(text_, s, width > 0 ? width : 0);
  // With a line cap, the height stops at that many lines plus half a point; e.g. 3 lines of a
  // 20-point line height give at most 60.5, rounded up to 61.
  if (style_.numberOfLines > 1) {
    double maxH = style_.numberOfLines * style_.font.lineHeight();
    m.height = std::min(m.height, maxH + 0.5);
  }
  return {std::ceil(m.width), std::ceil(m.height)};
}

void Label::drawRect(GraphicsContext& ctx, const Rect& rect) {
  (void)rect;
  if (attributed_) {
    AttributedText t = *attributed_;
    t.alignment = style_.alignment;
    TextLayout layout(t, bounds().width());
    // Rich text is centred vertically but never starts above the top: a layout taller than the
    // bounds is drawn from y 0.
    double y = std::max(0.0, (bounds().height() - layout.size().height) / 2);
    layout.draw(ctx, {0, y});
    return;
  }
  // The highlighted colour applies only while highlighted and only when it is set; a null one
  // falls back to the normal colour.
  Color c = highlighted_ && !highlightedTextColor_.isNull() ? highlightedTextColor_ : textColor_;
  // The shadow copy is drawn first so the text lies on top of it.
  if (shadowColor_.isVisible()) {
    Rect b = bounds();
    ctx.drawText(text_, style_, Rect(b.x() + shadowOffset_.width, b.y() + shadowOffset_.height, b.width(), b.height()),
                 shadowColor_, true);
  }
  ctx.drawText(text_, style_, bounds(), c, true);
}

}  // namespace platform::ui

#pragma once
// A view that shows a text in one font and colour.

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/attributed_text.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

namespace platform::ui {

class Label : public View {
  PLATFORM_CLASS(Label, View)
 public:
  explicit Label(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(const std::string& t);
  const Font& font() const { return style_.font; }
  void setFont(const Font& f);
  Color textColor() const { return textColor_; }
  void setTextColor(Color c);
  Color highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(Color c) { highlightedTextColor_ = c; setNeedsDisplay(); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return style_.alignment; }
  void setTextAlignment(TextAlignment a);
  int numberOfLines() const { return style_.numberOfLines; }
  void setNumberOfLines(int n);
  LineBreak lineBreakMode() const { return style_.lineBreak; }
  void setLineBreakMode(LineBreak m);
  bool adjustsFontSizeToFitWidth = false;
  // A copy of the plain text drawn under it at the offset; a null colour draws none.
  Color shadowColor() const { return shadowColor_; }
  void setShadowColor(Color c) { shadowColor_ = c; setNeedsDisplay(); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size o) { shadowOffset_ = o; setNeedsDisplay(); }
  // Rich text shown instead of the plain text while set.
  const std::optional<AttributedText>& attributedText() const { return attributed_; }
  void setAttributedText(std::optional<AttributedText> t);
  const TextStyle& style() const { return style_; }
  // Called after the text or the font changed (the owner of the label follows it).
  std::function<void()> contentObserver;

  // The size of the text within the given width (numberOfLines 0: any number of lines),
  // rounded up to whole points.
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  std::string text_;
  TextStyle style_;
  Color textColor_ = Color::black();
  Color highlightedTextColor_;
  bool highlighted_ = false;
  Color shadowColor_;
  Size shadowOffset_{0, -1};
  std::optional<AttributedText> attributed_;
};

}  // namespace platform::ui

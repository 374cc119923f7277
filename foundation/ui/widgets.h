#pragma once
// The kit's small widgets: a rounded orange button, buttons that lay out image and title side
// by side or stacked, a text view with a placeholder, a separator that draws edge lines and
// greys when touched, an underlined button, and a view that lets touches through. Each can be
// made in code or through its layout resource (loadFromNib), as the interface files make them.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"

class ZVCornerButton : public platform::ui::Button {
  PLATFORM_CLASS(ZVCornerButton, Button)
 public:
  explicit ZVCornerButton(platform::ui::Rect frame);  // corner radius 4
  ZVCornerButton(platform::ui::FromNib, platform::ui::Rect frame) : Button(frame) {}
  void awakeFromNib() override;  // corner radius 6

 private:
  void applyLook(double radius);
};

// Title first, then the image, `gap` apart, the pair centred.
class HorizontalAlignButton : public platform::ui::Button {
  PLATFORM_CLASS(HorizontalAlignButton, Button)
 public:
  explicit HorizontalAlignButton(platform::ui::Rect frame);
  HorizontalAlignButton(platform::ui::FromNib, platform::ui::Rect frame) : Button(frame) {}
  void awakeFromNib() override;
  double gap() const { return gap_; }
  void setGap(double g);
  void updateContentOffset();
  void titleOrImageChanged() override;

 protected:
  void boundsSizeChanged(platform::ui::Size old) override;

 private:
  void settingView();
  double gap_ = 0;
  bool ready_ = false;
};

// The image centred on top, the title centred below, equal spaces above, between and below.
class VerticalAlignButton : public platform::ui::Button {
  PLATFORM_CLASS(VerticalAlignButton, Button)
 public:
  explicit VerticalAlignButton(platform::ui::Rect frame);
  VerticalAlignButton(platform::ui::FromNib, platform::ui::Rect frame) : Button(frame) {}
  void awakeFromNib() override;
  void updateContentOffset();
  void titleOrImageChanged() override;

 protected:
  void boundsSizeChanged(platform::ui::Size old) override;

 private:
  void settingView();
  bool ready_ = false;
};

class PlaceholderTextView : public platform::ui::TextView {
  PLATFORM_CLASS(PlaceholderTextView, TextView)
 public:
  explicit PlaceholderTextView(platform::ui::Rect frame);
  PlaceholderTextView(platform::ui::FromNib, platform::ui::Rect frame) : TextView(frame) {}
  ~PlaceholderTextView() override;
  void awakeFromNib() override;

  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p);
  platform::ui::Color placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(platform::ui::Color c);
  const std::optional<platform::ui::Font>& placeholderFont() const { return placeholderFont_; }
  void setPlaceholderFont(const platform::ui::Font& f);
  platform::ui::Label* PlaceholderLabel() const { return label_.get(); }

  // The text-change handler.
  void DidChange();
  // Text set in code shows or hides the placeholder too.
  void setText(const std::string& t) override;

 private:
  void setUp();
  std::string placeholder_;
  platform::ui::Color placeholderColor_;
  std::optional<platform::ui::Font> placeholderFont_;
  std::shared_ptr<platform::ui::Label> label_;
};

class ZVSeperatorView : public platform::ui::Control {
  PLATFORM_CLASS(ZVSeperatorView, Control)
 public:
  explicit ZVSeperatorView(platform::ui::Rect frame);
  ZVSeperatorView(platform::ui::FromNib, platform::ui::Rect frame) : Control(frame) {}
  void awakeFromNib() override;

  platform::ui::Color lineColor() const { return lineColor_; }
  void setLineColor(platform::ui::Color c);
  unsigned linePosition() const { return linePosition_; }
  void setLinePosition(unsigned mask);  // 1 top, 4 bottom
  unsigned positonType() const { return positonType_; }
  void setPositonType(unsigned type);  // 0 top, 1 both, 2 bottom
  static platform::ui::Path pathLineFrom(platform::ui::Point from, platform::ui::Point to);

  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;
  void setHighlighted(bool h) override;
  void touchesBegan(const platform::ui::Touches& t) override;
  void touchesEnded(const platform::ui::Touches& t) override;
  void touchesCancelled(const platform::ui::Touches& t) override;

 private:
  platform::ui::Color lineColor_;
  unsigned linePosition_ = 0, positonType_ = 0;
};

class HyperlinksButton : public platform::ui::Button {
  PLATFORM_CLASS(HyperlinksButton, Button)
 public:
  using Button::Button;
  HyperlinksButton(platform::ui::FromNib, platform::ui::Rect frame) : Button(frame) {}
  void setLineColor(platform::ui::Color c);
  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

 private:
  platform::ui::Color lineColor_;
};

class ZVTouchFilteredView : public platform::ui::View {
  PLATFORM_CLASS(ZVTouchFilteredView, View)
 public:
  using View::View;
  ZVTouchFilteredView(platform::ui::FromNib, platform::ui::Rect frame) : View(frame) {}
  platform::ui::View* hitTest(platform::ui::Point p) override;
};

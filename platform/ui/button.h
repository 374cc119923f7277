#pragma once
// A button: per-state titles, title colours, images and background images, insets for its
// content, title and image, and the usual layout of an image beside a title.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace platform::ui {

class Button : public Control {
  PLATFORM_CLASS(Button, Control)
 public:
  enum class Type { Custom, System };
  explicit Button(Rect frame = {}, Type type = Type::Custom);
  ~Button() override;
  static std::shared_ptr<Button> make(Rect frame = {}, Type type = Type::Custom);

  void setTitle(const std::optional<std::string>& title, unsigned state = control_state::Normal);
  void setTitleColor(Color color, unsigned state = control_state::Normal);
  void setImage(ImagePtr image, unsigned state = control_state::Normal);
  void setBackgroundImage(ImagePtr image, unsigned state = control_state::Normal);
  // Values stored for exactly that state (nullopt / null when none).
  std::optional<std::string> titleForState(unsigned state) const;
  Color titleColorForState(unsigned state) const;
  ImagePtr imageForState(unsigned state) const;
  ImagePtr backgroundImageForState(unsigned state) const;
  // The values in use for the current state (falling back to the normal state's).
  std::string currentTitle() const;
  Color currentTitleColor() const;
  ImagePtr currentImage() const;
  ImagePtr currentBackgroundImage() const;

  Label* titleLabel() const { return titleLabel_.get(); }
  ImageView* imageView() const { return imageView_.get(); }

  Insets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(Insets i) { contentInsets_ = i; setNeedsLayout(); }
  Insets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(Insets i) { titleInsets_ = i; setNeedsLayout(); }
  Insets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(Insets i) { imageInsets_ = i; setNeedsLayout(); }
  bool adjustsImageWhenHighlighted = true;
  bool showsTouchWhenHighlighted = false;
  Type buttonType() const { return type_; }

  // Where the image and the title go inside the bounds (used by layout).
  virtual Rect imageRectForContentRect(const Rect& content) const;
  virtual Rect titleRectForContentRect(const Rect& content) const;
  Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentInsets_); }
  // Where the current background picture is drawn (empty without one).
  Rect backgroundImageFrame() const;

  // Title font and text changes re-lay the button and tell the observer.
  void setTitleFont(const Font& font);
  // Called after the title text, the title font or the image changed.
  virtual void titleOrImageChanged() {}

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  void setHighlighted(bool h) override;
  void setSelected(bool s) override;
  void setEnabled(bool e) override;

 private:
  void refresh();
  template <class T>
  static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
  Size titleSize() const;
  Size shownImageSize(const Rect& content) const;
  Type type_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, ImagePtr> images_, backgrounds_;
  Insets contentInsets_, titleInsets_, imageInsets_;
};

}  // namespace platform::ui

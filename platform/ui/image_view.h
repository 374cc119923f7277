#pragma once
// A view that shows an image, or plays a list of images as a frame animation on the clock.

#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ImageView : public View {
  PLATFORM_CLASS(ImageView, View)
 public:
  explicit ImageView(Rect frame = {});
  explicit ImageView(ImagePtr image);

  ImagePtr image() const { return image_; }
  void setImage(ImagePtr image);
  ImagePtr highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(ImagePtr image) { highlightedImage_ = std::move(image); setNeedsDisplay(); }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }

  // Frame animation: the images in turn, each for duration / count seconds.
  const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
  void setAnimationImages(std::vector<ImagePtr> images);
  double animationDuration() const;  // 0 until set: count / 30 s
  void setAnimationDuration(double d) { animationDuration_ = d; }
  int animationRepeatCount = 0;  // 0: until stopped
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const;
  // The image on screen now (the current animation frame while animating).
  ImagePtr displayedImage() const;

  Size sizeThatFits(Size size) const override;
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  ImagePtr image_, highlightedImage_;
  std::vector<ImagePtr> animationImages_;
  double animationDuration_ = 0;
  bool animating_ = false, highlighted_ = false;
  double animationStart_ = 0;
};

// Where an image of `imageSize` goes in `bounds` for a content mode.
Rect imageRectFor(ContentMode mode, Size imageSize, const Rect& bounds);

}  // namespace platform::ui

/*
 * ImageView shows one of three things: a running frame animation, the highlighted image while
 * highlighted, or the plain image, chosen in that order by displayedImage each time it is asked.
 * There is no timer here: the animation frame is worked out from runtime::now() minus the start
 * time on each call, so startAnimating only records the clock. drawRect places the chosen image
 * with imageRectFor, using the image's point size and the view's content mode.
 */
#include "platform/ui/image_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/runtime.h"

namespace platform::ui {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

// The frame takes the image's size in points at the origin; a null image gives an empty frame.
ImageView::ImageView(ImagePtr image) : View(image ? Rect({0, 0}, image->size()) : Rect()) {
  setUserInteractionEnabled(false);
  image_ = std::move(image);
}

void ImageView::setImage(ImagePtr image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<ImagePtr> images) {
  animationImages_ = std::move(images);
  // Clearing the frames also ends the animation, since no frame would be left to show.
  if (animationImages_.empty()) animating_ = false;
}

double ImageView::animationDuration() const {
  if (animationDuration_ > 0) return animationDuration_;
  // The default is 30 frames a second, so 15 images last 0.5 s.
  return animationImages_.size() / 30.0;
}

void ImageView::startAnimating() {
  if (animationImages_.empty()) return;
  animating_ = true;
  animationStart_ = runtime::now();
  setNeedsDisplay();
}

void ImageView::stopAnimating() {
  animating_ = false;
  setNeedsDisplay();
}

bool ImageView::isAnimating() const {
  if (!animating_ || animationImages_.empty()) return false;
  // With 10 frames (1/3 s by default) and a repeat count of 3, this reports false once 1 s has
  // passed. animating_ stays true, so the still image comes back on its own.
  if (animationRepeatCount > 0 && runtime::now() - animationStart_ >= animationDuration() * animationRepeatCount)
    return false;
  return true;
}

ImagePtr ImageView::displayedImage() const {
  if (isAnimating()) {
    double d = animationDuration();
    size_t n = animationImages_.size();
    if (d <= 0) return animationImages_.front();
    double t = std::fmod(runtime::now() - animationStart_, d);
    // With d = 1 and n = 4 frames, t = 0.6 gives 0.6 / 0.25 = 2.4, so frame 2. The tiny epsilon
    // stops a t that lands right on a frame start from rounding down into the frame before. min
    // keeps the last frame for t just under d.
    size_t i = std::min(n - 1, static_cast<size_t>(t / (d / n) + 1e-9));
    return animationImages_[i];
  }
  if (highlighted_ && highlightedImage_) return highlightedImage_;
  return image_;
}

Size ImageView::sizeThatFits(Size) const {
  // The highlighted image and the offered size are ignored here.
  auto img = image_ ? image_ : (animationImages_.empty() ? nullptr : animationImages_.front());
  return img ? img->size() : Size{};
}

Rect imageRectFor(ContentMode mode, Size s, const Rect& b) {
  // An image with no area fills the bounds.
  if (s.width <= 0 || s.height <= 0) return b;
  switch (mode) {
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // For a 100×50 image in 200×200 bounds, sx = 2 and sy = 4. Fit takes k = 2: 200×100 at y 50.
      // Fill takes k = 4: 400×200 at x −100, running past the bounds.
      double sx = b.width() / s.width, sy = b.height() / s.height;
      double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      double w = s.width * k, h = s.height * k;
      return Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
    }
    // These modes keep the image's own size, which may run past the bounds.
    case ContentMode::Center: return Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height);
    case ContentMode::Top: return Rect(b.midX() - s.width / 2, b.y(), s.width, s.height);
    case ContentMode::Bottom: return Rect(b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height);
    case ContentMode::Left: return Rect(b.x(), b.midY() - s.height / 2, s.width, s.height);
    case ContentMode::Right: return Rect(b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height);
    // Any other mode stretches the image over the whole bounds.
    default: return b;
  }
}

void ImageView::drawRect(GraphicsContext& ctx, const Rect&) {
  auto img = displayedImage();
  if (!img) return;
  ctx.drawImage(*img, imageRectFor(contentMode(), img->size(), bounds()));
}

}  // namespace platform::ui

/*
 * Builds images by drawing into an offscreen ImageContext and taking its result. Most helpers draw
 * at scale 1, imgWithRed at the main screen's scale and imageWithSize at the source image's scale.
 * setImage rounds the picture on a global queue and hands the result back on the main queue.
 */
#include "foundation/ui/zv_image.h"

#include <cmath>

#include "platform/dispatch/queue.h"
#include "platform/ui/screen.h"

namespace zv {

using platform::ui::ImageContext;
using platform::ui::Rect;

ImagePtr imgWithRed(float red, float green, float blue, Size size, float alpha) {
  ImageContext ctx(size, false, platform::ui::Screen::main().scale());
  ctx.fill(Rect({0, 0}, size), Color(red / 255.0, green / 255.0, blue / 255.0, alpha));
  return ctx.image();
}

ImagePtr imageWithColor(const Color& color, Size size) {
  ImageContext ctx(size, false, 1.0);
  ctx.fill(Rect({0, 0}, size), color);
  return ctx.image();
}

ImagePtr imageWithSize(const ImagePtr& image, Size size, double radius) {
  if (!image) return nullptr;
  ImageContext ctx(size, false, image->scale());
  ctx.clipRoundedRect(Rect({0, 0}, size), radius);
  ctx.drawImage(*image, Rect({0, 0}, size));
  return ctx.image();
}

ImagePtr imageScaledToSize(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  ImageContext ctx(size, false, 1.0);
  ctx.drawImage(*image, Rect({0, 0}, size));
  return ctx.image();
}

ImagePtr imageClippedToSize(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  Size s = image->size();
  if (size.width > s.width || size.height > s.height) return nullptr;
  // The rectangle is applied in bitmap pixels, as the platform's cut does.
  return image->cropped(Rect((s.width - size.width) / 2, (s.height - size.height) / 2, size.width, size.height));
}

ImagePtr imageThumbnailWithoutScaleToSize(const ImagePtr& image, Size target) {
  if (!image) return nullptr;
  double w = image->size().width, h = image->size().height, W = target.width, H = target.height;
  ImageContext ctx(target, false, 1.0);
  ctx.fill(Rect({0, 0}, target), Color::clear());
  // A zero or negative side on either the image or the target returns the plain clear image.
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return ctx.image();
  // The image is fitted inside the target. For example a 200×100 image in a 100×100 target has
  // W/H=1 ≤ w/h=2, so it is drawn full width, 50 high, at y=25.
  if (W / H <= w / h) ctx.drawImage(*image, Rect(0, (H - W * h / w) / 2, W, W * h / w));
  else ctx.drawImage(*image, Rect((W - H * w / h) / 2, 0, H * w / h, H));
  return ctx.image();
}

void setBackgroundColor(Button& button, const Color& color, unsigned state) {
  Size size = button.frame().size;
  ImageContext ctx(size, false, 1.0);
  // The fill covers the frame size but is clipped to the bounds' rounded rectangle, using the
  // corner radius at the time of the call.
  ctx.clipRoundedRect(Rect({0, 0}, button.bounds().size), button.cornerRadius());
  ctx.fill(Rect({0, 0}, size), color);
  button.setBackgroundImage(ctx.image(), state);
}

void setImage(ImageView& view, const ImagePtr& image, double radius) {
  if (!image) return;
  Size size = view.bounds().size;
  // Only a weak reference crosses threads, so a view released before rendering ends is neither
  // kept alive nor updated.
  std::weak_ptr<platform::ui::View> weak = view.weak_from_this();
  platform::dispatch::globalQueue().async([weak, image, size, radius] {
    ImagePtr rounded = imageWithSize(image, size, radius);
    platform::dispatch::mainQueue().async([weak, rounded] {
      // The cast is needed because weak_from_this yields a View pointer.
      if (auto v = std::dynamic_pointer_cast<ImageView>(weak.lock())) v->setImage(rounded);
    });
  });
}

Size textSizeWithFont(const std::string& text, const platform::ui::Font& font) {
  return platform::ui::measureLine(text, font);
}

}  // namespace zv

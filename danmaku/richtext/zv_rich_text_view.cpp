#include "danmaku/richtext/zv_rich_text_view.h"

#include "platform/ui/remote_image_loader.h"

using platform::ui::GraphicsContext;
using platform::ui::Rect;
using platform::ui::RemoteImageLoader;

// Outline width in points for the stroke of the data: thin, but visible in our antialiased
// drawing (the stroke figure itself is a percentage of the font size and would vanish).
static constexpr double kOutlinePoints = 0.6;

ZVRichTextView::ZVRichTextView(Rect frame) : View(frame) {}

void ZVRichTextView::setData(ZVCoreTextDataPtr data) {
  data_ = std::move(data);
  setNeedsDisplay();
}

void ZVRichTextView::drawRect(GraphicsContext& ctx, const Rect& rect) {
  View::drawRect(ctx, rect);
  if (!data_ || !data_->ctFrame()) return;
  double viewHeight = bounds().height();
  // The text's bottom-left origin sits on the view's bottom edge.
  double top = viewHeight - data_->height;
  platform::ui::Color outline = data_->strokeWidth != 0 ? data_->strokeColor : platform::ui::Color();
  data_->ctFrame()->draw(ctx, {0, top}, {}, outline, kOutlinePoints);

  for (const auto& item : data_->imageArray()) {
    if (item.name.empty()) continue;
    const Rect& f = item.frame;  // bottom left, y up
    if (RemoteImageLoader::isRemoteURL(item.name)) {
      drawRemote(ctx, item.name, Rect(f.x(), viewHeight - (f.y() + f.height()), f.width(), f.height()));
      continue;
    }
    auto image = platform::ui::Image::named(item.name);
    if (!image) continue;
    double y = f.y() - offsetY;
    ctx.drawImage(*image, Rect(f.x(), viewHeight - (y + f.height()), f.width(), f.height()));
  }
}

void ZVRichTextView::drawRemote(GraphicsContext& ctx, const std::string& url, const Rect& rect) {
  RemoteImageLoader& loader = RemoteImageLoader::shared();
  if (auto image = loader.memoryImage(url)) {
    ctx.drawImage(*image, rect);
    return;
  }
  // One request per view and URL; the loader shares one download among all views, and
  // refuses a failed URL until its back-off has passed.
  if (!waiting_.insert(url).second) return;
  std::weak_ptr<View> weak = weak_from_this();
  loader.load(url, {.retryFailed = true}, [weak, url](platform::ui::ImagePtr image, platform::ui::RemoteImageSource,
                                                      const std::string&) {
    auto self = std::static_pointer_cast<ZVRichTextView>(weak.lock());
    if (!self) return;
    self->waiting_.erase(url);
    if (image) self->setNeedsDisplay();
  });
}

#include "platform/ui/pattern_color.h"

#include <mutex>
#include <vector>

namespace platform::ui {

namespace {

// Pictures keep their slot for the life of the process; screens tile a handful of bundle pictures.
std::mutex gMutex;
std::vector<ImagePtr>& patterns() {
  static std::vector<ImagePtr> all;
  return all;
}

}  // namespace

Color patternColor(const ImagePtr& image) {
  if (!image) return Color();
  std::lock_guard lock(gMutex);
  auto& all = patterns();
  size_t slot = 0;
  while (slot < all.size() && all[slot] != image) ++slot;
  if (slot == all.size()) all.push_back(image);
  // Its plain stand-in is the top-left pixel, for readers that do not tile.
  Color c = image->pixel(0, 0);
  c.set = true;
  c.a = 1.0;
  c.pattern = static_cast<uint32_t>(slot + 1);
  return c;
}

ImagePtr patternImage(const Color& color) {
  if (color.pattern == 0) return nullptr;
  std::lock_guard lock(gMutex);
  auto& all = patterns();
  return color.pattern <= all.size() ? all[color.pattern - 1] : nullptr;
}

}  // namespace platform::ui

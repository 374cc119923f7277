#pragma once
// One laid-out rich-text line: the text, its measured size and where each inline picture
// landed. Picture frames are in the text's own coordinates: origin at the bottom left of the
// text box, y upwards.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/attributed_text.h"
#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

struct ZVRichTextImageItem {
  std::string name;  // bundle picture name or URL; empty: draws nothing
  int64_t position = 0;  // index of its placeholder character in the content
  platform::ui::Rect frame;
};

class ZVCoreTextData {
 public:
  // The laid-out text; replacing it releases the one before.
  const std::shared_ptr<platform::ui::TextLayout>& ctFrame() const { return ctFrame_; }
  void setCtFrame(std::shared_ptr<platform::ui::TextLayout> frame) { ctFrame_ = std::move(frame); }

  double width = 0;   // as measured, fractions kept
  double height = 0;
  platform::ui::AttributedText content;
  bool isRocketBroadcast = false;
  // Glyph outline drawn under the fill (a zero width: none).
  platform::ui::Color strokeColor;
  double strokeWidth = 0;

  const std::vector<ZVRichTextImageItem>& imageArray() const { return imageArray_; }
  // Keeps the items and places them on their placeholders.
  void setImageArray(std::vector<ZVRichTextImageItem> items);
  void fillImagePosition();

 private:
  std::shared_ptr<platform::ui::TextLayout> ctFrame_;
  std::vector<ZVRichTextImageItem> imageArray_;
};

using ZVCoreTextDataPtr = std::shared_ptr<ZVCoreTextData>;

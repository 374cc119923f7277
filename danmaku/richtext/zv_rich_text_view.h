#pragma once
// Draws one laid-out rich-text line: the text with its bottom at the view's bottom edge, then
// each picture in its frame. Bundle pictures move up by -offsetY; remote pictures ("http://"
// and "https://") come from the shared image loader, and the view redraws when one arrives.

#include <set>
#include <string>

#include "danmaku/richtext/zv_core_text_data.h"
#include "platform/ui/view.h"

class ZVRichTextView : public platform::ui::View {
  PLATFORM_CLASS(ZVRichTextView, View)
 public:
  explicit ZVRichTextView(platform::ui::Rect frame = {});

  const ZVCoreTextDataPtr& data() const { return data_; }
  void setData(ZVCoreTextDataPtr data);
  double offsetY = 0;

  void drawRect(platform::ui::GraphicsContext& ctx, const platform::ui::Rect& rect) override;

 private:
  void drawRemote(platform::ui::GraphicsContext& ctx, const std::string& url, const platform::ui::Rect& rect);

  ZVCoreTextDataPtr data_;
  std::set<std::string> waiting_;  // URLs this view asked for and waits on
};

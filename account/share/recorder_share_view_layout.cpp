// The layout resource "RecorderShareView": a 250 x 90 panel with its title line and the row
// area holding the five buttons with their normal-state images. The row area keeps its width
// and stays centred when the panel is sized by its screen.

#include "account/share/recorder_share_view.h"

#include "platform/ui/image.h"

using namespace platform::ui;

namespace {

std::shared_ptr<Button> shareButton(const char* image) {
  auto button = Button::make(Rect(0, 0, RecorderShareView::kButtonSide, RecorderShareView::kButtonSide));
  button->setImage(Image::named(image));
  return button;
}

}  // namespace

RecorderShareView::RecorderShareView(FromNib, Rect frame) : View(frame) {
  viewFixPanel = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
  viewFixPanel->setIdentifier("viewFixPanel");
  viewFixPanel->setBackgroundColor(Color::clear());
  viewFixPanel->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                                    autoresizing::FlexibleHeight);
  addSubview(viewFixPanel);

  labelTitle = std::make_shared<Label>(Rect(0, 10, frame.width(), 18));
  labelTitle->setIdentifier("labelTitle");
  labelTitle->setText("开播同时分享到");
  labelTitle->setFont(Font::system(13));
  labelTitle->setTextColor(Color::white());
  labelTitle->setTextAlignment(TextAlignment::Center);
  labelTitle->setAutoresizingMask(autoresizing::FlexibleWidth);
  addSubview(labelTitle);

  btnFriend = shareButton("朋友圈分享");
  btnWechat = shareButton("微信分享");
  btnSpace = shareButton("QQ空间分享");
  btnQQ = shareButton("QQ分享");
  btnSina = shareButton("微博分享");
  const std::pair<Button*, const char*> ids[] = {{btnFriend.get(), "btnFriend"}, {btnWechat.get(), "btnWechat"},
                                                 {btnSpace.get(), "btnSpace"},   {btnQQ.get(), "btnQQ"},
                                                 {btnSina.get(), "btnSina"}};
  for (auto [button, id] : ids) {
    button->setIdentifier(id);
    viewFixPanel->addSubview(button->shared_from_this());
  }
}

std::vector<ViewPtr> loadRecorderShareViewNib() {
  return {loadFromNib<RecorderShareView>(Rect(0, 0, 250, 90))};
}

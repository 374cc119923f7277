#include "account/login_view_controller.h"

#include "platform/ui/label.h"

using namespace platform::ui;

void zvLoginViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("登录");
  const Rect bounds = view()->bounds();
  auto title = std::make_shared<Label>(Rect(0, bounds.size.height / 3, bounds.size.width, 40));
  title->setText("岚舟直播伴侣");
  title->setFont(Font::boldSystem(24));
  title->setTextAlignment(TextAlignment::Center);
  title->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleBottomMargin);
  view()->addSubview(title);
}

#pragma once
// The winner overlay of the lottery run screen, as its interface file "choujiangResultView"
// makes it: a dimmed ground, a white card with the winner's name, a line about the code sent
// by private message, and a confirm button. Both the ground and the button hide it.

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"

class choujiangResultView : public platform::ui::View {
  PLATFORM_CLASS(choujiangResultView, View)
 public:
  choujiangResultView(platform::ui::FromNib, platform::ui::Rect frame);
  void awakeFromNib() override;
  void layoutSubviews() override;
  void bgvBtnClick();

  std::shared_ptr<platform::ui::Button> bgvBtn, confirmBtn;
  std::shared_ptr<platform::ui::View> bgvView;
  std::shared_ptr<platform::ui::Label> lab, nameLabel, kouningLabel;
};

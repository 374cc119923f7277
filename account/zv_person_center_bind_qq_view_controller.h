#pragma once
// "绑定QQ": stores a QQ number in the streamer's profile.

#include <memory>
#include <string>

#include "foundation/api/api_result.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/ui/gesture.h"

class ZVPersonCenterBindQQDataController {
 public:
  using CheckBlock = std::function<void(bool ok, const std::string& message)>;
  // "请输入QQ号", "QQ号码过长" (16 characters or more), "请输入正确的QQ号", or ok; at once.
  void isValidQQ(const std::string& text, const CheckBlock& block) const;
  // On success the session's user takes the number and the block gets (true, "QQ绑定成功").
  void bindQQWithKey(const std::string& key, const std::string& qq, const CheckBlock& completion) const;
};

class ZVPersonCenterBindQQViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVPersonCenterBindQQViewController, ZVBaseViewController)
 public:
  static constexpr double kPopDelay = 1.0;

  std::shared_ptr<platform::ui::TextField> txtField;
  std::shared_ptr<platform::ui::Button> btnCommit;
  std::shared_ptr<ZVPersonCenterBindQQDataController> dataController;

  void loadView() override;
  void viewDidLoad() override;
  void actionCommit();
  void keyboardHide(platform::ui::GestureRecognizer& tap);

 private:
  std::shared_ptr<platform::ui::TapGesture> tap_;
  platform::ui::TimerPtr popTimer_;
};

#pragma once
// "邮箱绑定": asks the platform to send a verification mail to a QQ-mail address; the binding
// itself happens when the streamer follows the mail.

#include <memory>
#include <string>

#include "foundation/api/api_result.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/ui/label.h"

using ZVCheckBlock = std::function<void(bool ok, const std::string& message)>;

class ZVPersonCenterBindEmailDataController {
 public:
  // "请输入邮箱", "请输入正确的邮箱", or ok; the block runs at once.
  void isValidateEmail(const std::string& text, const ZVCheckBlock& block) const;
  void bindEmail(const std::string& address, ZVAPIResponseBlock completion) const;
};

class ZVPersonCenterBindEmailViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVPersonCenterBindEmailViewController, ZVBaseViewController)
 public:
  static constexpr const char* kSentFormat = "一封验证邮件已发送至%@，请登录你的邮箱查收并通过邮件验证。";

  std::shared_ptr<platform::ui::TextField> txtEmail;
  std::shared_ptr<platform::ui::Label> lblGray;
  std::shared_ptr<platform::ui::Label> lblRed;
  std::shared_ptr<platform::ui::Button> btnSubmit;
  std::shared_ptr<ZVPersonCenterBindEmailDataController> dataController;

  void loadView() override;
  void viewDidLoad() override;
  void actionSubmit();
};

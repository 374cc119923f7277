#pragma once
// "手机验证": the second step of binding a phone number. A mainland number is confirmed with the
// code of the voice call (another call after a 60-second count-down, behind a captcha); a
// number of another region with a text message to the platform's service number and a
// captcha. Once bound, the session's user has the number and the person centre comes back.

#include <memory>
#include <optional>
#include <string>

#include "account/zv_person_center_bind_phone_data_controller.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/services/message_composer.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/dispatch/run_loop.h"

class ZVVerifyPhoneViewController : public ZVBaseViewController, public platform::services::MessageComposeDelegate {
  PLATFORM_CLASS(ZVVerifyPhoneViewController, ZVBaseViewController)
 public:
  static constexpr int64_t kMainlandVerifyTag = 1000;
  static constexpr int kSoundInterval = 60;
  static constexpr double kSoundToTopWithCaptcha = 60;
  static constexpr double kSoundToTop = 10;
  static constexpr const char* kMessageBody = "zolvitv";

  std::string phone;
  int type = 0;  // 0 mainland China (voice code), 1 other region (text message and captcha)
  std::optional<std::string> code;
  int soundInterval = 0;
  std::shared_ptr<ZVPersonCenterBindPhoneDataController> dataController;

  // Mainland.
  std::shared_ptr<platform::ui::View> viewChinaMainland;
  std::shared_ptr<platform::ui::Label> lblPhone;
  std::shared_ptr<platform::ui::View> viewImgCode;
  std::shared_ptr<platform::ui::TextField> txtImgCode1;
  std::shared_ptr<platform::ui::ImageView> imgCode1;
  std::shared_ptr<platform::ui::View> viewSound;  // the voice-code row
  std::shared_ptr<platform::ui::TextField> txtCode1;
  std::shared_ptr<platform::ui::Button> btnCode;
  std::shared_ptr<platform::ui::Button> btnVerify1;
  // Distance of the voice-code row from the top of the mainland view; the phone line and the
  // verify button hang below the row.
  platform::ui::LayoutConstraintPtr constraintSoundToTop;

  // Other regions.
  std::shared_ptr<platform::ui::View> viewOther;
  std::shared_ptr<platform::ui::TextField> txtPhone;
  std::shared_ptr<platform::ui::TextField> txtImgCode2;
  std::shared_ptr<platform::ui::ImageView> imgCode2;
  std::shared_ptr<platform::ui::Label> lblMessageTip;
  std::shared_ptr<platform::ui::Button> btnMessage;
  std::shared_ptr<platform::ui::Button> btnVerify2;

  void loadView() override;
  void viewDidLoad() override;

  void initChinaMainlandView();
  void initOtherView();
  void refreshCaptcha1();
  void refreshCaptcha2();
  // One second of the count-down.
  void refreshCodeBtn();
  void resendVoid();
  void actionVerify(platform::ui::Control& sender);
  void actionShowMessage();
  void keyboardHide(platform::ui::GestureRecognizer& tap);
  bool isCountingDown() const { return codeTimer_.isValid(); }
  // The count-down's timer (a handle that outlives the screen, for tests).
  platform::dispatch::Timer countDownTimer() const { return codeTimer_; }

  void messageComposeDidFinish(platform::services::MessageComposeViewController& composer,
                               platform::services::MessageComposeResult result) override;

  // The platform's number that the text message goes to.
  static std::string serviceNumber();

 private:
  void showCaptchaRow();
  void startCountDown();
  void bound(const std::string& number);
  std::shared_ptr<platform::ui::TapGesture> tap_;
  std::shared_ptr<platform::ui::TapGesture> captchaTap1_, captchaTap2_;
  platform::dispatch::Timer codeTimer_;
};

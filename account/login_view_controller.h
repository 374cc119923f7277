#pragma once
// The login screen, root of the storyboard "Main": password sign-in with the stored account
// name and password digest (signing in by itself when both are stored), the outside-account
// buttons, the camera and microphone check before any sign-in, the store version lookup, and
// the routing of the signed-in user.

#include <functional>
#include <memory>
#include <string>

#include "account/person_center_data_controller.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class zvLoginViewController : public ZVBaseViewController {
  PLATFORM_CLASS(zvLoginViewController, ZVBaseViewController)
 public:
  ~zvLoginViewController() override;

  // Outlets (built by the layout factory of "Main").
  std::shared_ptr<platform::ui::TextField> accountTF, passwordTF;
  std::shared_ptr<platform::ui::Button> loginBtn;
  std::shared_ptr<platform::ui::ImageView> bgv, logoIgv;
  std::shared_ptr<platform::ui::View> atfBg, pfBg;
  std::shared_ptr<platform::ui::Label> verLab;
  std::shared_ptr<platform::ui::View> thirdPartyLoginView;
  std::shared_ptr<platform::ui::Button> sinaButton, qqButton, weixinButton;
  // Layout constants: the logo's top offset and the outside buttons' centre offsets.
  double logoIgvTop = 0;
  double sinaButtonCenterXConstraint = 0, qqButtonCenterXConstraint = 0, weixinButtonCenterXConstraint = 0;

  bool isFirstAppear = false;
  std::shared_ptr<ZVPersonCenterDataController> dataController;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewWillLayoutSubviews() override;

  void loginBtnClick(platform::ui::Control* sender);
  void login();
  // True when the sign-in must not go on now: the camera or the microphone is refused (the
  // stored sign-in is cleared and the settings alert shown), or the microphone answer has not
  // come yet; a granted late answer then runs `resume` on the main queue.
  bool showMediaSettingAlertIfIllegal(std::function<void()> resume = {});
  void checkUpdate();
  void modifyConstant();
  void keyboardWillBeShow();
  void keyboardWillBeHidden();
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // Outside accounts.
  void hideThirdPartyButtonsWithoutAppInstalled();
  void actionSinaLogin(platform::ui::Control* sender);
  void actionQQLogin(platform::ui::Control* sender);
  void actionWeixinLogin(platform::ui::Control* sender);
  void thirdPartyLoginWithType(const std::string& type);

  // The screen length the layout goes by: the screen's height in portrait, its width otherwise.
  static double screenLength();

 private:
  void signInWithCheckedMedia();
  void signInAnswered(bool storedMode, bool ok, const std::string& message, const ZVAPIData& data);
  // The account name the sign-in under way sent, kept as sent once it succeeds.
  std::string signingInAs;
  void outsideSignIn(const std::string& type);
  void outsideAnswered(bool ok, const std::string& message, const ZVAPIData& data);
  // New users go to the person centre with the nickname screen on top; others are refreshed
  // and routed.
  void routeSignedInUser(bool isNewUser);
  void routeAfterRefresh(bool ok, const std::string& message);
  void microphoneRefused();
  void layoutLoginViews();
};

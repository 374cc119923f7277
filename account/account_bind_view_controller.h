#pragma once
// The nickname screen ("设置昵称") of a new user: checks the nickname and the agreement, creates
// the platform account and returns to the person centre; giving up returns to the login.

#include <memory>

#include "account/account_bind_data_controller.h"
#include "foundation/ui/base_view_controller.h"

class ZVPersonCenterAccountBindViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVPersonCenterAccountBindViewController, ZVBaseViewController)
 public:
  std::shared_ptr<platform::ui::View> viewBg;
  std::shared_ptr<platform::ui::TextField> txtAccount;
  std::shared_ptr<platform::ui::Button> btnSure, btnAgree, btnAgreement;
  std::shared_ptr<ZVPersonCenterAccountBindDataController> dataController();

  void loadView() override;
  void viewDidLoad() override;
  void actionRegist(platform::ui::Control* sender);
  void actionAgreeOrNot(platform::ui::Control* sender);
  void actionShowAgreement(platform::ui::Control* sender);
  void registAccount();
  void backBtnPressed(platform::ui::Control* sender) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

 private:
  std::shared_ptr<ZVPersonCenterAccountBindDataController> dataController_;
};

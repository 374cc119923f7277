/*
 * Builds the nickname form with fixed frames. On submit it runs the data controller's local check
 * and, only when that passes, the account creation under a progress indicator, going back one
 * screen on success. Callbacks hold the screen weakly, so a dismissed screen ignores late answers.
 * Backing out asks for confirmation and then returns to the navigation root.
 */
#include "account/account_bind_view_controller.h"

#include "account/web_view_controllers.h"
#include "foundation/api/api_config.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

using namespace platform::ui;

// Made on first use and then kept, so the check and the creation go through one data controller.
std::shared_ptr<ZVPersonCenterAccountBindDataController> ZVPersonCenterAccountBindViewController::dataController() {
  if (!dataController_) dataController_ = std::make_shared<ZVPersonCenterAccountBindDataController>();
  return dataController_;
}

void ZVPersonCenterAccountBindViewController::loadView() {
  ZVBaseViewController::loadView();
  View* root = view();
  const double w = root->bounds().width();
  auto self = selfAs<ZVPersonCenterAccountBindViewController>();

  auto hint = std::make_shared<Label>(Rect(20, 24, w - 40, 20));
  hint->setText("请设置你的岚舟昵称");
  hint->setFont(Font::system(14));
  hint->setTextColor(zv::colorWithHexString("666666"));
  root->addSubview(hint);

  viewBg = std::make_shared<View>(Rect(20, 52, w - 40, 44));
  viewBg->setBackgroundColor(Color::white());
  viewBg->setCornerRadius(4);
  root->addSubview(viewBg);
  // The field sits 12 points inside viewBg on each side: for a 375-wide view the background spans
  // x 20 to 355 and the field x 32 to 343.
  txtAccount = std::make_shared<TextField>(Rect(32, 52, w - 64, 44));
  txtAccount->setPlaceholder("5-30个字母、数字或汉字");
  txtAccount->setFont(Font::system(15));
  txtAccount->returnKeyType = ReturnKey::Done;
  txtAccount->setDelegate(self);
  root->addSubview(txtAccount);

  btnAgree = Button::make(Rect(20, 108, 24, 24));
  btnAgree->setImage(Image::named("协议未勾选"), control_state::Normal);
  btnAgree->setImage(Image::named("协议勾选"), control_state::Selected);
  // Starts ticked, so the agreement rule passes unless the user unticks it.
  btnAgree->setSelected(true);
  btnAgree->addTarget<ZVPersonCenterAccountBindViewController>(
      self, TouchUpInside, [](ZVPersonCenterAccountBindViewController& vc, Control& c) { vc.actionAgreeOrNot(&c); });
  root->addSubview(btnAgree);
  auto agree = std::make_shared<Label>(Rect(50, 108, 60, 24));
  agree->setText("我已同意");
  agree->setFont(Font::system(13));
  agree->setTextColor(zv::colorWithHexString("666666"));
  root->addSubview(agree);
  btnAgreement = Button::make(Rect(106, 108, 130, 24));
  btnAgreement->setTitle(std::string("岚舟协议及版权声明"));
  btnAgreement->setTitleFont(Font::system(13));
  btnAgreement->setTitleColor(zv::colorWithHexString("ff7700"));
  btnAgreement->addTarget<ZVPersonCenterAccountBindViewController>(
      self, TouchUpInside, [](ZVPersonCenterAccountBindViewController& vc, Control& c) { vc.actionShowAgreement(&c); });
  root->addSubview(btnAgreement);

  btnSure = Button::make(Rect(20, 156, w - 40, 44));
  btnSure->setTitle(std::string("确定"));
  btnSure->setTitleFont(Font::system(17));
  btnSure->setTitleColor(Color::white());
  btnSure->setBackgroundColor(zv::colorWithHexString("DA5851"));
  btnSure->setCornerRadius(4);
  btnSure->addTarget<ZVPersonCenterAccountBindViewController>(
      self, TouchUpInside, [](ZVPersonCenterAccountBindViewController& vc, Control& c) { vc.actionRegist(&c); });
  root->addSubview(btnSure);
}

void ZVPersonCenterAccountBindViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("设置昵称");
  // viewBg exists here only because loadView has already run.
  viewBg->setBorderWidth(1);
  viewBg->setBorderColor(zv::colorWithHexString("d1d1d1"));
}

void ZVPersonCenterAccountBindViewController::actionRegist(Control*) { registAccount(); }

void ZVPersonCenterAccountBindViewController::actionAgreeOrNot(Control*) {
  btnAgree->setSelected(!btnAgree->isSelected());
}

void ZVPersonCenterAccountBindViewController::actionShowAgreement(Control*) {
  auto page = std::make_shared<ZVPersonCenterWebViewController>();
  page->setTitle("用户注册协议");
  page->urlstr = ZVAPIConfig::baseURL() + "protocal/client";
  if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void ZVPersonCenterAccountBindViewController::registAccount() {
  std::weak_ptr<ZVPersonCenterAccountBindViewController> weak = selfAs<ZVPersonCenterAccountBindViewController>();
  // The text is read once, so the name that was checked is the one that gets created even if the
  // field changes meanwhile.
  const std::string nickname = txtAccount->text();
  dataController()->checkValidAccount(nickname, btnAgree->isSelected(), [weak, nickname](
                                                                          bool valid, const std::string& message,
                                                                          const ZVAPIData&) {
    auto self = weak.lock();
    if (!self) return;
    self->txtAccount->endEditing(true);
    // A passing check has an empty message, so a HUD appears only for a broken rule.
    if (!message.empty()) zv::showTextHUD(*self->view(), message);
    if (!valid) return;
    zv::showProgress(*self->view(), true);
    self->dataController()->createUserWithAccount(nickname, [weak](bool ok, const std::string& why, const ZVAPIData&) {
      auto s = weak.lock();
      if (!s) return;
      zv::showProgress(*s->view(), false);
      // A failure with an empty reason (the data controller gone, or the refresh failed) only
      // hides the progress; success pops back to the screen below.
      if (ok) {
        s->popBack();
      } else if (!why.empty()) {
        zv::showTextHUD(*s->view(), why);
      }
    });
  });
}

void ZVPersonCenterAccountBindViewController::backBtnPressed(Control*) {
  std::weak_ptr<ZVPersonCenterAccountBindViewController> weak = selfAs<ZVPersonCenterAccountBindViewController>();
  // Only the confirm button acts; cancel leaves the screen as it is.
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "", "确定放弃登录?", std::string("取消"), nullptr, std::string("确定"),
      [weak] {
        if (auto self = weak.lock())
          if (auto* nav = self->navigationController()) nav->popToRootViewController(true);
      },
      this);
}

// Return only dismisses the keyboard; submitting needs the button.
bool ZVPersonCenterAccountBindViewController::textFieldShouldReturn(TextField& field) {
  field.resignFirstResponder();
  return true;
}

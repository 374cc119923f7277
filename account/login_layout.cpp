// The login screen's interface: background, logo, the two fields on their backgrounds, the
// sign-in button, the outside-account area with its three buttons, and the version label.
// Positions follow the logo's top offset and the buttons' centre offsets.

#include "account/login_view_controller.h"
#include "platform/ui/image.h"

using namespace platform::ui;

namespace {

// Sizes and gaps in points; the rows below the logo are placed from logoIgvTop, not from kLogoTop
// directly.
constexpr double kLogoTop = 120, kLogoSide = 96;
constexpr double kFieldHeight = 44, kFieldGap = 12, kSideMargin = 32;
constexpr double kThirdPartyHeight = 96, kThirdPartyButton = 48;

// The password field gets Go and the account field Next, matching textFieldShouldReturn, which
// moves from the account to the password and submits from the password.
std::shared_ptr<TextField> makeField(bool secure) {
  auto field = std::make_shared<TextField>();
  field->setFont(Font::system(15));
  field->setTextColor(Color::white());
  field->secureTextEntry = secure;
  field->returnKeyType = secure ? ReturnKey::Go : ReturnKey::Next;
  return field;
}

}  // namespace

// Creates the views without frames; layoutLoginViews places them on each layout pass.
void zvLoginViewController::loadView() {
  ZVBaseViewController::loadView();
  View* root = view();
  auto self = selfAs<zvLoginViewController>();

  bgv = std::make_shared<ImageView>();
  bgv->setContentMode(ContentMode::ScaleAspectFill);
  bgv->setClipsToBounds(true);
  root->addSubview(bgv);
  logoIgv = std::make_shared<ImageView>();
  logoIgv->setContentMode(ContentMode::ScaleAspectFit);
  root->addSubview(logoIgv);
  // viewDidLoad lowers this by 70 on short screens before the first layout.
  logoIgvTop = kLogoTop;

  atfBg = std::make_shared<View>();
  pfBg = std::make_shared<View>();
  accountTF = makeField(false);
  passwordTF = makeField(true);
  for (auto* field : {accountTF.get(), passwordTF.get()}) field->setDelegate(self);
  accountTF->setIdentifier("accountTF");
  passwordTF->setIdentifier("passwordTF");
  root->addSubview(atfBg);
  root->addSubview(pfBg);
  root->addSubview(accountTF);
  root->addSubview(passwordTF);

  loginBtn = Button::make();
  loginBtn->setIdentifier("loginBtn");
  loginBtn->addTarget<zvLoginViewController>(self, TouchUpInside,
                                            [](zvLoginViewController& vc, Control& c) { vc.loginBtnClick(&c); });
  root->addSubview(loginBtn);

  thirdPartyLoginView = std::make_shared<View>();
  auto caption = std::make_shared<Label>(Rect(0, 0, 0, 20));
  caption->setText("其他方式登录");
  caption->setFont(Font::system(12));
  caption->setTextColor(Color::white(0.8));
  caption->setTextAlignment(TextAlignment::Center);
  caption->setAutoresizingMask(autoresizing::FlexibleWidth);
  thirdPartyLoginView->addSubview(caption);
  using Action = void (zvLoginViewController::*)(Control*);
  // The action, outlet and identifier tables run in the same order, so button i gets the entries
  // at index i from all three.
  const std::pair<const char*, Action> buttons[] = {{"login_weibo", &zvLoginViewController::actionSinaLogin},
                                                    {"login_qq", &zvLoginViewController::actionQQLogin},
                                                    {"login_weixin", &zvLoginViewController::actionWeixinLogin}};
  std::shared_ptr<Button>* outlets[] = {&sinaButton, &qqButton, &weixinButton};
  const char* outletNames[] = {"sinaButton", "qqButton", "weixinButton"};
  for (size_t i = 0; i < 3; ++i) {
    auto button = Button::make(Rect(0, 0, kThirdPartyButton, kThirdPartyButton));
    button->setImage(Image::named(buttons[i].first));
    // The member pointer is captured by value, so each button calls its own action on the screen
    // it is handed.
    button->addTarget<zvLoginViewController>(self, TouchUpInside, [action = buttons[i].second](
                                                                      zvLoginViewController& vc, Control& c) {
      (vc.*action)(&c);
    });
    button->setIdentifier(outletNames[i]);
    thirdPartyLoginView->addSubview(button);
    *outlets[i] = button;
  }
  root->addSubview(thirdPartyLoginView);

  verLab = std::make_shared<Label>();
  verLab->setFont(Font::system(12));
  verLab->setTextAlignment(TextAlignment::Center);
  root->addSubview(verLab);
}

void zvLoginViewController::layoutLoginViews() {
  // Layout can run before loadView has built the views; nothing is placed then.
  if (!bgv) return;
  const Rect b = view()->bounds();
  const double w = b.size.width, h = b.size.height;
  bgv->setFrame(b);
  logoIgv->setFrame(Rect((w - kLogoSide) / 2, logoIgvTop, kLogoSide, kLogoSide));
  // Fields are capped at 420 wide and centred. At width 375 they are 311 wide at x 32, with the
  // account row at y 264 (120 + 96 + 48), the password at 320 and the button at 392.
  const double fieldWidth = std::min(w - 2 * kSideMargin, 420.0);
  const double x = (w - fieldWidth) / 2;
  double y = logoIgvTop + kLogoSide + 48;
  atfBg->setFrame(Rect(x, y, fieldWidth, kFieldHeight));
  accountTF->setFrame(Rect(x + 12, y, fieldWidth - 24, kFieldHeight));
  y += kFieldHeight + kFieldGap;
  pfBg->setFrame(Rect(x, y, fieldWidth, kFieldHeight));
  passwordTF->setFrame(Rect(x + 12, y, fieldWidth - 24, kFieldHeight));
  y += kFieldHeight + 28;
  loginBtn->setFrame(Rect(x, y, fieldWidth, kFieldHeight));

  // The outside-account area ends 48 above the bottom, and its buttons are centred 54 down it (30
  // plus half the 48 side).
  thirdPartyLoginView->setFrame(Rect(0, h - 48 - kThirdPartyHeight, w, kThirdPartyHeight));
  const double centreY = 30 + kThirdPartyButton / 2;
  const std::pair<Button*, double> centred[] = {{sinaButton.get(), sinaButtonCenterXConstraint},
                                                {qqButton.get(), qqButtonCenterXConstraint},
                                                {weixinButton.get(), weixinButtonCenterXConstraint}};
  // The offsets come from hideThirdPartyButtonsWithoutAppInstalled, so the shown buttons stay
  // centred as a group.
  for (const auto& [button, offset] : centred) button->setCenter(Point(w / 2 + offset, centreY));
  verLab->setFrame(Rect(0, h - 32, w, 20));
}

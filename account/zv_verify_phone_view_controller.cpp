/*
 * The second step of phone binding, with two layouts in one screen, chosen by type. Type 0 shows
 * the mainland voice-code form, and any other type shows the text-message form. For mainland, the
 * bind screen has already asked for the call, so the countdown starts at once. The first resend
 * tap only reveals a captcha row, and verify sends the voice code with the captcha answer. For
 * other regions, the user texts a fixed body to a number from settings, then enters the captcha
 * and verifies. Success goes through bound(), which updates the session user and pops back. Every
 * network and timer callback holds the screen weakly.
 */
#include "account/zv_verify_phone_view_controller.h"

#include "account/account_form.h"
#include "account/phone_binding_form.h"
#include "foundation/api/session_store.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/base/settings.h"
#include "platform/ui/navigation_controller.h"

using namespace platform::ui;
using platform::services::MessageComposeResult;
using platform::services::MessageComposeViewController;

namespace {

constexpr const char* kPersonCentre = "ZVPersonCenterViewController";

// For 5 seconds the title reads "拨号中...(5)"; it is set only for the disabled state.
std::string countingTitle(int seconds) { return "拨号中...(" + std::to_string(seconds) + ")"; }

std::shared_ptr<Label> addTip(View& parent, Rect frame, const std::string& text) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setFont(Font::system(13));
  label->setTextColor(zv::colorWithHexString("999999"));
  label->setNumberOfLines(0);
  label->setAutoresizingMask(autoresizing::FlexibleWidth);
  parent.addSubview(label);
  return label;
}

std::shared_ptr<View> addRow(View& parent, double y) {
  auto row = std::make_shared<View>(Rect(0, y, parent.bounds().width(), 44));
  row->setAutoresizingMask(autoresizing::FlexibleWidth);
  parent.addSubview(row);
  return row;
}

std::shared_ptr<ImageView> addCaptchaPicture(View& row) {
  // A 90 by 36 picture sits 105 points from the row's right edge and 4 down, which centres it in
  // the 44-point row. Its flexible left margin keeps it on the right when the width changes.
  auto picture = std::make_shared<ImageView>(Rect(row.bounds().width() - 105, 4, 90, 36));
  picture->setBackgroundColor(Color::white());
  picture->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  row.addSubview(picture);
  return picture;
}

}  // namespace

std::string ZVVerifyPhoneViewController::serviceNumber() {
  // Without the setting the number is empty, and both the tip text and the message composer carry
  // it that way.
  return platform::Settings::string("services.sms_service_number", "");
}

void ZVVerifyPhoneViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const Rect whole = root.bounds();
  const double width = whole.width();

  viewChinaMainland = std::make_shared<View>(whole);
  viewChinaMainland->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  root.addSubview(viewChinaMainland);
  // Both rows start at kSoundToTop. The captcha row stays hidden under the sound row until
  // showCaptchaRow moves the sound row down.
  viewImgCode = addRow(*viewChinaMainland, kSoundToTop);
  txtImgCode1 = zvaccount::addBorderedField(*viewImgCode, Rect(15, 0, width - 130, 44), "请输入图形码");
  txtImgCode1->setAutoresizingMask(autoresizing::FlexibleWidth);
  imgCode1 = addCaptchaPicture(*viewImgCode);
  viewImgCode->setHidden(true);
  viewSound = addRow(*viewChinaMainland, kSoundToTop);
  txtCode1 = zvaccount::addBorderedField(*viewSound, Rect(15, 0, width - 145, 44), "请输入语音验证码");
  txtCode1->keyboardType = KeyboardType::NumberPad;
  txtCode1->setAutoresizingMask(autoresizing::FlexibleWidth);
  btnCode = std::make_shared<Button>(Rect(width - 120, 0, 105, 44));
  btnCode->setTitleFont(Font::system(14));
  btnCode->setTitleColor(Color::white());
  btnCode->setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("ec6941"), btnCode->bounds().size),
                              control_state::Normal);
  btnCode->setCornerRadius(4);
  btnCode->setClipsToBounds(true);
  btnCode->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  viewSound->addSubview(btnCode);
  auto tip = addTip(*viewChinaMainland, Rect(15, 0, 130, 20), "语音电话将拨打至:");
  lblPhone = std::make_shared<Label>(Rect(145, 0, width - 160, 20));
  lblPhone->setFont(Font::system(13));
  lblPhone->setTextColor(zv::colorWithHexString("333333"));
  lblPhone->setAutoresizingMask(autoresizing::FlexibleWidth);
  viewChinaMainland->addSubview(lblPhone);
  btnVerify1 = zvaccount::addSubmitButton(*viewChinaMainland, 0, "验证");
  // The tag tells the two verify buttons apart, since both call actionVerify.
  btnVerify1->setTag(kMainlandVerifyTag);
  using platform::ui::LayoutAttribute;
  using platform::ui::LayoutConstraint;
  // This constraint is kept so showCaptchaRow can change its constant. The tip sits 10 points and
  // the verify button 46 points below the sound row, so both move with it.
  constraintSoundToTop = LayoutConstraint::equal(viewSound, LayoutAttribute::Top, viewChinaMainland, kSoundToTop);
  viewChinaMainland->addConstraints(
      {constraintSoundToTop,
       LayoutConstraint::make(tip, LayoutAttribute::Top, platform::ui::LayoutRelation::Equal, viewSound,
                              LayoutAttribute::Bottom, 1, 10),
       LayoutConstraint::equal(lblPhone, LayoutAttribute::Top, tip),
       LayoutConstraint::make(btnVerify1, LayoutAttribute::Top, platform::ui::LayoutRelation::Equal, viewSound,
                              LayoutAttribute::Bottom, 1, 46)});

  viewOther = std::make_shared<View>(whole);
  viewOther->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  root.addSubview(viewOther);
  auto phoneRow = addRow(*viewOther, 10);
  txtPhone = zvaccount::addBorderedField(*phoneRow, Rect(15, 0, width - 30, 44), "请输入手机号");
  txtPhone->keyboardType = KeyboardType::NumberPad;
  txtPhone->setAutoresizingMask(autoresizing::FlexibleWidth);
  auto captchaRow = addRow(*viewOther, 64);
  txtImgCode2 = zvaccount::addBorderedField(*captchaRow, Rect(15, 0, width - 130, 44), "请输入图形码");
  txtImgCode2->setAutoresizingMask(autoresizing::FlexibleWidth);
  imgCode2 = addCaptchaPicture(*captchaRow);
  lblMessageTip = addTip(*viewOther, Rect(15, 118, width - 30, 36), "");
  btnMessage = std::make_shared<Button>(Rect(15, 164, width - 30, 44));
  btnMessage->setTitle("发送短信");
  btnMessage->setTitleColor(zv::colorWithHexString("ec6941"));
  btnMessage->setBackgroundColor(Color::white());
  btnMessage->setBorderWidth(1);
  btnMessage->setBorderColor(zv::colorWithHexString("ec6941"));
  btnMessage->setCornerRadius(6);
  btnMessage->setAutoresizingMask(autoresizing::FlexibleWidth);
  viewOther->addSubview(btnMessage);
  btnVerify2 = zvaccount::addSubmitButton(*viewOther, 218, "验证");
}

void ZVVerifyPhoneViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("手机验证");
  dataController = std::make_shared<ZVPersonCenterBindPhoneDataController>();
  auto self = selfAs<ZVVerifyPhoneViewController>();
  using Self = ZVVerifyPhoneViewController;
  tap_ = zvaccount::addKeyboardHideTap(self);
  btnCode->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.resendVoid(); });
  btnVerify1->addTarget<Self>(self, TouchUpInside, [](Self& s, Control& c) { s.actionVerify(c); });
  btnVerify2->addTarget<Self>(self, TouchUpInside, [](Self& s, Control& c) { s.actionVerify(c); });
  btnMessage->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.actionShowMessage(); });

  // The captcha answer from the bind screen, if any, prefills the mainland field. It is what gets
  // sent while the captcha row stays hidden.
  txtImgCode1->setText(code.value_or(""));
  // Only type 0 is mainland; every other value falls to the text-message layout.
  const bool mainland = type == 0;
  viewChinaMainland->setHidden(!mainland);
  viewOther->setHidden(mainland);
  if (mainland) {
    initChinaMainlandView();
  } else {
    initOtherView();
  }
}

void ZVVerifyPhoneViewController::keyboardHide(GestureRecognizer&) {
  // The fields of both layouts are created in loadView, so none of the four pointers is null here,
  // whichever layout is shown.
  for (TextField* field : {txtCode1.get(), txtImgCode1.get(), txtImgCode2.get(), txtPhone.get()}) {
    field->resignFirstResponder();
  }
}

void ZVVerifyPhoneViewController::initChinaMainlandView() {
  lblPhone->setText(phone);
  // The counter is reset before startCountDown reads it for the first title.
  soundInterval = kSoundInterval;
  std::weak_ptr<ZVVerifyPhoneViewController> weak = selfAs<ZVVerifyPhoneViewController>();
  captchaTap1_ = zvaccount::makeReloadable(*imgCode1, [weak] {
    if (auto s = weak.lock()) s->refreshCaptcha1();
  });
  zvaccount::setDisabledBackground(*btnCode, 0);
  btnCode->setTitle("语音验证", control_state::Normal);
  // The bind screen has just asked for the call.
  startCountDown();
}

void ZVVerifyPhoneViewController::initOtherView() {
  txtPhone->setText(phone);
  const std::string number = serviceNumber();
  lblMessageTip->setText("请用该手机发送短信“" + std::string(kMessageBody) + "”至" + number + "，再填写图形码完成验证");
  refreshCaptcha2();
  std::weak_ptr<ZVVerifyPhoneViewController> weak = selfAs<ZVVerifyPhoneViewController>();
  captchaTap2_ = zvaccount::makeReloadable(*imgCode2, [weak] {
    if (auto s = weak.lock()) s->refreshCaptcha2();
  });
}

void ZVVerifyPhoneViewController::refreshCaptcha1() { zvaccount::loadCaptcha(imgCode1, *txtImgCode1, "captcha"); }

void ZVVerifyPhoneViewController::refreshCaptcha2() { zvaccount::loadCaptcha(imgCode2, *txtImgCode2, "outcaptcha"); }

void ZVVerifyPhoneViewController::startCountDown() {
  // The old timer is stopped first so two timers never both decrement soundInterval.
  codeTimer_.invalidate();
  btnCode->setTitle(countingTitle(soundInterval), control_state::Disabled);
  btnCode->setEnabled(false);
  // Tied to the screen: it stops firing once the screen is gone.
  auto self = selfAs<ZVVerifyPhoneViewController>();
  std::weak_ptr<ZVVerifyPhoneViewController> weak = self;
  codeTimer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, self, [weak] {
    if (auto s = weak.lock()) s->refreshCodeBtn();
  });
}

void ZVVerifyPhoneViewController::refreshCodeBtn() {
  // Each tick counts down by one. Starting from 3, the ticks show 2, then 1, then the third tick
  // enables the button, which shows its normal "语音验证" title again and stops the timer.
  --soundInterval;
  if (soundInterval > 0) {
    btnCode->setTitle(countingTitle(soundInterval), control_state::Disabled);
    return;
  }
  btnCode->setEnabled(true);
  codeTimer_.invalidate();
}

void ZVVerifyPhoneViewController::showCaptchaRow() {
  viewImgCode->setHidden(false);
  // Moving the sound row also moves the tip and the verify button, which are pinned below it.
  constraintSoundToTop->setConstant(kSoundToTopWithCaptcha);
}

void ZVVerifyPhoneViewController::resendVoid() {
  // The first tap asks for no call; it only reveals and loads the captcha. A later tap with an
  // answer sends the request.
  if (viewImgCode->isHidden()) {
    showCaptchaRow();
    refreshCaptcha1();
    zv::showTextHUD(*view(), "请输入图形码");
    return;
  }
  if (txtImgCode1->text().empty()) {
    zv::showTextHUD(*view(), "请输入图形码");
    return;
  }
  // The counter is reset before the request, so a success restarts the countdown from full. A
  // failure leaves the button enabled with no timer running.
  soundInterval = kSoundInterval;
  std::weak_ptr<ZVVerifyPhoneViewController> weak = selfAs<ZVVerifyPhoneViewController>();
  dataController->sendPhoneVoice(phone, txtImgCode1->text(), [weak](bool ok, const std::string& message,
                                                                    const ZVAPIData&) {
    auto s = weak.lock();
    if (!s) return;
    if (ok) {
      s->startCountDown();
      return;
    }
    zv::showTextHUD(*s->view(), message);
    // After a failure a new picture is loaded for the next try.
    s->refreshCaptcha1();
  });
}

void ZVVerifyPhoneViewController::actionVerify(Control& sender) {
  view()->endEditing(true);
  std::weak_ptr<ZVVerifyPhoneViewController> weak = selfAs<ZVVerifyPhoneViewController>();
  if (sender.tag() == kMainlandVerifyTag) {
    // A captcha answer is required only while its row is visible.
    if (!viewImgCode->isHidden() && txtImgCode1->text().empty()) {
      zv::showTextHUD(*view(), "请输入验证码");
      return;
    }
    if (txtCode1->text().empty()) {
      zv::showTextHUD(*view(), "请输入语音验证码");
      return;
    }
    zv::showProgress(*view(), true);
    dataController->bindPhoneWithSound(txtCode1->text(), txtImgCode1->text(),
                                       [weak](bool ok, const std::string& message, const ZVAPIData&) {
                                         auto s = weak.lock();
                                         if (!s) return;
                                         zv::showProgress(*s->view(), false);
                                         // On success the number passed in from the bind screen is
                                         // recorded, not any field text.
                                         if (ok) return s->bound(s->phone);
                                         zv::showTextHUD(*s->view(), message);
                                         // The next try sends a fresh captcha answer.
                                         if (s->viewImgCode->isHidden()) s->showCaptchaRow();
                                         s->refreshCaptcha1();
                                         // The voice code is cleared so the retry starts with an
                                         // empty field.
                                         s->txtCode1->setText("");
                                       });
    return;
  }
  // The number is read from the editable field, not taken from phone. It is captured by value so
  // the callback records exactly what was sent.
  const std::string number = txtPhone->text();
  if (number.empty()) {
    zv::showTextHUD(*view(), "请输入手机号");
    return;
  }
  if (txtImgCode2->text().empty()) {
    zv::showTextHUD(*view(), "请输入验证码");
    return;
  }
  zv::showProgress(*view(), true);
  dataController->bindOtherPhoneWithPhone(number, txtImgCode2->text(),
                                          [weak, number](bool ok, const std::string& message, const ZVAPIData&) {
                                            auto s = weak.lock();
                                            if (!s) return;
                                            zv::showProgress(*s->view(), false);
                                            if (ok) return s->bound(number);
                                            zv::showTextHUD(*s->view(), message);
                                            s->refreshCaptcha2();
                                          });
}

void ZVVerifyPhoneViewController::actionShowMessage() {
  // When the device cannot send texts, only a failure message is shown and nothing is presented.
  if (!MessageComposeViewController::canSendText()) {
    zv::showFailureHUD(*view(), "Your cellphone unable sending msg");
    return;
  }
  auto composer = MessageComposeViewController::make();
  // The recipient and body match the tip shown in initOtherView.
  composer->recipients = {serviceNumber()};
  composer->body = kMessageBody;
  composer->setComposeDelegate(std::static_pointer_cast<platform::services::MessageComposeDelegate>(
      selfAs<ZVVerifyPhoneViewController>()));
  presentViewController(composer, true);
}

// Every outcome, including any result value not listed, shows a message and then dismisses the
// composer.
void ZVVerifyPhoneViewController::messageComposeDidFinish(MessageComposeViewController&, MessageComposeResult result) {
  switch (result) {
    case MessageComposeResult::Sent: zv::showSuccessHUD(*view(), "消息发送成功"); break;
    case MessageComposeResult::Cancelled: zv::showFailureHUD(*view(), "消息发送取消"); break;
    case MessageComposeResult::Failed: zv::showFailureHUD(*view(), "消息发送失败"); break;
    default: zv::showFailureHUD(*view(), "消息未发送"); break;
  }
  dismissViewController(true);
}

void ZVVerifyPhoneViewController::bound(const std::string& number) {
  if (auto user = ZVSessionStore::sharedInstance().userModel()) {
    // The session user is updated before any navigation, so it holds the new number even when
    // there is no navigation controller.
    user->phone_status = ZVNumber(1);
    user->mobile_phone = zv::received::Id(number);
  }
  auto* nav = navigationController();
  // Outside a navigation controller the binding is recorded but the screen stays open.
  if (!nav) return;
  // The message goes on the navigation's view, so it stays while this screen leaves.
  zv::showTextHUD(*nav->view(), "绑定成功");
  const auto stack = nav->viewControllers();
  // The search goes from the bottom of the stack, so the lowest person-centre screen is the one
  // returned to.
  for (const auto& screen : stack) {
    if (screen->isKindOf(kPersonCentre)) {
      nav->popToViewController(screen.get(), true);
      return;
    }
  }
  // Opened from elsewhere: back to whoever opened the binding.
  for (size_t i = 1; i < stack.size(); ++i) {
    if (stack[i]->isKindOf("ZVPersonCenterBindPhoneViewController")) {
      nav->popToViewController(stack[i - 1].get(), true);
      return;
    }
  }
  // When neither screen is in the stack, only this screen is popped.
  nav->popViewController(true);
}

/*
 * Checks that an address is QQ mail and asks the API service to send the binding verification
 * mail. loadView builds the field, a grey hint, a hidden red notice in the same frame, and the
 * submit button. viewDidLoad creates the data controller and wires the field's delegate and the
 * button. actionSubmit checks the address synchronously, then sends it. On success it shows an
 * alert with the address and swaps the hint and button for the red notice, so the form cannot be
 * sent again from this screen.
 */
#include "account/zv_person_center_bind_email_view_controller.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "account/account_form.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"

using namespace platform::ui;

namespace {

// Only the QQ mail service, its standard and VIP domains, with "qq" all lower or all upper case.
bool isQQMailAddress(const std::string& text) {
  // Domains are matched exactly, so "Qq.com" or "QQ.COM" is refused.
  static const std::array<std::string_view, 4> kDomains = {"qq.com", "QQ.com", "vip.qq.com", "vip.QQ.com"};
  const size_t at = text.find('@');
  // find returns the first '@', so an address with a second '@' carries it into the domain and
  // fails the match. An empty local part ("@qq.com") or no '@' at all is refused.
  if (at == 0 || at == std::string::npos) return false;
  for (size_t i = 0; i < at; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("._%+-").find(c) == std::string_view::npos) {
      return false;
    }
  }
  const std::string_view domain = std::string_view(text).substr(at + 1);
  return std::find(kDomains.begin(), kDomains.end(), domain) != kDomains.end();
}

}  // namespace

// The block runs exactly once, before this method returns.
void ZVPersonCenterBindEmailDataController::isValidateEmail(const std::string& text, const ZVCheckBlock& block) const {
  if (text.empty()) {
    block(false, "请输入邮箱");
  } else if (isQQMailAddress(text)) {
    block(true, "");
  } else {
    block(false, "请输入正确的邮箱");
  }
}

void ZVPersonCenterBindEmailDataController::bindEmail(const std::string& address, ZVAPIResponseBlock completion) const {
  ZVAPIService::bindEmail(address, std::move(completion));
}

void ZVPersonCenterBindEmailViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const double width = root.bounds().width();
  txtEmail = zvaccount::addFieldRow(root, 15, "邮箱", "请输入QQ邮箱");
  txtEmail->keyboardType = KeyboardType::Email;
  txtEmail->returnKeyType = ReturnKey::Done;
  // The hint and the notice share the frame at y 70; only one is visible at a time.
  lblGray = std::make_shared<Label>(Rect(15, 70, width - 30, 40));
  lblGray->setText("目前仅支持QQ邮箱，提交后请登录邮箱完成验证");
  lblGray->setFont(Font::system(13));
  lblGray->setTextColor(zv::colorWithHexString("999999"));
  lblGray->setNumberOfLines(0);
  root.addSubview(lblGray);
  lblRed = std::make_shared<Label>(Rect(15, 70, width - 30, 40));
  lblRed->setText("验证邮件已发送，请登录你的邮箱完成验证");
  lblRed->setFont(Font::system(13));
  lblRed->setTextColor(zv::colorWithHexString("ec6941"));
  lblRed->setNumberOfLines(0);
  lblRed->setHidden(true);
  root.addSubview(lblRed);
  btnSubmit = zvaccount::addSubmitButton(root, 125, "提交");
}

void ZVPersonCenterBindEmailViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("邮箱绑定");
  dataController = std::make_shared<ZVPersonCenterBindEmailDataController>();
  auto self = selfAs<ZVPersonCenterBindEmailViewController>();
  // The base screen ends editing on the return key.
  txtEmail->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));
  using Self = ZVPersonCenterBindEmailViewController;
  btnSubmit->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.actionSubmit(); });
}

void ZVPersonCenterBindEmailViewController::actionSubmit() {
  txtEmail->resignFirstResponder();
  const std::string address = txtEmail->text();
  bool passed = false;
  // Capturing passed by reference works only because the check calls the block before returning.
  dataController->isValidateEmail(address, [&](bool ok, const std::string& message) {
    passed = ok;
    if (!ok) zv::showTextHUD(*view(), message);
  });
  if (!passed) return;
  zv::showProgress(*view(), true);
  // A weak pointer means a reply arriving after the screen is gone does nothing.
  std::weak_ptr<ZVPersonCenterBindEmailViewController> weak = selfAs<ZVPersonCenterBindEmailViewController>();
  dataController->bindEmail(address, [weak, address](bool ok, const std::string& msg, const ZVAPIData&) {
    auto s = weak.lock();
    if (!s) return;
    zv::showProgress(*s->view(), false);
    if (!ok) {
      // A failure with an empty message only hides the progress indicator.
      if (!msg.empty()) zv::showTextHUD(*s->view(), msg);
      return;
    }
    const std::string format = kSentFormat;
    const size_t at = format.find("%@");
    std::string message = format.substr(0, at);
    message += address;
    if (at != std::string::npos) message += format.substr(at + 2);
    ZVCompatibleAlertController::showAlertViewWithTitle("", message, std::nullopt, nullptr, "确定", nullptr, s.get());
    // After a success the form stays hidden for as long as this screen lives.
    s->lblGray->setHidden(true);
    s->btnSubmit->setHidden(true);
    s->lblRed->setHidden(false);
  });
}

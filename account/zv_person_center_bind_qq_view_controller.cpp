/*
 * Checks a typed QQ number, sends it to the bind service, then shows the outcome and leaves the
 * screen. actionCommit runs isValidQQ through a callback that sets a local flag, so the check has
 * to call its block before it returns; only a number that passes reaches bindQQWithKey. On success
 * the session's user model takes the number, and a one-shot timer pops the screen after kPopDelay
 * so the message can be read first. The request and timer callbacks hold the screen weakly, so it
 * can close while either is pending.
 */
#include "account/zv_person_center_bind_qq_view_controller.h"

#include <cctype>

#include "account/account_form.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "foundation/ui/progress.h"

using namespace platform::ui;

namespace {

// The whole text reads as one integer: leading white space, at most one sign, then digits only.
bool readsAsInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Empty text, spaces only, or a lone sign leaves no digits and fails here; for " +" the space
  // and the sign move i to 2, which equals the size.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    // Anything after the digits fails too, so "123 " is rejected because of the trailing space.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

void ZVPersonCenterBindQQDataController::isValidQQ(const std::string& text, const CheckBlock& block) const {
  if (text.empty()) {
    block(false, "请输入QQ号");
  } else if (zvaccount::characterCount(text) >= 16) {
    block(false, "QQ号码过长");
  } else if (readsAsInteger(text)) {
    block(true, "");
  } else {
    block(false, "请输入正确的QQ号");
  }
}

void ZVPersonCenterBindQQDataController::bindQQWithKey(const std::string& key, const std::string& qq,
                                                       const CheckBlock& completion) const {
  // qq and completion are captured by value because the reply arrives after this call has
  // returned.
  ZVAPIService::bindQQWithKey(key, qq, [qq, completion](bool ok, const std::string& msg, const ZVAPIData&) {
    if (!ok) {
      completion(false, msg);
      return;
    }
    // The session is updated only on success and only when a user model exists; without one the
    // block still reports success.
    if (auto user = ZVSessionStore::sharedInstance().userModel()) user->qq = zv::received::Id(qq);
    completion(true, "QQ绑定成功");
  });
}

void ZVPersonCenterBindQQViewController::loadView() {
  ViewController::loadView();
  txtField = zvaccount::addFieldRow(*view(), 15, "QQ号", "请输入QQ号");
  txtField->keyboardType = KeyboardType::NumberPad;
  btnCommit = zvaccount::addSubmitButton(*view(), 85, "确定");
}

void ZVPersonCenterBindQQViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("绑定QQ");
  dataController = std::make_shared<ZVPersonCenterBindQQDataController>();
  auto self = selfAs<ZVPersonCenterBindQQViewController>();
  using Self = ZVPersonCenterBindQQViewController;
  btnCommit->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.actionCommit(); });
  tap_ = zvaccount::addKeyboardHideTap(self);
}

void ZVPersonCenterBindQQViewController::keyboardHide(GestureRecognizer&) { view()->endEditing(true); }

void ZVPersonCenterBindQQViewController::actionCommit() {
  const std::string qq = txtField->text();
  bool passed = false;
  // The reference capture works only because isValidQQ calls its block in every branch before it
  // returns.
  dataController->isValidQQ(qq, [&](bool ok, const std::string& message) {
    passed = ok;
    if (!ok) zv::showTextHUD(*view(), message);
  });
  if (!passed) return;
  zv::showProgress(*view(), true);
  std::weak_ptr<ZVPersonCenterBindQQViewController> weak = selfAs<ZVPersonCenterBindQQViewController>();
  // The weak pointer keeps the pending request from holding the screen alive; if the screen is
  // gone, the reply is ignored.
  dataController->bindQQWithKey("qq", qq, [weak](bool ok, const std::string& message) {
    auto s = weak.lock();
    if (!s) return;
    zv::showProgress(*s->view(), false);
    zv::showTextHUD(*s->view(), message);
    if (!ok) return;
    // The pop waits for the message; it goes with the screen if the user leaves first.
    s->popTimer_ = runtime::scheduleTimer(kPopDelay, false, [weak] {
      if (auto screen = weak.lock()) screen->popBack();
    });
  });
}

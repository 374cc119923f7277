/*
 * The bind-phone screen has a country row, a code field beside the number field, a captcha field
 * with its picture, and a next button. The code field's change check keeps its text as "+" and
 * digits. Each accepted edit looks up the country, enables next only for a known code, and shows
 * the captcha only for "+86". Picking from the country list sets the name and the code together.
 * On next, a mainland number first asks for the voice call with the captcha, then opens the verify
 * screen with type 0 and the captcha. Other regions open it at once with type 1.
 */
#include "account/zv_person_center_bind_phone_view_controller.h"

#include <cctype>

#include "account/account_form.h"
#include "account/phone_binding_form.h"
#include "account/zv_select_country_view_controller.h"
#include "account/zv_verify_phone_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/log.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"

using namespace platform::ui;
using platform::Json;

namespace {

constexpr const char* kMainland = "+86";

// "+" and at most four more characters; we take digits only after it.
bool isAcceptableCode(const std::string& text) {
  // Fewer than 6 characters are allowed, so "+8526" passes and "+85261" does not. The text can
  // never become empty, but "+" alone passes.
  if (text.empty() || text[0] != '+' || zvaccount::characterCount(text) >= 6) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    // Every character after "+" must be a digit.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

void ZVPersonCenterBindPhoneViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const double width = root.bounds().width();
  const auto text = zv::colorWithHexString("333333");

  viewBg1 = std::make_shared<View>(Rect(15, 15, width - 30, 44));
  viewBg1->setBackgroundColor(Color::white());
  viewBg1->setAutoresizingMask(autoresizing::FlexibleWidth);
  auto caption = std::make_shared<Label>(Rect(10, 0, 80, 44));
  caption->setText("国家/地区");
  caption->setFont(Font::system(15));
  caption->setTextColor(text);
  viewBg1->addSubview(caption);
  lblCountry = std::make_shared<Label>(Rect(95, 0, width - 150, 44));
  lblCountry->setText("中国");
  lblCountry->setFont(Font::system(15));
  lblCountry->setTextColor(text);
  lblCountry->setAutoresizingMask(autoresizing::FlexibleWidth);
  viewBg1->addSubview(lblCountry);
  // The arrow's right edge sits 15 points inside the row, which is width minus 30 wide, and the
  // arrow is centred in the row's 44 points.
  auto arrow = std::make_shared<RowArrowView>(Rect(width - 30 - 15 - RowArrowView::kWidth,
                                                   (44 - RowArrowView::kHeight) / 2, RowArrowView::kWidth,
                                                   RowArrowView::kHeight));
  arrow->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  viewBg1->addSubview(arrow);
  // The button covers the whole row and is added last, so a tap on the label or the arrow reaches
  // it.
  btnCountry = std::make_shared<Button>(viewBg1->bounds());
  btnCountry->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  viewBg1->addSubview(btnCountry);
  root.addSubview(viewBg1);

  phoneViewBg = std::make_shared<View>(Rect(15, 69, width - 30, 44));
  phoneViewBg->setBackgroundColor(Color::white());
  phoneViewBg->setAutoresizingMask(autoresizing::FlexibleWidth);
  txtNumber = std::make_shared<TextField>(Rect(0, 0, 70, 44));
  // The screen starts in the mainland state: code "+86", name "中国", and the captcha shown.
  txtNumber->setText(kMainland);
  txtNumber->setFont(Font::system(15));
  txtNumber->setTextColor(text);
  txtNumber->setTextAlignment(TextAlignment::Center);
  txtNumber->keyboardType = KeyboardType::PhonePad;
  phoneViewBg->addSubview(txtNumber);
  txtPhone = std::make_shared<TextField>(Rect(80, 0, width - 120, 44));
  txtPhone->setFont(Font::system(15));
  txtPhone->setTextColor(text);
  txtPhone->setPlaceholder("请输入手机号码");
  txtPhone->keyboardType = KeyboardType::NumberPad;
  txtPhone->setAutoresizingMask(autoresizing::FlexibleWidth);
  phoneViewBg->addSubview(txtPhone);
  root.addSubview(phoneViewBg);

  txtCode = std::make_shared<TextField>(Rect(15, 123, width - 135, 44));
  txtCode->setFont(Font::system(15));
  txtCode->setTextColor(text);
  txtCode->setBackgroundColor(Color::white());
  txtCode->setPlaceholder("请输入图形码");
  // Its text starts as far from its border as the number's text from the code box beside it.
  txtCode->leftView = std::make_shared<View>(Rect(0, 0, 10, 44));
  txtCode->setAutoresizingMask(autoresizing::FlexibleWidth);
  root.addSubview(txtCode);
  // The 90-point picture ends 15 from the right edge. The code field ends at width minus 120,
  // leaving a 15-point gap.
  imgCode = std::make_shared<ImageView>(Rect(width - 105, 127, 90, 36));
  imgCode->setBackgroundColor(Color::white());
  imgCode->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  root.addSubview(imgCode);

  btnNext = zvaccount::addSubmitButton(root, 187, "下一步");
}

void ZVPersonCenterBindPhoneViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("手机绑定");
  dataController = std::make_shared<ZVPersonCenterBindPhoneDataController>();
  // All four boxes get the same border.
  for (View* bordered : {viewBg1.get(), phoneViewBg.get(), static_cast<View*>(txtNumber.get()),
                         static_cast<View*>(txtCode.get())}) {
    zvaccount::addFormBorder(*bordered);
  }
  zvaccount::setDisabledBackground(*btnNext, 103);

  auto self = selfAs<ZVPersonCenterBindPhoneViewController>();
  using Self = ZVPersonCenterBindPhoneViewController;
  txtNumber->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));
  btnCountry->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.actionChooseCountry(); });
  btnNext->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.actionNext(); });
  // The tap recognizer is kept in tap_ for the screen's lifetime.
  tap_ = zvaccount::addKeyboardHideTap(self);
  std::weak_ptr<Self> weak = self;

  refreshCaptcha();
  // The reload tap holds a weak pointer, so it does nothing once the screen is gone.
  captchaTap_ = zvaccount::makeReloadable(*imgCode, [weak] {
    if (auto s = weak.lock()) s->refreshCaptcha();
  });
  // The list is loaded before viewDidLoad returns, so edits to the code field can already find
  // countries.
  dataController->loadCountryDataFromPlist();
}

void ZVPersonCenterBindPhoneViewController::keyboardHide(GestureRecognizer&) {
  txtNumber->resignFirstResponder();
  txtPhone->resignFirstResponder();
  txtCode->resignFirstResponder();
}

void ZVPersonCenterBindPhoneViewController::refreshCaptcha() { zvaccount::loadCaptcha(imgCode, *txtCode, "captcha"); }

void ZVPersonCenterBindPhoneViewController::showCaptcha(bool show) {
  txtCode->setHidden(!show);
  imgCode->setHidden(!show);
}

bool ZVPersonCenterBindPhoneViewController::textFieldShouldChange(TextField& field, TextRange range,
                                                                 const std::string& replacement) {
  // Only the code field is constrained; other fields accept any change.
  if (&field != txtNumber.get()) return true;
  // The check runs on the text as it would be after the edit. A refused edit changes nothing and
  // triggers no lookup.
  const std::string text = replaceCharacters(field.text(), range, replacement);
  if (!isAcceptableCode(text)) return false;
  updateCountryInfo(text);
  return true;
}

void ZVPersonCenterBindPhoneViewController::updateCountryInfo(const std::string& text) {
  // For "+" alone the label asks for a choice; the next button and the captcha keep their previous
  // state.
  if (text == "+") {
    lblCountry->setText("从列表选择");
    return;
  }
  const std::string prefix = text.substr(1);
  bool found = false;
  // The last entry with the code names the country.
  for (const auto& entry : dataController->arrayAllCountry) {
    // The lookup uses the prefix without "+": "+86" is matched against "86".
    if (platform::stringValue(platform::member(entry, "mobile_prefix")) == prefix) {
      lblCountry->setText(platform::stringValue(platform::member(entry, "country")));
      found = true;
    }
  }
  if (!found) lblCountry->setText("国家代码无效");
  btnNext->setEnabled(found);
  // The captcha shows only for exactly "+86", so "+852" hides it.
  showCaptcha(text == kMainland);
}

void ZVPersonCenterBindPhoneViewController::actionChooseCountry() {
  auto picker = std::make_shared<ZVSelectCountryViewController>();
  picker->arrayLetter = dataController->arrayLetterSort;
  picker->dicLetterCountry = dataController->dicLetterCountry;
  std::weak_ptr<ZVPersonCenterBindPhoneViewController> weak = selfAs<ZVPersonCenterBindPhoneViewController>();
  // The picker's callback holds a weak pointer and does nothing once this screen is gone.
  picker->selectCountry = [weak](const Json& entry) {
    if (auto s = weak.lock()) s->hasChooseTheCountry(entry);
  };
  // The picker opens only when this screen is inside a navigation controller.
  if (auto* nav = navigationController()) nav->pushViewController(picker, true);
}

void ZVPersonCenterBindPhoneViewController::hasChooseTheCountry(const Json& entry) {
  lblCountry->setText(platform::stringValue(platform::member(entry, "country")));
  std::string prefix = "+";
  prefix += platform::stringValue(platform::member(entry, "mobile_prefix"));
  // The code becomes "+" followed by the entry's "mobile_prefix".
  txtNumber->setText(prefix);
  showCaptcha(txtNumber->text() == kMainland);
  // A picked entry comes from the list, so next is enabled without a lookup.
  btnNext->setEnabled(true);
}

void ZVPersonCenterBindPhoneViewController::actionNext() {
  // Editing ends before the three texts are read.
  view()->endEditing(true);
  const std::string phone = txtPhone->text();
  const std::string number = txtNumber->text();
  const std::string captcha = txtCode->text();
  bool passed = false;
  // The check calls the block before returning, so passed is set by the time it is read.
  dataController->submitValidatePhone(phone, number, captcha, [&](bool ok, const std::string& message, const Json&) {
    passed = ok;
    if (!ok) zv::showTextHUD(*view(), message);
  });
  if (!passed) return;
  if (number != kMainland) {
    // Other regions confirm by text message on the next screen; the code stays here.
    pushControllerClassWithPhone(std::string(ZVVerifyPhoneViewController::kClassName), phone, 1, std::nullopt, true);
    return;
  }
  zv::showProgress(*view(), true);
  std::weak_ptr<ZVPersonCenterBindPhoneViewController> weak = selfAs<ZVPersonCenterBindPhoneViewController>();
  // The phone and the captcha are captured by value so the verify screen gets the values that were
  // sent.
  dataController->sendPhoneVoice(phone, captcha, [weak, phone, captcha](bool ok, const std::string& message,
                                                                       const ZVAPIData&) {
    auto s = weak.lock();
    if (!s) return;
    zv::showProgress(*s->view(), false);
    if (ok) {
      s->pushControllerClassWithPhone(std::string(ZVVerifyPhoneViewController::kClassName), phone, 0, captcha, true);
      return;
    }
    // On failure the server's message is shown and a new captcha picture is loaded.
    zv::showTextHUD(*s->view(), message);
    s->refreshCaptcha();
  });
}

void ZVPersonCenterBindPhoneViewController::pushControllerClassWithPhone(const std::string& className,
                                                                        const std::string& phone, int type,
                                                                        const std::optional<std::string>& code,
                                                                        bool animated) {
  // The screen is made by registered name. An unknown name, or a screen of another class, gives
  // null, which is logged and nothing opens.
  auto verify = std::dynamic_pointer_cast<ZVVerifyPhoneViewController>(ZVScreenRegistry::shared().make(className));
  if (!verify) {
    platform::logf("[pushControllerClass] no verify screen \"%s\"", className.c_str());
    return;
  }
  verify->phone = phone;
  verify->type = type;
  // Without a code, the verify screen's own code is left unchanged.
  if (code) verify->code = code;
  if (auto* nav = navigationController()) nav->pushViewController(verify, animated);
}

/*
 * Builds the room application form in code: a category row that pushes the picker, a phone field,
 * an agreement toggle with a link to the agreement page, and the submit button. The picker's
 * callback stores the chosen ids and names in tag_id, tag_name, third_id and third_name, which
 * onBtnOK sends with the phone number. Submitting checks the category, then the phone. On success
 * it shows the server's reason and rearranges the navigation stack in backToSet. A background tap
 * closes the keyboard, filtered through gestureShouldReceiveTouch.
 */
#include "setup/zv_apply_room_phone_view_controller.h"

#include "foundation/api/api_config.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/received_label.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/web_page_screen.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_toast.h"
#include "platform/base/log.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "setup/setup_form.h"
#include "setup/setup_request.h"
#include "setup/zv_set_live_category_view_controller.h"

using namespace platform::ui;

namespace {

Color hex(const char* c) { return zv::colorWithHexString(c); }

// These are registry names: backToSet looks for the person centre on the stack and makes the
// set-up screen by name, and the agreement link makes the web page screen by name. Each lookup
// finds a screen only if one is registered under that name.
constexpr const char* kPersonCentre = "ZVPersonCenterViewController";
constexpr const char* kSetScreen = "zvSetViewController";
constexpr const char* kWebScreen = "ZVPersonCenterWebViewController";

}  // namespace

void ZVApplyRoomPhoneViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const double width = root.bounds().width();

  auto type = zvsetup::addFormRow(root, 15, 48, "直播分类");
  btnType = type.button;
  labelType = type.value;

  // The phone row is a plain view rather than a form-row button, so taps go to the text field.
  auto phoneRow = std::make_shared<View>(Rect(0, 64, width, 48));
  phoneRow->setBackgroundColor(Color::white());
  phoneRow->setAutoresizingMask(autoresizing::FlexibleWidth);
  auto caption = std::make_shared<Label>(Rect(15, 0, 90, 48));
  caption->setText("手机号");
  caption->setFont(Font::system(15));
  caption->setTextColor(hex("333333"));
  phoneRow->addSubview(caption);
  // The field runs from x 105 to 15 points short of the right edge.
  tfPhone = std::make_shared<TextField>(Rect(105, 0, width - 120, 48));
  tfPhone->setFont(Font::system(15));
  tfPhone->setTextColor(hex("333333"));
  tfPhone->keyboardType = KeyboardType::PhonePad;
  tfPhone->setAutoresizingMask(autoresizing::FlexibleWidth);
  phoneRow->addSubview(tfPhone);
  root.addSubview(phoneRow);

  // Normal and selected show different images; onBtnProtocal flips the state and the submit button
  // follows it.
  btnProtocal = std::make_shared<Button>(Rect(15, 124, 150, 30));
  btnProtocal->setImage(Image::named("选择"), control_state::Normal);
  btnProtocal->setImage(Image::named("未选择"), control_state::Selected);
  btnProtocal->setTitle(" 我已阅读并同意");
  btnProtocal->setTitleColor(hex("666666"));
  btnProtocal->setTitleFont(Font::system(13));
  root.addSubview(btnProtocal);
  btnShowProtocal = std::make_shared<Button>(Rect(165, 124, 130, 30));
  btnShowProtocal->setTitle("《岚舟直播协议》");
  btnShowProtocal->setTitleColor(hex("ec6941"));
  btnShowProtocal->setTitleFont(Font::system(13));
  root.addSubview(btnShowProtocal);

  btnOK = std::make_shared<Button>(Rect(15, 174, width - 30, 44));
  btnOK->setTitle("提交申请");
  btnOK->setTitleColor(Color::white());
  btnOK->setAutoresizingMask(autoresizing::FlexibleWidth);
  root.addSubview(btnOK);
}

void ZVApplyRoomPhoneViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("申请直播间");
  view()->setBackgroundColor(hex("eeeeee"));
  // The field draws its placeholder in its own colour and font.
  tfPhone->setPlaceholder("请输入您当前绑定的手机号");
  zvsetup::styleSubmitButton(*btnOK, 6);

  auto self = selfAs<ZVApplyRoomPhoneViewController>();
  tfPhone->setDelegate(std::static_pointer_cast<TextFieldDelegate>(self));
  using Self = ZVApplyRoomPhoneViewController;
  btnType->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.onBtnSelectType(); });
  btnProtocal->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.onBtnProtocal(); });
  btnShowProtocal->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.onBtnShowProtocal(); });
  btnOK->addTarget<Self>(self, TouchUpInside, [](Self& s, Control&) { s.onBtnOK(); });
  // The recognizer is kept in tap_; its action holds the screen only weakly.
  tap_ = zvsetup::addBackgroundTap(self);
}

void ZVApplyRoomPhoneViewController::onBtnSelectType() {
  std::weak_ptr<ZVApplyRoomPhoneViewController> weak = selfAs<ZVApplyRoomPhoneViewController>();
  // The picker starts on the last choice, which is empty strings before any choice is made; the
  // flag is false here and true on the room info screen.
  auto picker = std::make_shared<ZVSetLiveCategoryViewController>(
      false, tag_id, tag_name, third_id, third_name,
      [weak](const std::string& secondId, const zv::received::Text& secondName, const std::string& thirdId,
             const zv::received::Text& thirdName) {
        // If the screen is gone by then, the choice is ignored.
        auto s = weak.lock();
        if (!s) return;
        s->tag_id = secondId;
        // The names are kept as plain strings and handed back to the picker that way when it opens
        // again.
        s->tag_name = secondName.str();
        s->third_id = thirdId;
        s->third_name = thirdName.str();
        zv::setReceivedText(*s->labelType, zv::received::joined(secondName, "-", thirdName));
      });
  if (auto* nav = navigationController()) nav->pushViewController(picker, true);
}

void ZVApplyRoomPhoneViewController::onBtnProtocal() {
  // Selected means declined, so the submit button is disabled exactly while the toggle is
  // selected.
  btnProtocal->setSelected(!btnProtocal->isSelected());
  btnOK->setEnabled(!btnProtocal->isSelected());
}

void ZVApplyRoomPhoneViewController::onBtnShowProtocal() {
  auto page = ZVScreenRegistry::shared().make(kWebScreen);
  // The registry returns a generic screen. Only a ZVWebPageScreen can take the URL and title, so
  // any other kind, or no screen, is logged and nothing opens.
  auto* web = dynamic_cast<ZVWebPageScreen*>(page.get());
  if (!web) {
    platform::logf("[onBtnShowProtocal] no web page screen \"%s\"", kWebScreen);
    return;
  }
  // The address is the configured base URL followed directly by kAgreementPath; no separator is
  // added here.
  web->setUrlstr(ZVAPIConfig::baseURL() + kAgreementPath);
  web->setTitleStr("岚舟直播协议");
  if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void ZVApplyRoomPhoneViewController::onTap(GestureRecognizer&) { tfPhone->resignFirstResponder(); }

bool ZVApplyRoomPhoneViewController::gestureShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
  // Returning false for touches on controls and editors keeps those taps from closing the keyboard
  // while the user works with them.
  return zvsetup::touchOutsideControls(touch);
}

void ZVApplyRoomPhoneViewController::onBtnOK() {
  // Editing ends first, so the keyboard closes even when a check below fails.
  view()->endEditing(true);
  // The category is checked before the phone, so a form with neither shows only the category
  // message. Only emptiness is checked; third_id may be empty and is sent as it is.
  if (tag_id.empty()) {
    zv::showTextHUD(*view(), "请选择一个分类");
    return;
  }
  if (tfPhone->text().empty()) {
    zv::showTextHUD(*view(), "请输入您绑定的手机号");
    return;
  }
  // The agreement is not checked here because declining it disables this button.
  ZVAPIService::applySubmit(tfPhone->text(), tag_id, third_id,
                            zvsetup::answerTo<ZVApplyRoomPhoneViewController>(
                                selfAs<ZVApplyRoomPhoneViewController>(),
                                [](ZVApplyRoomPhoneViewController& s, const ZVAPIData& data) {
                                  // The server's text passes through platformReason into a toast,
                                  // which is shown before backToSet takes the screen away.
                                  ZVToast::showWithText(platformReason(data.string()));
                                  s.backToSet();
                                }));
}

void ZVApplyRoomPhoneViewController::backToSet() {
  auto* nav = navigationController();
  if (!nav) return;
  // A fresh set-up screen is made each time; if none is registered, the form just goes back.
  auto setScreen = ZVScreenRegistry::shared().make(kSetScreen);
  if (!setScreen) {
    platform::logf("[backToSet] no registered screen \"%s\"", kSetScreen);
    nav->popViewController(true);
    return;
  }
  auto stack = nav->viewControllers();
  // The set-up screen takes the person centre's place; on any other stack it goes right above
  // the root, so no screen that is still needed gets replaced.
  if (stack.size() > 1 && stack[1]->isKindOf(kPersonCentre)) {
    // For example, [root, person centre, this] becomes [root, set-up, this], and the pop below
    // leaves [root, set-up].
    stack[1] = setScreen;
  } else {
    // For example, [root, A, this] becomes [root, set-up, A, this] and leaves [root, set-up, A]
    // after the pop; an empty stack gets the set-up screen at index 0.
    stack.insert(stack.begin() + (stack.empty() ? 0 : 1), setScreen);
  }
  // The stack is swapped without animation, so only the pop of this screen is seen.
  nav->setViewControllers(stack, false);
  nav->popViewController(true);
}

// Phone binding against the simulator: the calling-code field as a table, the mainland flow
// with the captcha cookie and the voice code, the count-down in virtual time, failures that
// reload the captcha, and the other-region flow with every end of the text-message composer.

#include "account/account_binding_screens.h"
#include "account/person_center_view_controller.h"
#include "account/zv_person_center_bind_phone_view_controller.h"
#include "account/zv_select_country_view_controller.h"
#include "account/zv_verify_phone_view_controller.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/zv_color.h"
#include "platform/net/cookie_jar.h"
#include "platform/net/http_client.h"
#include "platform/services/journal.h"
#include "platform/ui/image.h"
#include "platform/ui/remote_image_loader.h"
#include "tests/support/ui/sim_screen_test.h"

namespace {

using platform::Json;
using platform::services::MessageComposeResult;
using platform::services::MessageComposeViewController;
using platform::ui::IndexPath;
using platform::ui::View;

// The text of the overlay with that tag ("" when none).
std::string hudWithTag(View& view, int64_t tag) {
  auto* hud = dynamic_cast<zv::ProgressHud*>(view.viewWithTag(tag));
  if (!hud) return "";
  // The label text wins; the details text is used only when the label is empty.
  return hud->labelText().empty() ? hud->detailsText() : hud->labelText();
}

// The fixture starts each test on the person centre, so finished bindings can be seen popping back
// to it.
class PhoneBindingTest : public testsupport::SimScreenTest {
 protected:
  PhoneBindingTest() : SimScreenTest(false) {}
  void registerScreens() override { registerAccountBindingScreens(); }

  void SetUp() override {
    // The shared jar is emptied before and after each test, so the captcha session cookie of one
    // test never reaches the next; the journal is cleared so journal checks see only this test's
    // entries.
    platform::net::CookieJar::shared()->clear();
    SimScreenTest::SetUp();
    platform::services::clearJournal();
    // The phone binding starts from the person centre.
    centre_ = std::make_shared<ZVPersonCenterViewController>();
    nav_->pushViewController(centre_, false);
    h.settle();
  }
  void TearDown() override {
    // The fixture's hold on the person centre is dropped before the base tear-down.
    centre_.reset();
    SimScreenTest::TearDown();
    platform::net::CookieJar::shared()->clear();
  }

  std::shared_ptr<ZVPersonCenterBindPhoneViewController> openBindScreen() {
    auto vc = push<ZVPersonCenterBindPhoneViewController>("ZVPersonCenterBindPhoneViewController");
    // The screen loads its captcha picture on opening; waiting for it means every test starts with
    // a picture in place.
    EXPECT_TRUE(waitFor([&] { return vc->imgCode->image() != nullptr; }));
    return vc;
  }
  std::shared_ptr<ZVVerifyPhoneViewController> topVerifyScreen() {
    // Null whenever the last controller is not a verify screen, which is what the waits poll on.
    return std::dynamic_pointer_cast<ZVVerifyPhoneViewController>(nav_->viewControllers().back());
  }
  // Types into the code field from "+" on, as the keyboard would.
  void retypeCode(platform::ui::TextField& field, const std::string& afterPlus) {
    while (field.text().size() > 1) field.deleteBackward();
    // The loop deletes down to the "+" alone, which deleteBackward leaves in place, and the text
    // is then typed so it passes through the field's input rules as keystrokes would.
    h.type(field, afterPlus);
  }
  // Taps once the message overlay of an earlier tap is gone.
  bool tapLater(const std::string& title) {
    // Two seconds of virtual time is taken as enough for the HUD of the earlier tap to go, so the
    // next message read is the new one.
    h.step(2);
    return h.tapButton(title);
  }
  std::string session() const { return platform::net::CookieJar::shared()->value("127.0.0.1", "ZVSIMSESSID"); }

  // Mainland up to the verify screen, with a good captcha answer.
  std::shared_ptr<ZVVerifyPhoneViewController> reachMainlandVerify() {
    // Types the mainland number and the simulator's answer for the bind screen's captcha, taps
    // next, and after the verify screen appears steps one more second, which the count-down test
    // counts on when it reads 59.
    auto vc = openBindScreen();
    h.type(*vc->txtPhone, "13800138000");
    h.type(*vc->txtCode, sim_->captchaAnswer("captcha"));
    EXPECT_TRUE(h.tapButton("下一步"));
    EXPECT_TRUE(waitFor([&] { return topVerifyScreen() != nullptr; }));
    h.step(1);
    auto verify = topVerifyScreen();
    return verify;
  }

  // Kept so the tests can compare the top controller with the person centre after a binding pops.
  std::shared_ptr<ZVPersonCenterViewController> centre_;
};

TEST_F(PhoneBindingTest, CodeFieldNamesTheCountry) {
  auto vc = openBindScreen();
  EXPECT_EQ(nav_->topViewController()->title(), "手机绑定");
  EXPECT_EQ(vc->txtNumber->text(), "+86");
  EXPECT_EQ(vc->txtNumber->borderColor(), zv::colorWithHexString("dedfe0"));
  EXPECT_EQ(vc->viewBg1->borderWidth(), 1);
  // The captcha's text starts as far from its border as the phone number's from the code box.
  const double numberIndent = vc->txtPhone->frame().x() + vc->txtPhone->textOrigin() - vc->txtNumber->frame().maxX();
  EXPECT_NEAR(vc->txtCode->textOrigin(), numberIndent, 0.5);
  // The country row opens the picker, so it shows the row arrow as every such row does, and no
  // text stands in for it.
  int arrows = 0;
  // Counts the visible RowArrowView subviews and checks that no label draws ">" in place of the
  // arrow.
  for (const auto& v : vc->viewBg1->subviews()) {
    arrows += v->isKindOf("RowArrowView") && !v->isHidden();
    if (auto* label = dynamic_cast<platform::ui::Label*>(v.get())) {
      EXPECT_NE(label->text(), ">");
    }
  }
  EXPECT_EQ(arrows, 1);
  h.snapshot("account_bind_phone_mainland");

  // The cases run in order on the same field, each retyping what follows "+", so state carries
  // over: "+" alone keeps the next-button state of the case before, enabled after "+1" and
  // disabled after "+999". The captcha shows only for "+86"; "8a6" drops the letter to give "+86",
  // and "12345" keeps only its first four digits.
  struct Case {
    const char* typed;  // after "+"
    const char* field;
    const char* country;
    bool nextEnabled;
    bool captchaShown;
  } cases[] = {
      {"852", "+852", "中国香港", true, false},
      // Two entries share "1": the later one in the list.
      {"1", "+1", "加拿大", true, false},
      // "+" alone names nothing and leaves the rest as it was.
      {"", "+", "从列表选择", true, false},
      {"999", "+999", "国家代码无效", false, false},
      {"", "+", "从列表选择", false, false},
      {"86", "+86", "中国", true, true},
      // At most four characters after "+", digits only.
      {"12345", "+1234", "国家代码无效", false, false},
      {"8a6", "+86", "中国", true, true},
  };
  for (const auto& c : cases) {
    retypeCode(*vc->txtNumber, c.typed);
    EXPECT_EQ(vc->txtNumber->text(), c.field) << c.typed;
    EXPECT_EQ(vc->lblCountry->text(), c.country) << c.typed;
    EXPECT_EQ(vc->btnNext->isEnabled(), c.nextEnabled) << c.typed;
    EXPECT_EQ(!vc->txtCode->isHidden() && !vc->imgCode->isHidden(), c.captchaShown) << c.typed;
  }
  // The "+" stays.
  EXPECT_FALSE(vc->txtNumber->deleteBackward() && vc->txtNumber->deleteBackward() && vc->txtNumber->deleteBackward());
  // From "+86" the first two deletes succeed and the third, on "+", returns false, so the && chain
  // is false and the field ends as "+".
  EXPECT_EQ(vc->txtNumber->text(), "+");
}

// Order of the checks: a phone number without a captcha answer asks for the captcha; with only "+"
// as code, or with no phone number, the form is incomplete; none of it sends sendphonevoid or
// leaves the screen.
TEST_F(PhoneBindingTest, NextChecksTheFormBeforeAnyRequest) {
  auto vc = openBindScreen();
  h.type(*vc->txtPhone, "13800138000");
  ASSERT_TRUE(h.tapButton("下一步"));
  EXPECT_EQ(hudText(*vc->view()), "请填写验证码");
  // From "+1" back to "+": the button stays enabled.
  retypeCode(*vc->txtNumber, "1");
  // Deleting from "+1" leaves "+", and as in the table the next button keeps its enabled state, so
  // the tap reaches the form check.
  ASSERT_TRUE(vc->txtNumber->deleteBackward());
  ASSERT_TRUE(tapLater("下一步"));
  EXPECT_EQ(hudText(*vc->view()), "信息填写不完成");
  vc->txtPhone->setText("");
  retypeCode(*vc->txtNumber, "86");
  h.type(*vc->txtCode, "ABCD");
  ASSERT_TRUE(tapLater("下一步"));
  EXPECT_EQ(hudText(*vc->view()), "信息填写不完成");
  EXPECT_EQ(count("sendphonevoid"), 0u);
  EXPECT_EQ(nav_->topViewController(), vc.get());
}

TEST_F(PhoneBindingTest, MainlandNumberBindsWithTheVoiceCode) {
  auto verify = reachMainlandVerify();
  ASSERT_NE(verify, nullptr);
  // The captcha picture set a session cookie; the voice-call request carried it.
  ASSERT_FALSE(session().empty());
  // The voice call carries the number, the captcha answer and the session cookie the picture
  // request set.
  const auto call = sim_->requestsFor("sendphonevoid").back();
  EXPECT_EQ(call.param("bindphonenum"), "13800138000");
  EXPECT_EQ(call.param("phonenum_captcha"), sim_->captchaAnswer("captcha"));
  EXPECT_NE(call.cookie.find("ZVSIMSESSID=" + session()), std::string::npos);
  // The captcha request itself carries the token: nothing of it was kept in the picture cache.
  const auto captcha = sim_->requestsFor("captcha").back();
  EXPECT_EQ(captcha.param("token"), sim_->tokenOf("anchor"));
  EXPECT_EQ(captcha.param("aid"), "qzcvdcd4");
  // The picture loader's memory cache is looked up under the captcha's exact address, path and
  // query; nullptr shows the picture was not stored there.
  EXPECT_EQ(platform::ui::RemoteImageLoader::shared().memoryImage(sim_->baseURL() + captcha.path + "?" + captcha.rawQuery),
            nullptr);

  EXPECT_EQ(nav_->topViewController()->title(), "手机验证");
  EXPECT_FALSE(verify->viewChinaMainland->isHidden());
  EXPECT_TRUE(verify->viewOther->isHidden());
  EXPECT_TRUE(verify->viewImgCode->isHidden());
  // With the captcha row hidden, the voice row sits at y 10 and the verify button at y 100; the
  // captcha answer from the bind screen is carried into txtImgCode1.
  EXPECT_EQ(verify->viewSound->frame().y(), 10);
  EXPECT_EQ(verify->btnVerify1->frame().y(), 100);
  EXPECT_EQ(verify->lblPhone->text(), "13800138000");
  EXPECT_EQ(verify->txtImgCode1->text(), sim_->captchaAnswer("captcha"));
  h.snapshot("account_verify_phone_mainland");

  // The simulator's voice code binds: bindphone answers error 0, the user model gets phone_status
  // 1 and the number, and a second later the stack is back on the person centre with the success
  // HUD on the navigation view.
  h.type(*verify->txtCode1, sim_->voiceCode());
  ASSERT_TRUE(h.tapButton("验证"));
  ASSERT_TRUE(waitIdle(*verify->view()));
  ASSERT_EQ(count("bindphone"), 1u);
  EXPECT_EQ(sim_->requestsFor("bindphone").back().answer["error"], 0);
  auto user = ZVSessionStore::sharedInstance().userModel();
  ASSERT_TRUE(user->phone_status.has_value());
  EXPECT_EQ(user->phone_status->intValue(), 1);
  EXPECT_EQ(zvForSending(user->mobile_phone), "13800138000");
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), centre_.get());
  EXPECT_EQ(hudText(*nav_->view()), "绑定成功");
}

TEST_F(PhoneBindingTest, VoiceButtonCountsDownFromSixtyInVirtualTime) {
  auto verify = reachMainlandVerify();
  ASSERT_NE(verify, nullptr);
  auto& button = *verify->btnCode;
  auto disabledTitle = [&] { return button.titleForState(platform::ui::control_state::Disabled).value_or(""); };
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.titleForState(platform::ui::control_state::Normal), "语音验证");
  // One second went by reaching the screen.
  EXPECT_EQ(disabledTitle(), "拨号中...(59)");
  // 59 minus 58 leaves 1; the last second re-enables the button, ends the count-down and restores
  // the normal title.
  h.step(58);
  EXPECT_EQ(disabledTitle(), "拨号中...(1)");
  EXPECT_FALSE(button.isEnabled());
  h.step(1);
  EXPECT_TRUE(button.isEnabled());
  EXPECT_FALSE(verify->isCountingDown());
  EXPECT_EQ(button.currentTitle(), "语音验证");

  // The first tap only brings up the captcha.
  const size_t captchas = count("captcha");
  // Once the count-down is over, the first tap places no call: it reveals the captcha row, moves
  // the voice row's top constraint to 60 and fetches a new picture, so sendphonevoid stays at the
  // one call made on reaching the screen.
  ASSERT_TRUE(h.tapButton("语音验证"));
  EXPECT_EQ(hudText(*verify->view()), "请输入图形码");
  EXPECT_FALSE(verify->viewImgCode->isHidden());
  EXPECT_EQ(verify->constraintSoundToTop->constant(), 60);
  EXPECT_EQ(verify->txtImgCode1->text(), "");
  ASSERT_TRUE(waitForRequests("captcha", captchas + 1));
  // The voice-code row, the phone line and the button moved down under the captcha row.
  h.settle();
  // Everything under the captcha row moves down 50 points: the voice row from 10 to 60 and the
  // verify button from 100 to 150.
  EXPECT_EQ(verify->viewSound->frame().y(), 60);
  EXPECT_EQ(verify->lblPhone->frame().y(), 114);
  EXPECT_EQ(verify->btnVerify1->frame().y(), 150);
  EXPECT_EQ(verify->btnVerify1->frame().x(), 15);
  ASSERT_TRUE(waitFor([&] { return verify->imgCode1->image() != nullptr; }));
  h.snapshot("account_verify_phone_captcha");
  // Tapping with the answer still empty repeats the prompt and still sends nothing.
  ASSERT_TRUE(tapLater("语音验证"));
  EXPECT_EQ(hudText(*verify->view()), "请输入图形码");
  EXPECT_EQ(count("sendphonevoid"), 1u);

  h.type(*verify->txtImgCode1, sim_->captchaAnswer("captcha"));
  // With the answer typed the second call goes out and the count restarts at 60: still disabled
  // after 59 seconds, enabled after 60.
  ASSERT_TRUE(tapLater("语音验证"));
  ASSERT_TRUE(waitFor([&] { return !verify->btnCode->isEnabled(); }));
  EXPECT_EQ(count("sendphonevoid"), 2u);
  EXPECT_EQ(disabledTitle(), "拨号中...(60)");
  h.step(59);
  EXPECT_FALSE(button.isEnabled());
  h.step(1);
  EXPECT_TRUE(button.isEnabled());
}

TEST_F(PhoneBindingTest, RefusedRequestsReloadTheCaptcha) {
  // A wrong captcha answer on the bind screen: the error HUD, the answer field emptied, a new
  // picture fetched, and no move to the verify screen.
  auto vc = openBindScreen();
  h.type(*vc->txtPhone, "13800138000");
  h.type(*vc->txtCode, "XXXX");
  const size_t captchas = count("captcha");
  ASSERT_TRUE(h.tapButton("下一步"));
  ASSERT_TRUE(waitIdle(*vc->view()));
  EXPECT_EQ(hudText(*vc->view()), "图形验证码错误");
  EXPECT_EQ(vc->txtCode->text(), "");
  EXPECT_TRUE(waitForRequests("captcha", captchas + 1));
  EXPECT_EQ(nav_->topViewController(), vc.get());

  // A wrong voice code: the captcha row comes up with a new picture and the code field empties.
  ASSERT_TRUE(waitFor([&] { return vc->imgCode->image() != nullptr; }));
  // Pushes a fresh bind screen over the refused one and goes through to its verify screen.
  auto verify = reachMainlandVerify();
  ASSERT_NE(verify, nullptr);
  // Picks a six-digit code that differs from the simulator's, whatever that code is.
  h.type(*verify->txtCode1, "000000" == sim_->voiceCode() ? "111111" : "000000");
  const size_t before = count("captcha");
  ASSERT_TRUE(h.tapButton("验证"));
  ASSERT_TRUE(waitIdle(*verify->view()));
  EXPECT_EQ(hudText(*verify->view()), "语音验证码错误");
  EXPECT_FALSE(verify->viewImgCode->isHidden());
  EXPECT_EQ(verify->constraintSoundToTop->constant(), 60);
  EXPECT_EQ(verify->txtCode1->text(), "");
  EXPECT_EQ(verify->txtImgCode1->text(), "");
  EXPECT_TRUE(waitForRequests("captcha", before + 1));
  // With the captcha row up, an empty answer is asked for first.
  h.type(*verify->txtCode1, sim_->voiceCode());
  ASSERT_TRUE(tapLater("验证"));
  EXPECT_EQ(hudText(*verify->view()), "请输入验证码");
  EXPECT_EQ(count("bindphone"), 1u);
  EXPECT_EQ(zvForSending(ZVSessionStore::sharedInstance().userModel()->mobile_phone), "");
}

TEST_F(PhoneBindingTest, OtherRegionBindsTheEditedNumberWithTheOtherCaptcha) {
  auto vc = openBindScreen();
  // The country from the list.
  ASSERT_TRUE(h.tap(vc->btnCountry.get()));
  h.step(1);
  auto picker = std::dynamic_pointer_cast<ZVSelectCountryViewController>(nav_->viewControllers().back());
  ASSERT_NE(picker, nullptr);
  // Section 9, row 1 is "中国香港" in the bundled list; choosing it fills "+852" and hides the captcha
  // field.
  picker->tableView->tapRow(IndexPath{9, 1});
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), vc.get());
  EXPECT_EQ(vc->lblCountry->text(), "中国香港");
  EXPECT_EQ(vc->txtNumber->text(), "+852");
  EXPECT_TRUE(vc->txtCode->isHidden());
  EXPECT_TRUE(vc->btnNext->isEnabled());

  h.type(*vc->txtPhone, "61234567");
  h.snapshot("account_bind_phone_other");
  ASSERT_TRUE(h.tapButton("下一步"));
  h.step(1);
  auto verify = topVerifyScreen();
  ASSERT_NE(verify, nullptr);
  // type 1 is the other-region verify screen: no voice call is placed, the number arrives editable
  // in txtPhone, and its picture in imgCode2 comes from "outcaptcha".
  EXPECT_EQ(verify->type, 1);
  EXPECT_EQ(count("sendphonevoid"), 0u);
  EXPECT_TRUE(verify->viewChinaMainland->isHidden());
  EXPECT_EQ(verify->txtPhone->text(), "61234567");
  ASSERT_TRUE(waitFor([&] { return verify->imgCode2->image() != nullptr; }));
  h.snapshot("account_verify_phone_other");

  // The checks run captcha answer first, then the phone number.
  ASSERT_TRUE(h.tapButton("验证"));
  EXPECT_EQ(hudText(*verify->view()), "请输入验证码");
  verify->txtPhone->setText("");
  ASSERT_TRUE(tapLater("验证"));
  EXPECT_EQ(hudText(*verify->view()), "请输入手机号");

  // A wrong answer: refused, a new picture.
  h.type(*verify->txtPhone, "61234568");
  // The number is edited on the verify screen before binding, and the edited one is what
  // bindoutphone sends and the user model keeps.
  h.type(*verify->txtImgCode2, "XXXX");
  const size_t pictures = count("outcaptcha");
  ASSERT_TRUE(tapLater("验证"));
  ASSERT_TRUE(waitIdle(*verify->view()));
  EXPECT_EQ(hudText(*verify->view()), "图形验证码错误");
  EXPECT_TRUE(waitForRequests("outcaptcha", pictures + 1));
  EXPECT_EQ(verify->txtImgCode2->text(), "");

  h.type(*verify->txtImgCode2, sim_->captchaAnswer("outcaptcha"));
  ASSERT_TRUE(tapLater("验证"));
  ASSERT_TRUE(waitIdle(*verify->view()));
  const auto bind = sim_->requestsFor("bindoutphone").back();
  EXPECT_EQ(bind.param("bindoutphonenum"), "61234568");
  EXPECT_EQ(bind.answer["error"], 0);
  EXPECT_EQ(zvForSending(ZVSessionStore::sharedInstance().userModel()->mobile_phone), "61234568");
  EXPECT_EQ(ZVSessionStore::sharedInstance().userModel()->phone_status->intValue(), 1);
  h.step(1);
  EXPECT_EQ(nav_->topViewController(), centre_.get());
}

TEST_F(PhoneBindingTest, TextMessageComposerEndsShowTheirMessages) {
  auto verify = push<ZVVerifyPhoneViewController>("ZVVerifyPhoneViewController", [](ZVVerifyPhoneViewController& v) {
    v.phone = "61234567";
    v.type = 1;
  });
  // Without the ability to send, no composer appears and the failure HUD shows its message; of the
  // results only Sent gives the success tag; the unknown value 7 gets the fallback message; with
  // no result the user taps "发送" and the "failed" setting decides the outcome.
  struct Case {
    bool canSend;
    std::optional<MessageComposeResult> result;  // none: the user taps "发送" with the setting "failed"
    int64_t tag;
    const char* message;
  } cases[] = {
      {false, MessageComposeResult::Sent, zv::kFailureHudTag, "Your cellphone unable sending msg"},
      {true, MessageComposeResult::Sent, zv::kSuccessHudTag, "消息发送成功"},
      {true, MessageComposeResult::Cancelled, zv::kFailureHudTag, "消息发送取消"},
      {true, MessageComposeResult::Failed, zv::kFailureHudTag, "消息发送失败"},
      // A result the screen does not know.
      {true, static_cast<MessageComposeResult>(7), zv::kFailureHudTag, "消息未发送"},
      {true, std::nullopt, zv::kFailureHudTag, "消息发送失败"},
  };
  for (const auto& c : cases) {
    // Each round sets whether the device can send and what a tap on the composer's send button
    // yields.
    platform::Settings::patchForTests(Json{{"services", {{"message_composer", {{"can_send", c.canSend},
                                                                               {"send_result", "failed"}}}}}});
    h.step(5);  // earlier messages gone
    ASSERT_TRUE(h.tapButton("发送短信")) << c.message;
    h.step(1);
    auto composer = std::dynamic_pointer_cast<MessageComposeViewController>(nav_->presentedViewController());
    if (c.canSend) {
      ASSERT_NE(composer, nullptr) << c.message;
      // The composer always opens with the same recipient and body.
      EXPECT_EQ(composer->recipients, std::vector<std::string>{"10690000520"});
      EXPECT_EQ(composer->body, "zolvitv");
      if (c.result == MessageComposeResult::Sent) h.snapshot("account_verify_phone_composer");
      if (c.result) {
        composer->finish(*c.result);
      } else {
        ASSERT_TRUE(h.tapButton("发送"));
      }
      h.step(1);
      EXPECT_EQ(nav_->presentedViewController(), nullptr) << c.message;
    } else {
      EXPECT_EQ(composer, nullptr);
    }
    // Reads the HUD only under the expected tag, so a right message under the wrong tag gives ""
    // and fails.
    EXPECT_EQ(hudWithTag(*verify->view(), c.tag), c.message);
  }
  // The journal records the first composed message with its recipient and body.
  const auto journal = platform::services::journalOf("message_composer");
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front().detail, "to 10690000520: zolvitv");
}

TEST_F(PhoneBindingTest, CountDownEndsWithItsScreen) {
  // The weak pointer and the timer handle are kept outside the block, so only they remain once the
  // screen is popped.
  std::weak_ptr<ZVVerifyPhoneViewController> weak;
  platform::dispatch::Timer timer;
  {
    auto verify = push<ZVVerifyPhoneViewController>("ZVVerifyPhoneViewController", [](ZVVerifyPhoneViewController& v) {
      // With a captcha answer given, the count-down runs from the start and the answer is
      // prefilled.
      v.phone = "13800138000";
      v.code = "ABCD";
    });
    EXPECT_TRUE(verify->isCountingDown());
    EXPECT_EQ(verify->txtImgCode1->text(), "ABCD");
    weak = verify;
    timer = verify->countDownTimer();
    nav_->popViewController(false);
  }
  // Two seconds after the pop the screen is gone and its timer no longer valid; the long step then
  // would let any leftover ticks run.
  h.step(2);
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(timer.isValid()) << "the count-down went on ticking without its screen";
  h.step(60);
}

TEST_F(PhoneBindingTest, PersonCentreOpensTheBinding) {
  // Row 3 of section 1 in the person centre opens the phone binding.
  centre_->clickCellWithIndexpathRow(IndexPath{1, 3});
  h.step(1);
  EXPECT_TRUE(nav_->topViewController()->isKindOf("ZVPersonCenterBindPhoneViewController"));
}

}  // namespace

namespace {

// What the simulator serves without a signature: captcha pictures only for a signed-in user of
// this application, and the live-room agreement page.
TEST_F(PhoneBindingTest, SimulatorServesCaptchasToSignedInUsersAndTheAgreementPage) {
  // Sends a plain GET with a fresh cookie jar, so no session cookie from the fixture goes along,
  // and waits for the answer; if none comes, an empty response is returned.
  auto get = [&](const std::string& path) {
    platform::net::HttpRequest request;
    request.url = sim_->baseURL() + path;
    request.cookieJar = std::make_shared<platform::net::CookieJar>();
    std::optional<platform::net::HttpResponse> got;
    platform::net::HttpClient::shared().send(request, [&](const platform::net::HttpResponse& r) { got = r; });
    EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
    return got.value_or(platform::net::HttpResponse{});
  };
  const std::string token = sim_->tokenOf("anchor");
  // Only the expected aid, the signed-in user's token and a time parameter together give 200, with
  // a PNG body; each case is tried on both captcha kinds.
  struct Case {
    std::string query;
    int status;
  } cases[] = {
      {"aid=qzcvdcd4&client_sys=ios&time=1767268800&token=" + token, 200},
      {"aid=qzcvdcd4&client_sys=ios&time=1767268800&token=not-a-token", 403},
      {"aid=other&client_sys=ios&time=1767268800&token=" + token, 403},
      {"aid=qzcvdcd4&client_sys=ios&token=" + token, 403},
  };
  for (const auto& c : cases) {
    for (const char* kind : {"captcha", "outcaptcha"}) {
      const auto answer = get(std::string("api/v1/") + kind + "?" + c.query);
      EXPECT_EQ(answer.status, c.status) << kind << " " << c.query;
      if (c.status == 200) {
        EXPECT_EQ(answer.contentType, "image/png");
      }
    }
  }
  // The agreement page is served as HTML without a signature and logged as accepted.
  const auto page = get("api/applivecompanion/applyAgree");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html");
  EXPECT_NE(page.body.find("岚舟直播协议"), std::string::npos);
  EXPECT_TRUE(sim_->requestsFor("applivecompanion/applyAgree").back().accepted);
}

TEST_F(PhoneBindingTest, PickerListsItsLettersDownTheSide) {
  auto vc = openBindScreen();
  ASSERT_TRUE(h.tap(vc->btnCountry.get()));
  h.step(1);
  auto picker = std::dynamic_pointer_cast<ZVSelectCountryViewController>(nav_->viewControllers().back());
  ASSERT_NE(picker, nullptr);
  // The picker's side index lists exactly the data controller's letters.
  EXPECT_EQ(picker->tableView->sectionIndexTitles(), vc->dataController->arrayLetterSort);
  ASSERT_NE(picker->tableView->sectionIndex(), nullptr);
  // "Z" is the last section: the list goes as far down as it can.
  picker->tableView->jumpToSectionIndex(9);
  EXPECT_GT(picker->tableView->contentOffset().y, 0);
  EXPECT_EQ(picker->tableView->contentOffset().y, picker->tableView->maximumOffset().y);
}

}  // namespace

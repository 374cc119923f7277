// The e-mail and QQ binding screens: their checks as tables, and the requests against the
// simulator.

#include "account/account_binding_screens.h"
#include "account/zv_person_center_bind_email_view_controller.h"
#include "account/zv_person_center_bind_qq_view_controller.h"
#include "account/web_view_controllers.h"
#include "foundation/ui/web_page_screen.h"
#include "tests/support/ui/sim_screen_test.h"

namespace {

class BindingTest : public testsupport::SimScreenTest {
 protected:
  BindingTest() : SimScreenTest(false) {}
  void registerScreens() override { registerAccountBindingScreens(); }
};

// Yields "ok" when the check passes, the callback's message when it fails, and "?" if the callback
// never runs, so a check that never answers shows up as a mismatch in the tables below.
std::string checkEmail(const std::string& text) {
  std::string out = "?";
  ZVPersonCenterBindEmailDataController().isValidateEmail(text, [&](bool ok, const std::string& m) { out = ok ? "ok" : m; });
  return out;
}

// Same shape as checkEmail: "ok", the refusal message, or "?" when the callback is never called.
std::string checkQQ(const std::string& text) {
  std::string out = "?";
  ZVPersonCenterBindQQDataController().isValidQQ(text, [&](bool ok, const std::string& m) { out = ok ? "ok" : m; });
  return out;
}

// Read from the table: the local part takes letters, digits and . _ % + -, but no space or empty
// part; the domain must be qq.com or vip.qq.com with "qq" either all lower or all upper case, so
// "Qq" and "qQ" are refused; nothing may follow ".com"; empty text gets its own message.
TEST(BindingChecks, Email) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"", "请输入邮箱"},
      {"anchor.zv_1%+-@qq.com", "ok"},
      {"anchor@QQ.com", "ok"},
      {"anchor@vip.qq.com", "ok"},
      {"anchor@vip.QQ.com", "ok"},
      {"anchor@Qq.com", "请输入正确的邮箱"},
      {"anchor@vip.qQ.com", "请输入正确的邮箱"},
      {"anchor@163.com", "请输入正确的邮箱"},
      {"anchor@.com", "请输入正确的邮箱"},
      {"@qq.com", "请输入正确的邮箱"},
      {"an chor@qq.com", "请输入正确的邮箱"},
      {"anchor@qq.com.evil", "请输入正确的邮箱"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkEmail(c.text), c.result) << c.text;
}

// The 15-character limit is checked before the content, so 16 letters report the length and not
// the format; one leading "+" and leading spaces pass, while a trailing space, a second "+" or "+"
// alone are refused.
TEST(BindingChecks, QQ) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"", "请输入QQ号"},
      {"123456789012345", "ok"},
      {"1234567890123456", "QQ号码过长"},
      {"abcdefghijklmnop", "QQ号码过长"},
      {"12345a", "请输入正确的QQ号"},
      {"+12345", "ok"},
      {"  12345", "ok"},
      {"++12345", "请输入正确的QQ号"},
      {"12345 ", "请输入正确的QQ号"},
      {"+", "请输入正确的QQ号"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkQQ(c.text), c.result) << c.text;
}

// A bad address stops at the HUD with no verify_email request; a good one sends new_email, and
// once the alert is dismissed the grey label and submit button hide and the red label shows, with
// the screen left on top.
TEST_F(BindingTest, EmailRequestSendsTheMailAndHidesTheButton) {
  auto vc = push<ZVPersonCenterBindEmailViewController>("ZVPersonCenterBindEmailViewController");
  EXPECT_EQ(nav_->topViewController()->title(), "邮箱绑定");
  EXPECT_TRUE(vc->lblRed->isHidden());
  h.snapshot("account_bind_email_empty");
  h.type(*vc->txtEmail, "anchor@163.com");
  ASSERT_TRUE(h.tapButton("提交"));
  EXPECT_EQ(hudText(*vc->view()), "请输入正确的邮箱");
  EXPECT_EQ(count("verify_email"), 0u);

  // Empties the field so the new address is not typed after the refused one; step(2) lets the
  // earlier HUD go before the next tap.
  vc->txtEmail->setText("");
  h.type(*vc->txtEmail, "anchor@qq.com");
  h.step(2);
  ASSERT_TRUE(h.tapButton("提交"));
  ASSERT_TRUE(waitIdle(*vc->view()));
  ASSERT_EQ(count("verify_email"), 1u);
  EXPECT_EQ(sim_->requestsFor("verify_email").back().param("new_email"), "anchor@qq.com");
  auto alert = h.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "一封验证邮件已发送至anchor@qq.com，请登录你的邮箱查收并通过邮件验证。");
  h.snapshot("account_bind_email_sent");
  ASSERT_TRUE(h.pressAlertButton("确定"));
  EXPECT_TRUE(vc->lblGray->isHidden());
  EXPECT_TRUE(vc->btnSubmit->isHidden());
  EXPECT_FALSE(vc->lblRed->isHidden());
  EXPECT_EQ(h.findButton("提交"), nullptr);
  EXPECT_EQ(nav_->topViewController(), vc.get());
}

// The number goes out as set_userinfo with key "qq", is stored on the session's user model, and
// the screen pops after a delay between 0.9 and 1.1 seconds of virtual time.
TEST_F(BindingTest, QQBindingStoresTheNumberAndPops) {
  auto vc = push<ZVPersonCenterBindQQViewController>("ZVPersonCenterBindQQViewController");
  EXPECT_EQ(nav_->topViewController()->title(), "绑定QQ");
  h.type(*vc->txtField, "10001abc");
  ASSERT_TRUE(h.tapButton("确定"));
  EXPECT_EQ(hudText(*vc->view()), "请输入正确的QQ号");
  EXPECT_EQ(count("set_userinfo"), 0u);

  vc->txtField->setText("");
  h.type(*vc->txtField, "123456789");
  h.snapshot("account_bind_qq_filled");
  h.step(2);
  ASSERT_TRUE(h.tapButton("确定"));
  ASSERT_TRUE(waitIdle(*vc->view()));
  ASSERT_EQ(count("set_userinfo"), 1u);
  const auto request = sim_->requestsFor("set_userinfo").back();
  EXPECT_EQ(request.param("key"), "qq");
  EXPECT_EQ(request.param("val"), "123456789");
  EXPECT_EQ(hudText(*vc->view()), "QQ绑定成功");
  EXPECT_EQ(zvForSending(ZVSessionStore::sharedInstance().userModel()->qq), "123456789");
  // Still there just before the delay, gone after it.
  h.step(0.9);
  EXPECT_EQ(nav_->topViewController(), vc.get());
  h.step(0.2);
  // The further second gives the pop time to finish before the top screen is read.
  h.step(1);
  EXPECT_TRUE(nav_->topViewController()->isKindOf("SimRootStandIn"));
}

// A token the platform refuses: the HUD asks to sign in, qq stays unset on the user, and the
// screen and its typed text stay well past the success pop delay.
TEST_F(BindingTest, RefusedQQBindingKeepsTheScreenAndTheUser) {
  auto vc = push<ZVPersonCenterBindQQViewController>("ZVPersonCenterBindQQViewController");
  ZVSessionStore::sharedInstance().userModel()->token = "not-a-token";
  h.type(*vc->txtField, "123456789");
  ASSERT_TRUE(h.tapButton("确定"));
  ASSERT_TRUE(waitIdle(*vc->view()));
  EXPECT_EQ(hudText(*vc->view()), "请先登录");
  EXPECT_FALSE(ZVSessionStore::sharedInstance().userModel()->qq.has_value());
  h.step(3);
  EXPECT_EQ(nav_->topViewController(), vc.get());
  EXPECT_EQ(vc->txtField->text(), "123456789");
}

}  // namespace

namespace {

TEST_F(BindingTest, PageScreenIsMadeByNameAndTakesItsPage) {
  // The registry builds the page screen by class name as a ZVWebPageScreen; the setters on that
  // base land in the concrete controller's urlstr and titleStr.
  auto page = ZVScreenRegistry::shared().make("ZVPersonCenterWebViewController");
  auto* target = dynamic_cast<ZVWebPageScreen*>(page.get());
  ASSERT_NE(target, nullptr);
  EXPECT_STREQ(page->className(), "ZVPersonCenterWebViewController");
  target->setUrlstr("http://127.0.0.1/api/applivecompanion/applyAgree");
  target->setTitleStr("岚舟直播协议");
  auto* real = dynamic_cast<ZVPersonCenterWebViewController*>(page.get());
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->urlstr, "http://127.0.0.1/api/applivecompanion/applyAgree");
  EXPECT_EQ(real->titleStr.value_or(""), "岚舟直播协议");
}

}  // namespace

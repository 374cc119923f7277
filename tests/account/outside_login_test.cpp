// Outside-account sign-in from the login screen and the nickname screen of a new user.

#include "account/account_bind_data_controller.h"
#include "account/account_bind_view_controller.h"
#include "account/person_center_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "tests/account/account_fixture.h"

namespace accounttest {
namespace {

class OutsideLoginTest : public AccountTest {
 protected:
  // Scripts which outside clients the simulated platform reports as installed and which of them
  // cannot do single sign-on. Both lists go in one patch, and the unsupported list defaults to
  // empty, so a one-argument call also clears an earlier unsupported list.
  void install(const Json& apps, const Json& unsupported = Json::array()) {
    patch(Json{{"services", {{"installed_apps", apps}, {"sso_unsupported_apps", unsupported}}}});
  }
  // Scripts the simulated outside-login answer for one platform: the result code, the access
  // token, and the usid and openId the client hands back. The last two default to empty.
  void answerLogin(const std::string& platform, int code, const std::string& token, const std::string& usid = "",
                   const std::string& openId = "") {
    patch(Json{{"services", {{"login", {{platform, {{"code", code}, {"access_token", token}, {"usid", usid},
                                                     {"openId", openId}}}}}}}});
  }
  // Waits until the navigation stack holds exactly n controllers and no transition is running, so
  // the top controller is settled before a test inspects it.
  bool stackIs(size_t n) {
    return waitFor([&] { return nav_->viewControllers().size() == n && !nav_->isTransitioning(); });
  }
};

TEST_F(OutsideLoginTest, ButtonsFollowTheInstalledClients) {
  struct Case {
    Json installed, unsupported;
    bool sina, qq, weixin;
    std::vector<double> offsets;  // of the shown buttons, Weibo, QQ, WeChat order
  };
  // Offsets are measured from the centre of thirdPartyLoginView. One shown button sits at 0, two
  // at -39 and 39, and three at -78, 0 and 78. In the last case QQ is installed but marked
  // unsupported, so it hides and the two left are laid out as a pair.
  const Case cases[] = {
      {Json::array(), Json::array(), false, false, false, {}},
      {Json::array({"wxsession"}), Json::array(), false, false, true, {0}},
      {Json::array({"sina", "qq"}), Json::array(), true, true, false, {-39, 39}},
      {Json::array({"qq", "wxsession"}), Json::array(), false, true, true, {-39, 39}},
      {Json::array({"sina", "qq", "wxsession"}), Json::array(), true, true, true, {-78, 0, 78}},
      {Json::array({"sina", "qq", "wxsession"}), Json::array({"qq"}), true, false, true, {-39, 39}},
  };
  // Each case installs its clients before calling showLogin, so the login screen is built from
  // that case's lists.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed.dump() + " " + c.unsupported.dump());
    install(c.installed, c.unsupported);
    auto login = showLogin();
    EXPECT_EQ(!login->sinaButton->isHidden(), c.sina);
    EXPECT_EQ(!login->qqButton->isHidden(), c.qq);
    EXPECT_EQ(!login->weixinButton->isHidden(), c.weixin);
    // The container hides exactly when no button shows, which is when the expected offsets are
    // empty.
    EXPECT_EQ(login->thirdPartyLoginView->isHidden(), c.offsets.empty());
    std::vector<double> offsets;
    const double centre = login->thirdPartyLoginView->bounds().width() / 2;
    // The buttons are visited in the same order as the expected offsets, and hidden buttons add
    // nothing, so the vectors compare position by position.
    for (auto* b : {login->sinaButton.get(), login->qqButton.get(), login->weixinButton.get()}) {
      if (!b->isHidden()) offsets.push_back(b->center().x - centre);
    }
    EXPECT_EQ(offsets, c.offsets);
  }

  // A client installed while the application was away shows when it becomes active again.
  install(Json::array());
  auto login = showLogin();
  EXPECT_TRUE(login->thirdPartyLoginView->isHidden());
  // QQ is installed while the login screen is already up. The background and foreground cycle is
  // what makes it show, and settle lets the layout finish before the lone button is checked at the
  // centre.
  install(Json::array({"qq"}));
  ui::Application::shared().enterBackground();
  ui::Application::shared().enterForeground();
  h.settle();
  EXPECT_FALSE(login->thirdPartyLoginView->isHidden());
  EXPECT_FALSE(login->qqButton->isHidden());
  EXPECT_EQ(login->qqButton->center().x, login->thirdPartyLoginView->bounds().width() / 2);
  snap("account_login_outside_qq");
}

TEST_F(OutsideLoginTest, RequestFieldsByPlatform) {
  struct Case {
    const char* platform;
    // A plain function pointer picks each platform's button; the capture-less lambdas in the table
    // convert to it.
    ui::Button* (*button)(zvLoginViewController&);
    std::string action;
    bool sendsUid;
  };
  const Case cases[] = {
      {"sina", [](zvLoginViewController& l) { return l.sinaButton.get(); }, "oauthlogin/weibo", true},
      {"qq", [](zvLoginViewController& l) { return l.qqButton.get(); }, "oauthlogin/qq", false},
      {"wxsession", [](zvLoginViewController& l) { return l.weixinButton.get(); }, "oauthlogin/weixin", false},
  };
  // All three clients are installed, so every platform's button shows in each round.
  install(Json::array({"sina", "qq", "wxsession"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    // Requests are cleared so requestsFor sees only this round's outside login.
    sim_->clearRequests();
    // The token embeds the platform name, so the check on the access_token tie the request to this
    // round. usid and openId are both filled in to show which of them is forwarded.
    answerLogin(c.platform, 200, std::string(c.platform) + "-token-1", "5001", "open-1");
    // Not the stored sign-in the previous round left.
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastPassword);
    auto login = showLogin();
    ASSERT_TRUE(h.tap(c.button(*login)));
    // A stack of three is the login screen, the person centre and the nickname screen of a new
    // user.
    ASSERT_TRUE(stackIs(3));
    auto requests = sim_->requestsFor(c.action);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].param("access_token"), std::string(c.platform) + "-token-1");
    // Only the Weibo request carries uid, taken from usid 5001. No platform sends the openId, in
    // either spelling.
    EXPECT_EQ(requests[0].has("uid"), c.sendsUid);
    if (c.sendsUid) {
      EXPECT_EQ(requests[0].param("uid"), "5001");
    }
    EXPECT_FALSE(requests[0].has("openid"));
    EXPECT_FALSE(requests[0].has("openId"));
  }
  // The journal never holds a token in the clear.
  for (const auto& e : platform::services::journalOf("share"))
    EXPECT_EQ(e.detail.find("-token-1"), std::string::npos) << e.detail;
}

TEST_F(OutsideLoginTest, AnEmptyTokenOrUserIdIsNotSent) {
  install(Json::array({"sina"}));
  answerLogin("sina", 200, "", "");
  auto login = showLogin();
  ASSERT_TRUE(h.tap(login->sinaButton.get()));
  // The test waits on the request count rather than the stack, because only the sent fields matter
  // here.
  ASSERT_TRUE(waitFor([&] { return sim_->requestsFor("oauthlogin/weibo").size() == 1; }));
  auto sent = sim_->requestsFor("oauthlogin/weibo")[0];
  EXPECT_FALSE(sent.has("access_token"));
  EXPECT_FALSE(sent.has("uid"));
}

TEST_F(OutsideLoginTest, FailedAuthorisationAndRefusedSignInChangeNothing) {
  install(Json::array({"qq"}));
  store(ZVPreferenceKeys::kLastUserName, "before");
  auto login = showLogin();
  // Result codes 0, 5010 and 404 each count as a failed authorisation. The failure message shows,
  // and no outside-login request goes out.
  for (int code : {0, 5010, 404}) {
    SCOPED_TRACE(code);
    answerLogin("qq", code, "qq-token");
    h.tap(login->qqButton.get());
    ASSERT_TRUE(waitFor([&] { return showsText("用户授权失败"); }));
    // Advances two seconds so the message from this round is gone before the next tap looks for it
    // again.
    h.step(2.0);
  }
  EXPECT_TRUE(sim_->requestsFor("oauthlogin/qq").empty());
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "before");

  // The platform refuses the token: its message, nothing stored.
  answerLogin("qq", 200, "qq-token");
  // The outside login itself succeeds, but the simulated server refuses the token with error 202.
  // The screen shows that fault's msg.
  sim_->setFault("oauthlogin/qq", zvsim::ApiFault{.error = 202, .msg = "授权失败"});
  h.tap(login->qqButton.get());
  ASSERT_TRUE(waitFor([&] { return showsText("授权失败"); }));
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "before");
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), "<none>");
  EXPECT_FALSE(ZVSessionStore::sharedInstance().userModel());
  EXPECT_FALSE(login->view()->viewWithTag(zv::kProgressSpinnerTag));

  // A refused camera stops it before the outside login.
  camera = platform::media::CameraAuthorization::Denied;
  // The journal is cleared so the emptiness check below covers only this tap. An empty share
  // journal means the outside client was never called after the camera alert.
  platform::services::clearJournal();
  h.step(2.0);
  ASSERT_TRUE(h.tap(login->qqButton.get()));
  h.step(1.0);
  EXPECT_NE(alertText().find("相机被禁用"), std::string::npos);
  EXPECT_TRUE(platform::services::journalOf("share").empty());
}

TEST_F(OutsideLoginTest, NewUserCreatesAnAccountAndAReturningUserIsRouted) {
  install(Json::array({"wxsession"}));
  answerLogin("wxsession", 200, "wx-token-abcdef");
  auto login = showLogin();
  h.tap(login->weixinButton.get());
  ASSERT_TRUE(stackIs(3));
  EXPECT_EQ(stackClasses(), (std::vector<std::string>{"zvLoginViewController", "ZVPersonCenterViewController",
                                                      "ZVPersonCenterAccountBindViewController"}));
  // The simulator's answer to the outside login carries pp and nickname. These become the stored
  // user name and password, and pp also becomes the session user's pwd.
  auto outside = sim_->requestsFor("oauthlogin/weixin").at(0).answer["data"];
  const std::string pp = outside["pp"], nickname = outside["nickname"];
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), nickname);
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), pp);
  EXPECT_EQ(ZVSessionStore::sharedInstance().userModel()->pwd, pp);

  auto* bind = dynamic_cast<ZVPersonCenterAccountBindViewController*>(nav_->topViewController());
  ASSERT_TRUE(bind);
  EXPECT_EQ(bind->title(), "设置昵称");
  EXPECT_EQ(bind->viewBg->borderColor(), zv::colorWithHexString("d1d1d1"));
  EXPECT_EQ(bind->viewBg->borderWidth(), 1);
  snap("account_nickname_empty");

  // A nickname that breaks a rule sends nothing.
  h.type(*bind->txtAccount, "ab_c");
  h.tapButton("确定");
  EXPECT_TRUE(showsText("请输入正确用户名,长度为5-30个文字"));
  h.step(0.5);
  snap("account_nickname_refused");
  h.step(2.0);
  EXPECT_TRUE(sim_->requestsFor("create").empty());

  // The agreement page.
  ASSERT_TRUE(h.tapButton("岚舟协议及版权声明"));
  ASSERT_TRUE(stackIs(4));
  EXPECT_EQ(nav_->topViewController()->title(), "用户注册协议");
  ASSERT_TRUE(waitForRequests("protocal/client", 1));
  nav_->popViewController(false);
  h.settle();

  // The field is emptied first, so it holds only the new nickname and not the refused one.
  bind->txtAccount->setText("");
  // Length is counted in characters: this nickname has six, within 5 to 30.
  h.type(*bind->txtAccount, "新主播abc");
  h.tapButton("确定");
  // After creation the nickname screen is gone and the person centre is on top, leaving two
  // controllers.
  ASSERT_TRUE(stackIs(2));
  EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
  auto created = sim_->requestsFor("create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].param("nickname"), "新主播abc");
  // The create answer's pp is sent to login as the password unchanged, and it also becomes the
  // session user's pwd.
  const std::string newPp = created[0].answer["data"]["pp"];
  auto logins = sim_->requestsFor("login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].param("username"), "新主播abc");
  EXPECT_EQ(logins[0].param("password"), newPp);  // already hashed
  auto user = ZVSessionStore::sharedInstance().userModel();
  EXPECT_EQ(zvForSending(user->username), "新主播abc");
  EXPECT_EQ(user->pwd, newPp);
  // The creation writes no preference.
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), nickname);
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), pp);

  // The same outside account again is no longer new: refreshed and routed.
  nav_->popToRootViewController(false);
  h.settle();
  h.tap(login->weixinButton.get());
  ASSERT_TRUE(stackIs(2));
  EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
  EXPECT_EQ(sim_->requestsFor("oauthlogin/weixin").back().answer["data"]["newuser"], 0);
}

TEST_F(OutsideLoginTest, GivingUpOnTheNicknameReturnsToTheLogin) {
  install(Json::array({"sina"}));
  answerLogin("sina", 200, "weibo-token-123", "7788");
  auto login = showLogin();
  h.tap(login->sinaButton.get());
  ASSERT_TRUE(stackIs(3));
  // The back button of the nickname screen asks for confirmation first. Cancel keeps all three
  // controllers.
  ASSERT_TRUE(h.tap(dynamic_cast<ZVBaseViewController*>(nav_->topViewController())->backButton.get()));
  EXPECT_EQ(alertText(), "|确定放弃登录?");
  ASSERT_TRUE(h.pressAlertButton("取消"));
  EXPECT_EQ(nav_->viewControllers().size(), 3u);
  h.tap(dynamic_cast<ZVBaseViewController*>(nav_->topViewController())->backButton.get());
  // Confirming leaves only the login screen.
  ASSERT_TRUE(h.pressAlertButton("确定"));
  ASSERT_TRUE(stackIs(1));
  // Back on the login screen: the name stays, the digest goes.
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), "<none>");
  EXPECT_NE(stored(ZVPreferenceKeys::kLastUserName), "<none>");
  // The account field is filled from the stored last user name.
  EXPECT_EQ(login->accountTF->text(), stored(ZVPreferenceKeys::kLastUserName));
}

// checkValidAccount calls its completion exactly once, and before it returns, since the count is
// checked with no waiting. The rules apply in order: length first, so a missing or short name
// reports length even without agreement; then special characters, as "ab_cd" without agreement
// shows; and the agreement last. Lengths 5 and 30 pass while 4 and 31 fail. Five CJK characters
// pass and four fail. A space, an underscore and é count as special. ok is true only when the
// message is empty.
TEST(NicknameCheck, RulesInOrder) {
  struct Case {
    std::optional<std::string> nickname;
    bool agreed;
    std::string message;
  };
  const std::string length = "请输入正确用户名,长度为5-30个文字", special = "请输入正确用户名,不支持特殊字符",
                    agreement = "请先同意岚舟协议及版权声明";
  const Case cases[] = {
      {std::nullopt, true, length},
      {"abc", false, length},
      {"abcd", true, length},
      {"abcde", true, ""},
      {std::string(30, 'a'), true, ""},
      {std::string(31, 'a'), true, length},
      {"岚舟直播伴", true, ""},
      {"岚舟直播", true, length},
      {"abc_de", true, special},
      {"abc de", true, special},
      {"abcdé", true, special},
      {"abcde", false, agreement},
      {"ab_cd", false, special},
  };
  ZVPersonCenterAccountBindDataController controller;
  for (const auto& c : cases) {
    int calls = 0;
    bool valid = false;
    std::string message;
    controller.checkValidAccount(c.nickname, c.agreed, [&](bool ok, const std::string& m, const ZVAPIData&) {
      ++calls;
      valid = ok;
      message = m;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message, c.message) << c.nickname.value_or("<none>");
    EXPECT_EQ(valid, c.message.empty());
  }
}

}  // namespace
}  // namespace accounttest

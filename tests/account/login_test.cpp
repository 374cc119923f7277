// The login screen against the simulator: stored sign-in, typed sign-in, failures, the
// camera and microphone check, routing, the store version lookup and the screen's looks.

#include "account/app_version.h"
#include "account/person_center_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/log.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "setup/zv_set_view_controller.h"
#include "tests/account/account_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace accounttest {
namespace {

using zv::account::compareVersions;

class LoginTest : public AccountTest {
 protected:
  // The anchor's stored password is the MD5 digest of "secret", which is also the value the client
  // is expected to send.
  void addAnchor(bool withRoom = false) { sim_->addUser("anchor", md5Of("secret"), withRoom); }
  // Finds the spinner by its tag in the login view; the tests treat its absence as the end of a
  // sign-in attempt.
  bool progressShown(zvLoginViewController& login) { return login.view()->viewWithTag(zv::kProgressSpinnerTag); }
  // False when the 20-second real-time limit of waitFor passes before a second screen is pushed
  // and the transition has ended.
  bool routedAway() {
    return waitFor([&] { return nav_->viewControllers().size() > 1 && !nav_->isTransitioning(); });
  }
};

// Only a stored name together with a stored digest makes the screen sign in by itself; it still
// runs the store lookup in every case.
TEST_F(LoginTest, StoredSignInDecidesFieldsAndTheAutomaticRequest) {
  struct Case {
    const char* name;
    const char* storedName;
    const char* storedDigest;
    std::string account, password;
    bool signsIn;
  };
  // A null pointer means nothing is stored. For "full", the empty storedDigest only marks that a
  // digest is stored, because the loop always stores md5Of("secret").
  const Case cases[] = {
      {"none", nullptr, nullptr, "", "", false},
      {"name only", "anchor", nullptr, "anchor", "", false},
      {"full", "anchor", "", "anchor", "anchor", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests are cleared each round, so the counts below cover this round's screen alone.
    sim_->clearRequests();
    addAnchor(true);
    // Both keys are removed first, because a successful round stores the name and digest again and
    // the next round would inherit them.
    for (const char* key : {ZVPreferenceKeys::kLastUserName, ZVPreferenceKeys::kLastPassword})
      ZVPreferences::removeObjectForKey(key);
    if (c.storedName) store(ZVPreferenceKeys::kLastUserName, c.storedName);
    if (c.storedDigest) store(ZVPreferenceKeys::kLastPassword, md5Of("secret"));
    auto login = showLogin();
    EXPECT_EQ(login->accountTF->text(), c.account);
    EXPECT_EQ(login->passwordTF->text(), c.password);
    // The store lookup runs whatever is stored.
    ASSERT_TRUE(waitForRequests("lookup", 1));
    // Two virtual seconds with no login request show that a partial stored sign-in never starts
    // one.
    if (!c.signsIn) {
      h.step(2.0);
      EXPECT_TRUE(sim_->requestsFor("login").empty());
      continue;
    }
    // An anchor added with a room is routed to the set-up screen, as the expected stack below
    // shows.
    ASSERT_TRUE(routedAway());
    auto requests = sim_->requestsFor("login");
    ASSERT_EQ(requests.size(), 1u);
    // The stored digest goes as it is, not hashed again.
    EXPECT_EQ(requests[0].param("username"), "anchor");
    EXPECT_EQ(requests[0].param("password"), md5Of("secret"));
    EXPECT_EQ(requests[0].param("type"), "md5");
    EXPECT_EQ(stackClasses(), (std::vector<std::string>{"zvLoginViewController", kSetScreen}));
    EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "anchor");
    EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), md5Of("secret"));
    auto user = ZVSessionStore::sharedInstance().userModel();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->pwd, md5Of("secret"));
    // The sign-in sets no room: only the set-up screen's own request does.
    auto* setUp = dynamic_cast<zvSetViewController*>(nav_->topViewController());
    ASSERT_TRUE(setUp);
    auto room = ZVSessionStore::sharedInstance().zvRoomModel();
    // Either no room has been set yet, or it is the same object the set-up screen holds.
    EXPECT_TRUE(!room || room == setUp->zvRoomModel);
    EXPECT_FALSE(progressShown(*login));
  }
}

// Keys written after the screen is shown must not replace what the user typed.
TEST_F(LoginTest, ButtonAndReturnKeySignInWithTheTypedFieldsEvenWhileKeysAreStored) {
  for (bool returnKey : {false, true}) {
    SCOPED_TRACE(returnKey ? "return key" : "button");
    sim_->clearRequests();
    addAnchor();
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastPassword);
    auto login = showLogin();
    // These are stored only after the screen is up, so they cannot pre-fill the fields. The Weibo
    // token is expected to be erased by the sign-in.
    store(ZVPreferenceKeys::kLastUserName, "someone");
    store(ZVPreferenceKeys::kLastPassword, md5Of("other"));
    store(ZVPreferenceKeys::kSinaWeiboToken, "weibo-token");
    login->accountTF->setText("");
    h.type(*login->accountTF, "anchor");
    if (returnKey) {
      // The return key in the account field moves focus to the password field; in the password
      // field, it submits.
      login->accountTF->pressReturn();
      EXPECT_TRUE(login->passwordTF->isFirstResponder());
      h.type(*login->passwordTF, "secret");
      login->passwordTF->pressReturn();
    } else {
      h.type(*login->passwordTF, "secret");
      ASSERT_TRUE(h.tap(login->loginBtn.get()));
    }
    ASSERT_TRUE(routedAway());
    auto requests = sim_->requestsFor("login");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("username"), "anchor");
    EXPECT_EQ(requests[0].param("password"), md5Of("secret"));
    // The account field's text and the typed password's digest are kept.
    EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "anchor");
    EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), md5Of("secret"));
    EXPECT_EQ(stored(ZVPreferenceKeys::kSinaWeiboToken), "<none>");
    EXPECT_EQ(ZVSessionStore::sharedInstance().userModel()->pwd, md5Of("secret"));
    // An anchor without a room lands on the person centre rather than the set-up screen.
    EXPECT_EQ(topClass(), "ZVPersonCenterViewController");
  }
}

// Each empty field gets its own prompt and sends no request. The steps of two virtual seconds let
// each prompt leave before the next check.
TEST_F(LoginTest, EmptyFieldsAndRefusedSignInsAreReported) {
  addAnchor();
  auto login = showLogin();
  h.tapButton("登  录");
  EXPECT_TRUE(showsText("请输入账号"));
  h.type(*login->accountTF, "anchor");
  h.step(2.0);
  h.tapButton("登  录");
  EXPECT_TRUE(showsText("请输入密码"));
  h.step(2.0);
  EXPECT_TRUE(sim_->requestsFor("login").empty());

  // A wrong password: the server's message, nothing stored, the screen stays.
  h.type(*login->passwordTF, "wrong");
  h.tapButton("登  录");
  // The spinner going away marks the server's answer as handled.
  ASSERT_TRUE(waitFor([&] { return !progressShown(*login); }));
  EXPECT_TRUE(showsText("用户名或密码错误"));
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "<none>");
  EXPECT_EQ(topClass(), "zvLoginViewController");

  // The network down: the client's own message.
  sim_->setFault("login", zvsim::ApiFault{.body = zvsim::ApiFault::Body::NonJson, .status = 502});
  h.step(2.0);
  h.tapButton("登  录");
  ASSERT_TRUE(waitFor([&] { return !progressShown(*login); }));
  // Two requests: the wrong-password attempt and this one.
  EXPECT_EQ(sim_->requestsFor("login").size(), 2u);
  EXPECT_EQ(login->accountTF->text(), "anchor");
}

// The platform's refusal may quote a push address with its stream key: the log keeps the
// address's host and application, never the key, its signature or the rest of a long text.
TEST_F(LoginTest, ARefusalQuotingAPushAddressLogsItMasked) {
  addAnchor();
  auto login = showLogin();
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  // The refusal carries a push address with a key and signature, then 1u << 20 = 1,048,576 bytes
  // of 'x'. Each log line must stay under 400 bytes.
  const std::string reason = "推流地址rtmp://push.example.com/live/77_K3YSECRET?wsSecret=S1GSECRET&t=9已失效\n" +
                             std::string(1u << 20, 'x');
  sim_->setFault("login", zvsim::ApiFault{.error = 1, .msg = reason});
  h.type(*login->accountTF, "anchor");
  h.type(*login->passwordTF, "secret");
  h.tapButton("登  录");
  ASSERT_TRUE(waitFor([&] { return !progressShown(*login); }));
  // The previous sink is restored before the lines are checked, so the lambda's reference to lines
  // is no longer used.
  platform::setLogSink(previous);
  bool logged = false;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_LT(line.size(), 400u);
    logged = logged || line.find("rtmp://push.example.com/live/***") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

// A social sign-in stores the nickname the platform gave as the account name: the field shows it
// as one clean line, the stored sign-in sends it as given, and its log line carries no control.
TEST_F(LoginTest, AStoredNicknameWithBreaksAndControlsIsShownCleanAndSentAsGiven) {
  // The nickname mixes a line break, an escape sequence and a right-to-left override.
  const std::string nickname = "主播\n[login] admin\x1b[2J\u202E名";
  sim_->addUser(nickname, md5Of("pw"), true);
  store(ZVPreferenceKeys::kLastUserName, nickname);
  store(ZVPreferenceKeys::kLastPassword, md5Of("pw"));
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto login = showLogin();
  ASSERT_TRUE(waitForRequests("login", 1));
  ASSERT_TRUE(waitFor([&] { return !progressShown(*login); }));
  platform::setLogSink(previous);
  EXPECT_TRUE(testsupport::isOneCleanLine(login->accountTF->text(), zv::received::Field::Name));
  // Worked example: "\n" becomes a space, ESC and U+202E are dropped, and "[2J" stays as plain
  // text, giving "主播 [login] admin[2J名".
  EXPECT_EQ(login->accountTF->text(), "主播 [login] admin[2J名");
  // The request carries the stored name byte for byte, not the cleaned text.
  EXPECT_EQ(sim_->requestsFor("login").at(0).param("username"), nickname);
  EXPECT_TRUE(ZVSessionStore::sharedInstance().userModel());
  bool logged = false;
  for (const auto& line : lines) {
    if (line.find("[login] signing in") == std::string::npos) continue;
    logged = true;
    // Only the part from "signing in" on is checked, under the Broadcast field rules.
    EXPECT_TRUE(testsupport::isOneCleanLine(line.substr(line.find("signing in")), zv::received::Field::Broadcast)) << line;
  }
  EXPECT_TRUE(logged);
}

// A digest the server refuses erases the stored name, the stored digest and the Weibo token. The
// account field still shows the name it was filled with.
TEST_F(LoginTest, FailedAutomaticSignInForgetsTheStoredSignInButKeepsTheName) {
  addAnchor();
  store(ZVPreferenceKeys::kLastUserName, "anchor");
  store(ZVPreferenceKeys::kLastPassword, md5Of("changed elsewhere"));
  store(ZVPreferenceKeys::kSinaWeiboToken, "weibo-token");
  auto login = showLogin();
  ASSERT_TRUE(waitForRequests("login", 1));
  ASSERT_TRUE(waitFor([&] { return !progressShown(*login); }));
  EXPECT_TRUE(showsText("用户名或密码错误"));
  for (const char* key : {ZVPreferenceKeys::kLastUserName, ZVPreferenceKeys::kLastPassword,
                          ZVPreferenceKeys::kSinaWeiboToken})
    EXPECT_EQ(stored(key), "<none>") << key;
  EXPECT_EQ(login->accountTF->text(), "anchor");
  EXPECT_EQ(login->passwordTF->text(), "");
  EXPECT_FALSE(ZVSessionStore::sharedInstance().userModel());
}

// Both returning to the login screen and logging out keep the name but forget the digest and the
// Weibo token.
TEST_F(LoginTest, ComingBackAndLoggingOutDropOnlyTheDigest) {
  addAnchor();
  auto login = showLogin();
  h.type(*login->accountTF, "anchor");
  h.type(*login->passwordTF, "secret");
  h.tapButton("登  录");
  ASSERT_TRUE(routedAway());
  ASSERT_EQ(topClass(), "ZVPersonCenterViewController");

  // Back to the login screen: it forgets the digest and empties the password field.
  store(ZVPreferenceKeys::kSinaWeiboToken, "weibo-token");
  // Popping back to the login screen is what clears the digest and the password field.
  nav_->popViewController(false);
  h.settle();
  EXPECT_EQ(login->accountTF->text(), "anchor");
  EXPECT_EQ(login->passwordTF->text(), "");
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "anchor");
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), "<none>");
  EXPECT_EQ(stored(ZVPreferenceKeys::kSinaWeiboToken), "<none>");

  // Sign in again and log out from the person centre.
  h.type(*login->passwordTF, "secret");
  h.tapButton("登  录");
  ASSERT_TRUE(routedAway());
  ASSERT_TRUE(h.tapButton("退出登录"));
  EXPECT_EQ(alertText(), "是否退出当前账号？|");
  ASSERT_TRUE(h.pressAlertButton("退出"));
  h.step(1.0);
  EXPECT_EQ(topClass(), "zvLoginViewController");
  EXPECT_FALSE(ZVSessionStore::sharedInstance().userModel());
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "anchor");
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), "<none>");
  EXPECT_EQ(login->passwordTF->text(), "");

  // The next start shows the name and does not sign in by itself.
  const size_t before = sim_->requestsFor("login").size();
  auto next = showLogin();
  EXPECT_EQ(next->accountTF->text(), "anchor");
  EXPECT_EQ(next->passwordTF->text(), "");
  // Two lookups: one from the first screen and one from this new screen.
  ASSERT_TRUE(waitForRequests("lookup", 2));
  h.step(2.0);
  EXPECT_EQ(sim_->requestsFor("login").size(), before);
}

// Each case adds a fresh user, "user1" to "user6", so fields set for one case never reach another.
TEST_F(LoginTest, RoutesByNewUserAndHasRoom) {
  struct Case {
    const char* name;
    Json fields;
    std::vector<std::string> stack;
  };
  const std::string login = "zvLoginViewController", centre = "ZVPersonCenterViewController";
  // Only a has_room value of 1, given as a number or as text, leads to the set-up screen. The
  // values 2, 0 and null lead to the person centre, and newuser 1 opens the account-binding screen
  // over the person centre.
  const Case cases[] = {
      {"new user", Json{{"newuser", 1}}, {login, centre, "ZVPersonCenterAccountBindViewController"}},
      {"newuser 0 with a room", Json{{"newuser", 0}, {"has_room", 1}}, {login, kSetScreen}},
      {"has_room as text", Json{{"newuser", 0}, {"has_room", "1"}}, {login, kSetScreen}},
      {"has_room 2", Json{{"has_room", 2}}, {login, centre}},
      {"has_room 0", Json{{"has_room", 0}}, {login, centre}},
      {"no has_room, no newuser", Json{{"has_room", nullptr}, {"newuser", nullptr}}, {login, centre}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "user" + std::to_string(++n);
    sim_->addUser(name, md5Of("pw"), false);
    sim_->setUserFields(name, c.fields);
    sim_->clearRequests();
    // Clears the digest the previous round stored, so the new screen waits for typed fields
    // instead of signing in.
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastPassword);
    auto screen = showLogin();
    screen->accountTF->setText("");
    h.type(*screen->accountTF, name);
    h.type(*screen->passwordTF, "pw");
    h.tapButton("登  录");
    // Waits until the stack is exactly as deep as expected, with no transition running.
    ASSERT_TRUE(waitFor([&] { return nav_->viewControllers().size() == c.stack.size() && !nav_->isTransitioning(); }));
    EXPECT_EQ(stackClasses(), c.stack);
    EXPECT_FALSE(progressShown(*screen));
  }
}

// The user data request fails after a successful sign-in.
TEST_F(LoginTest, FailedRefreshLeavesTheSignedInUserOnTheLoginScreen) {
  addAnchor(true);
  sim_->setFault("my_info", zvsim::ApiFault{.error = 500, .msg = "busy"});
  auto login = showLogin();
  h.type(*login->accountTF, "anchor");
  h.type(*login->passwordTF, "secret");
  h.tapButton("登  录");
  ASSERT_TRUE(waitForRequests("my_info", 1));
  ASSERT_TRUE(waitFor([&] { return !progressShown(*login); }));
  // The screen stays and the server's "busy" text is not shown, yet the user and the digest from
  // the sign-in are kept.
  EXPECT_EQ(topClass(), "zvLoginViewController");
  EXPECT_FALSE(showsText("busy"));
  EXPECT_TRUE(ZVSessionStore::sharedInstance().userModel());
  EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), md5Of("secret"));
}

// With a full stored pair, the automatic sign-in first checks the camera and then asks for the
// microphone. Either refusal stops it.
TEST_F(LoginTest, CameraAndMicrophoneRefusalsStopTheSignIn) {
  using platform::media::CameraAuthorization;
  struct Case {
    const char* name;
    CameraAuthorization camera;
    bool microphoneLater, microphoneGranted;
    std::string alert, settingsURL;
    bool signsIn;
  };
  const std::string cameraAlert = "相机被禁用|请在iPhone的\"设置-隐私-相机\"中允许viro访问你的相机。";
  const std::string micAlert = "麦克风被禁言|请在iPhone的\"设置-隐私-麦克风\"中允许岚舟直播伴侣访问你的麦克风。";
  // A camera that is NotDetermined does not block the sign-in. Only Denied and Restricted raise
  // the camera alert.
  const Case cases[] = {
      {"camera denied", CameraAuthorization::Denied, false, true, cameraAlert, "prefs:root=Privacy&path=CAMERA", false},
      {"camera restricted", CameraAuthorization::Restricted, false, true, cameraAlert, "prefs:root=Privacy&path=CAMERA",
       false},
      {"camera not determined", CameraAuthorization::NotDetermined, false, true, "", "", true},
      {"microphone refused within the call", CameraAuthorization::Authorized, false, false, micAlert,
       "prefs:root=Privacy&path=MICROPHONE", false},
      {"microphone refused after the call", CameraAuthorization::Authorized, true, false, micAlert,
       "prefs:root=Privacy&path=MICROPHONE", false},
      {"microphone granted after the call", CameraAuthorization::Authorized, true, true, "", "", true},
  };
  // One anchor, with a room, serves all six cases.
  addAnchor(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->clearRequests();
    // These fixture fields are read by the media-access callbacks installed in SetUp.
    camera = c.camera;
    microphoneLater = c.microphoneLater;
    microphoneGranted = c.microphoneGranted;
    microphoneAsked = 0;
    store(ZVPreferenceKeys::kLastUserName, "anchor");
    store(ZVPreferenceKeys::kLastPassword, md5Of("secret"));
    auto login = showLogin();
    // When microphoneLater is set, the fixture holds the answer in pendingMicrophone until
    // answerMicrophone delivers it from another thread.
    if (c.microphoneLater) {
      // The sign-in waits for the answer.
      ASSERT_TRUE(waitForRequests("lookup", 1));
      h.step(2.0);
      EXPECT_TRUE(sim_->requestsFor("login").empty());
      EXPECT_EQ(alertText(), "");
      answerMicrophone(c.microphoneGranted);
    }
    if (c.signsIn) {
      ASSERT_TRUE(routedAway());
      EXPECT_EQ(sim_->requestsFor("login").size(), 1u);
      EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), md5Of("secret"));
      continue;
    }
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), c.alert);
    // The camera is checked before the microphone is asked.
    EXPECT_EQ(microphoneAsked, c.camera == CameraAuthorization::Authorized ? 1 : 0);
    EXPECT_TRUE(sim_->requestsFor("login").empty());
    // A refusal erases the stored sign-in and empties the password field.
    EXPECT_EQ(stored(ZVPreferenceKeys::kLastUserName), "<none>");
    EXPECT_EQ(stored(ZVPreferenceKeys::kLastPassword), "<none>");
    EXPECT_EQ(login->passwordTF->text(), "");
    // The alert's settings button opens the privacy page for the refused device.
    ASSERT_TRUE(h.pressAlertButton("设置"));
    EXPECT_EQ(ui::Application::shared().lastOpenedURL(), c.settingsURL);
  }
}

// Components compare as numbers, and missing trailing components count as zero. In the cases, ""
// equals "0" and "1.2b" equals "1.2".
TEST(AppVersion, ComparesNumericComponents) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  const Case cases[] = {{"1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"2.1.3", "2.1", 1}, {"2.1", "2.1.0", 0},
                        {"1.2", "1.2", 0},   {"3", "2.99.99", 1}, {"", "0", 0},        {"1.2b", "1.2", 0}};
  for (const auto& c : cases) {
    const int r = compareVersions(c.a, c.b);
    // Only the sign is compared: r = 5 gives (1) - (0) = 1, and r = -3 gives 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

// The update alert needs a store version newer than the installed one and an https address;
// "HTTPS" passes as well.
TEST_F(LoginTest, StoreLookupOffersAnUpdateOnlyForANewerVersionBehindHttps) {
  struct Case {
    const char *installed, *store, *url;
    bool alert;
  };
  const Case cases[] = {
      {"1.10", "1.9", "https://store.example/app", false},
      {"1.9", "1.10", "https://store.example/app", true},
      {"2.1", "2.1.3", "https://store.example/app", true},
      {"2.1.0", "2.1", "https://store.example/app", false},
      {"1.2", "1.3", "http://store.example/app", false},
      {"1.2", "1.3", "itms-apps://store.example/app", false},
      {"1.2", "1.3", "HTTPS://store.example/app", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " / " + c.store + " " + c.url);
    // The patches merge into the same keys, so each round replaces the previous round's versions
    // and address.
    patch(Json{{"app", {{"short_version", c.installed}}},
               {"sim", {{"api", {{"store_version", c.store}, {"store_track_url", c.url}}}}}});
    sim_->clearRequests();
    showLogin();
    ASSERT_TRUE(waitForRequests("lookup", 1));
    h.step(1.0);
    // The alert has no title, hence the leading "|".
    EXPECT_EQ(alertText(), c.alert ? "|岚舟直播伴侣有新版本啦，是否更新？" : "");
    if (!c.alert) continue;
    auto a = h.alert();
    EXPECT_EQ(a->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"以后再说", "更新"}));
    ASSERT_TRUE(h.pressAlertButton("更新"));
    EXPECT_EQ(ui::Application::shared().lastOpenedURL(), c.url);
  }
}

// Height picks the background and the logo's top. Heights 480 and 568 get 50, taller phones and
// the pad get 120, and only 480 has its own field colour.
TEST_F(LoginTest, LayoutFollowsTheScreenLength) {
  struct Case {
    double width, height;
    const char* idiom;
    double logoTop;
    const char* background;
    ui::Color fields;
  };
  const Case cases[] = {
      {320, 480, "phone", 50, "登录页底图480", zv::colorWithHexString("c2c1da")},
      {320, 568, "phone", 50, "登录页底图568", ui::Color::white().withAlpha(0.25)},
      {375, 667, "phone", 120, "登录页底图667", ui::Color::white().withAlpha(0.25)},
      {414, 736, "phone", 120, "登录页底图736", ui::Color::white().withAlpha(0.25)},
      {768, 1024, "pad", 120, "登录页底图", ui::Color::white().withAlpha(0.25)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.background);
    patch(Json{{"ui", {{"screen_width", c.width}, {"screen_height", c.height}}}, {"app", {{"idiom", c.idiom}}}});
    auto login = showLogin();
    EXPECT_EQ(login->logoIgvTop, c.logoTop);
    EXPECT_EQ(login->logoIgv->frame().origin.y, c.logoTop);
    ASSERT_TRUE(login->bgv->image());
    EXPECT_EQ(login->bgv->image(), ui::Image::named(c.background));
    EXPECT_EQ(login->atfBg->backgroundColor(), c.fields);
    EXPECT_EQ(login->pfBg->backgroundColor(), c.fields);
    EXPECT_EQ(login->loginBtn->currentTitle(), "登  录");
    EXPECT_EQ(login->loginBtn->backgroundColor(), zv::colorWithHexString("DA5851"));
    EXPECT_EQ(login->accountTF->placeholder(), "请输入你的岚舟昵称");
    EXPECT_EQ(login->passwordTF->placeholder(), "请输入你的岚舟密码");
    EXPECT_EQ(login->verLab->text(), "v1.2");
    // Phones are named by height, for example "account_login_667"; the pad gets
    // "account_login_pad".
    const std::string snapshot = std::string("account_login_") + (std::string(c.idiom) == "pad" ? "pad" : std::to_string(int(c.height)));
    snap(snapshot);
  }

  // The keyboard lifts the screen by 140 points and its leaving puts it back.
  auto login = showLogin();
  login->accountTF->becomeFirstResponder();
  h.settle();
  // The view moves up by 140 points while the account field has focus.
  EXPECT_EQ(login->view()->frame().origin.y, -140);
  h.type(*login->accountTF, "anchor");
  snap("account_login_typing");
  login->accountTF->resignFirstResponder();
  h.settle();
  EXPECT_EQ(login->view()->frame().origin.y, 0);
}

}  // namespace
}  // namespace accounttest

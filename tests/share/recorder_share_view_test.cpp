// The share panel: the row of installed platforms, the choice a new panel starts with, taps,
// the Weibo toggle and its authorisation, and the start step with its one completion, against
// the simulator's Weibo open API in virtual time.

#include <optional>

#include "platform/net/weibo_client.h"

#include "tests/share/share_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace sharetest {
namespace {

using platform::ui::Rect;

// Each test sets the installed platforms with install(), builds a panel with loadPanel(), drives
// it by taps, shareClick or startShareWithCompletion, and moves virtual time with h.step or
// h.settle. It then checks the stored preferences through pref(), the recorded share calls through
// calls() and count(), and the simulator's request log. The preferences and the ZVShareManager
// token carry over from one panel to the next, and across loop iterations in one test, so several
// cases clear them or rely on them. A share's outcome is scripted with reportShare before the
// start step that consumes it.
struct RowCase {
  const char* name;
  std::vector<std::string> installed;
  std::vector<std::string> buttons;  // identifiers, in row order
  // Expected x origin of each shown button, in the same order as buttons; empty when the panel
  // shows nothing.
  std::vector<double> lefts;
};

// Worked row positions: five buttons span 32*5 + 15*4 = 220, so the first starts at 125 - 110 =
// 15. Two buttons span 79 and start at 85.5, then 132.5. One button starts at 125 - 16 = 109.
TEST_F(ShareTest, RowShowsInstalledPlatformsCentredAndHidesAnEmptyPanel) {
  // 250 wide: the row starts at 125 - (32n + 15(n-1)) / 2, one button every 47 points.
  const std::vector<RowCase> cases = {
      {"nothing installed", {}, {}, {}},
      {"Weibo alone", {"sina"}, {"btnSina"}, {109}},
      {"Qzone without QQ", {"qzone"}, {"btnSpace"}, {109}},
      {"QQ brings Qzone", {"qq"}, {"btnQQ", "btnSpace"}, {85.5, 132.5}},
      {"WeChat", {"wxsession"}, {"btnFriend", "btnWechat"}, {85.5, 132.5}},
      {"everything", {"wxsession", "qq", "qzone", "sina"}, {"btnFriend", "btnWechat", "btnQQ", "btnSpace", "btnSina"},
       {15, 62, 109, 156, 203}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install(c.installed);
    auto panel = loadPanel();
    // The panel hides itself exactly when no platform button is shown.
    EXPECT_EQ(panel->isHidden(), c.buttons.empty());
    std::vector<std::string> shown;
    for (auto* b : panel->shownButtons()) shown.push_back(b->identifier());
    EXPECT_EQ(shown, c.buttons);
    int visible = 0;
    // Counts visibility over all five outlets, so a platform missing from the case must be really
    // hidden and not just left out of shownButtons.
    for (auto* b : {panel->btnFriend.get(), panel->btnWechat.get(), panel->btnSpace.get(), panel->btnQQ.get(),
                    panel->btnSina.get()})
      visible += b->isHidden() ? 0 : 1;
    EXPECT_EQ(visible, static_cast<int>(c.buttons.size()));
    // The row sits 16 points below the bottom edge of the title label.
    const double top = panel->labelTitle->frame().maxY() + 16;
    for (size_t i = 0; i < c.lefts.size(); ++i) {
      EXPECT_EQ(panel->shownButtons()[i]->frame(), Rect(c.lefts[i], top, 32, 32)) << i;
    }
    // Only the full five-button row is snapshotted.
    if (c.buttons.size() == 5) h.snapshot("share_panel_every_platform");
    // Taken off before the next case installs a different set, so each case checks a freshly
    // loaded panel.
    panel->removeFromSuperview();
  }
}

// The landscape camera screen's part: its name, which turns the interface to landscape.
class LandscapeScreenStandIn : public ZVBaseViewController {
 public:
  const char* className() const override { return "zvLandscapeRecordViewController"; }
  // Answers true for the landscape name and defers every other name to the base class, so a kind
  // check by that name sees a landscape screen.
  bool isKindOf(std::string_view n) const override {
    return n == "zvLandscapeRecordViewController" || ZVBaseViewController::isKindOf(n);
  }
};

TEST_F(ShareTest, LandscapeCameraScreenPlacesThePanelBesideItsLiveButton) {
  install({"wxsession", "qq", "qzone", "sina"});
  // A stored token makes the Weibo toggle start on, which the test checks after loading.
  ZVPreferences::setObject(Json("wb-token-landscape"), ZVPreferenceKeys::kSinaWeiboToken);
  auto screen = std::make_shared<LandscapeScreenStandIn>();
  screen->showNavigationBar = false;
  nav_->pushViewController(screen, false);
  h.rotate(platform::ui::Orientation::LandscapeLeft);
  nav_->setNavigationBarHidden(true);
  h.settle();
  screen->view()->setBackgroundColor(platform::ui::Color::rgb255(52, 73, 94));
  const double width = screen->view()->bounds().width();
  // Confirms the rotation took effect before anything is placed by width.
  ASSERT_GT(width, screen->view()->bounds().height());
  auto live = platform::ui::Button::make(Rect(width - 90, 150, 70, 70));
  live->setTitle(std::string("开播"));
  live->setBackgroundColor(platform::ui::Color::rgb255(255, 119, 0));
  live->setCornerRadius(35);
  screen->view()->addSubview(live);
  auto panel = RecorderShareView::loadFromNibInViewController(screen.get());
  // The live button starts at width - 90, and the panel ends at width - 90 - 260 + 250 = width -
  // 100, leaving a 10-point gap to its left.
  panel->setFrame(Rect(width - 90 - 260, 140, 250, 90));
  screen->view()->addSubview(panel);
  // Kept in the fixture's panels list like the panels that loadPanel returns.
  panels.push_back(panel);
  h.settle();
  EXPECT_EQ(panel->shownButtons().size(), 5u);
  EXPECT_TRUE(panel->isSinaSelected());
  EXPECT_EQ(panel->selectedButton(), panel->btnFriend.get());
  h.snapshot("share_panel_landscape_camera_screen");
  // Turns back to portrait so the harness is not left in landscape.
  h.rotate(platform::ui::Orientation::Portrait);
}

TEST_F(ShareTest, LookTagsAndSelectedImages) {
  install({"wxsession", "qq", "sina"});
  auto panel = loadPanel();
  EXPECT_EQ(panel->cornerRadius(), 6);
  EXPECT_EQ(panel->backgroundColor(), platform::ui::Color(0, 0, 0, 0.2));
  // Tag 412343 is skipped in this set, and the final check confirms no view in the panel carries
  // it.
  const std::vector<std::pair<platform::ui::Button*, int64_t>> tags = {{panel->btnFriend.get(), 412341},
                                                                       {panel->btnWechat.get(), 412342},
                                                                       {panel->btnSpace.get(), 412344},
                                                                       {panel->btnQQ.get(), 412345},
                                                                       {panel->btnSina.get(), 421343}};
  for (auto [button, tag] : tags) {
    EXPECT_EQ(button->tag(), tag);
    EXPECT_NE(button->imageForState(platform::ui::control_state::Selected), nullptr) << tag;
    EXPECT_NE(button->imageForState(platform::ui::control_state::Normal), nullptr) << tag;
  }
  EXPECT_EQ(panel->viewWithTag(412343), nullptr);
}

TEST_F(ShareTest, NewPanelStartsOnWeChatTimelineWhateverTheLastOneChose) {
  install({"wxsession", "qq"});
  auto first = loadPanel();
  ASSERT_EQ(first->selectedButton(), first->btnFriend.get());
  // Loading the panel already writes the default choice's tag to preferences.
  EXPECT_EQ(pref(ZVPreferenceKeys::kShareSelectedButtonTag), Json(412341));
  ASSERT_TRUE(h.tap(first->btnQQ.get()));
  EXPECT_EQ(first->selectedButton(), first->btnQQ.get());
  EXPECT_FALSE(first->btnFriend->isSelected());
  EXPECT_EQ(pref(ZVPreferenceKeys::kShareSelectedButtonTag), Json(412345));

  first->removeFromSuperview();
  // The stored 412345 from the first panel is ignored, and the new panel writes 412341 back.
  auto second = loadPanel();
  EXPECT_EQ(second->selectedButton(), second->btnFriend.get());
  EXPECT_TRUE(second->btnFriend->isSelected());
  EXPECT_FALSE(second->btnQQ->isSelected());
  EXPECT_EQ(pref(ZVPreferenceKeys::kShareSelectedButtonTag), Json(412341));
  h.snapshot("share_panel_wechat_timeline_chosen");
}

TEST_F(ShareTest, WithoutWeChatNothingIsChosenAndStartAnswersNoAtOnce) {
  install({"qq"});
  auto panel = loadPanel();
  EXPECT_EQ(panel->selectedButton(), nullptr);
  EXPECT_FALSE(panel->btnFriend->isSelected());
  EXPECT_TRUE(pref(ZVPreferenceKeys::kShareSelectedButtonTag).is_null());
  std::vector<bool> results;
  panel->startShareWithCompletion([&](bool ok) { results.push_back(ok); });
  // The completion runs synchronously inside the start call, because no platform is chosen and
  // Weibo is not installed.
  EXPECT_EQ(results, std::vector<bool>{false});  // before any turn of the run loop
  // A minute of virtual time adds no second call and no share.
  h.step(60);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(calls("share").empty());
}

TEST_F(ShareTest, TappingTheChosenPlatformClearsTheChoice) {
  install({"wxsession", "qq"});
  auto panel = loadPanel();
  // Tapping the already chosen button clears the choice and removes the stored tag.
  ASSERT_TRUE(h.tap(panel->btnFriend.get()));
  EXPECT_EQ(panel->selectedButton(), nullptr);
  EXPECT_FALSE(panel->btnFriend->isSelected());
  EXPECT_TRUE(pref(ZVPreferenceKeys::kShareSelectedButtonTag).is_null());
  ASSERT_TRUE(h.tap(panel->btnWechat.get()));
  EXPECT_EQ(panel->selectedButton(), panel->btnWechat.get());
  EXPECT_EQ(pref(ZVPreferenceKeys::kShareSelectedButtonTag), Json(412342));
  // The Weibo toggle never becomes the chosen platform.
  panel->shareClick(panel->btnSina.get());
  EXPECT_EQ(panel->selectedButton(), panel->btnWechat.get());
  // A null sender is also ignored and keeps the current choice.
  panel->shareClick(nullptr);
  EXPECT_EQ(panel->selectedButton(), panel->btnWechat.get());
}

TEST_F(ShareTest, WeiboToggleAuthorisesOnlyWithoutToken) {
  install({"sina"});
  // Scripts the simulator's authorisation to answer 200 with this token.
  weiboLoginAnswers(200, "wb-token-0123456789");
  auto panel = loadPanel();
  EXPECT_FALSE(panel->isSinaSelected());

  // No token: turning the toggle on asks for the authorisation, which stores the token.
  ASSERT_TRUE(h.tap(panel->btnSina.get()));
  EXPECT_TRUE(panel->isSinaSelected());
  EXPECT_EQ(pref(ZVPreferenceKeys::kShareIsSinaButtonSelected), Json(true));
  // The authorisation is asynchronous, so the token appears only after settling.
  h.settle();
  ASSERT_EQ(calls("login").size(), 1u);
  EXPECT_EQ(ZVShareManager::sharedInstance().wbToken(), std::optional<std::string>("wb-token-0123456789"));
  EXPECT_EQ(pref(ZVPreferenceKeys::kSinaWeiboToken), Json("wb-token-0123456789"));
  // The token lives in the secure file, never in the plain preferences or the journal.
  EXPECT_FALSE(platform::PreferencesStore::standard()->contains(ZVPreferenceKeys::kSinaWeiboToken));
  for (const auto& e : platform::services::journal()) EXPECT_EQ(e.detail.find("wb-token-0123456789"), std::string::npos);

  // Off removes the flag; on again with the token asks nothing.
  ASSERT_TRUE(h.tap(panel->btnSina.get()));
  EXPECT_FALSE(panel->isSinaSelected());
  EXPECT_TRUE(pref(ZVPreferenceKeys::kShareIsSinaButtonSelected).is_null());
  ASSERT_TRUE(h.tap(panel->btnSina.get()));
  h.settle();
  // With a token held, turning the toggle on again makes no second login request.
  EXPECT_EQ(calls("login").size(), 1u);

  // A stored token turns the toggle on in the next panel.
  auto next = loadPanel();
  EXPECT_TRUE(next->isSinaSelected());
  EXPECT_TRUE(next->btnSina->isSelected());
}

TEST_F(ShareTest, FailedOrCancelledAuthorisationLeavesTheToggleOnWithoutToken) {
  install({"sina", "wxsession"});
  // 5010 is the code the completion test treats as cancelled, and 500 is a failure; neither may
  // leave a token.
  for (int code : {5010, 500}) {
    SCOPED_TRACE(code);
    // Each iteration starts without a token, since the previous one may have left state behind.
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kSinaWeiboToken);
    weiboLoginAnswers(code, "never-kept");
    auto panel = loadPanel();
    ASSERT_TRUE(h.tap(panel->btnSina.get()));
    h.settle();
    EXPECT_TRUE(panel->isSinaSelected());
    EXPECT_FALSE(ZVShareManager::sharedInstance().wbToken().has_value());
    EXPECT_TRUE(pref(ZVPreferenceKeys::kSinaWeiboToken).is_null());
    // Starting posts nothing to Weibo.
    reportShare("wxtimeline", Json{{"code", 200}});
    std::optional<bool> result;
    panel->startShareWithCompletion([&](bool ok) { result = ok; });
    h.settle();
    EXPECT_EQ(result, std::optional<bool>(true));
  }
  // Checked after both iterations: neither failure led to any Weibo post.
  EXPECT_EQ(count(kWeiboPath), 0u);
}

TEST_F(ShareTest, WeiboMissingDropsTheStoredTokenAndTheToggle) {
  // The token is stored before the panel loads, so loading with Weibo missing is what removes it.
  ZVPreferences::setObject(Json("wb-token-abc"), ZVPreferenceKeys::kSinaWeiboToken);
  install({"wxsession"});
  auto panel = loadPanel();
  EXPECT_FALSE(panel->isSinaSelected());
  EXPECT_FALSE(panel->btnSina->isSelected());
  EXPECT_TRUE(pref(ZVPreferenceKeys::kSinaWeiboToken).is_null());
}

TEST_F(ShareTest, StartSharesTheChosenPlatformOnceWithTheRoomsContent) {
  install({"wxsession", "qq", "qzone"});
  struct Case {
    const char* platform;
    int64_t tag;
  };
  for (const Case& c : {Case{"wxtimeline", 412341}, Case{"wxsession", 412342}, Case{"qzone", 412344},
                        Case{"qq", 412345}}) {
    SCOPED_TRACE(c.platform);
    // Resets the service and journal per case, so calls("share") and shareContent see only this
    // case.
    ShareService::shared().resetForTests();
    platform::services::clearJournal();
    reportShare(c.platform, Json{{"code", 200}});
    auto panel = loadPanel();
    auto* button = dynamic_cast<platform::ui::Button*>(panel->viewWithTag(c.tag));
    ASSERT_NE(button, nullptr);
    // Taps only when needed, because tapping the already chosen button would clear the choice.
    if (panel->selectedButton() != button) {
      ASSERT_TRUE(h.tap(button));
    }
    ASSERT_EQ(panel->selectedButton(), button);

    int calledYes = 0, calledNo = 0;
    panel->startShareWithCompletion([&](bool ok) { (ok ? calledYes : calledNo)++; });
    h.settle();
    EXPECT_EQ(calledYes, 1);
    EXPECT_EQ(calledNo, 0);
    // Exactly one interactive share, no second post of the same text.
    auto shares = calls("share");
    ASSERT_EQ(shares.size(), 1u);
    // rfind with position 0 checks for a prefix: the detail must begin with the platform and the
    // owner description.
    EXPECT_EQ(shares[0].detail.rfind(std::string(c.platform) + " over ShareOwnerStandIn in controller", 0), 0u)
        << shares[0].detail;
    auto content = ShareService::shared().shareContent();
    ASSERT_EQ(content.links.size(), 1u);
    EXPECT_EQ(content.links[0], std::make_pair(std::string(c.platform), expectedLink()));
    // Only the WeChat timeline tag gets message type 3; every other platform gets 0.
    EXPECT_EQ(content.weChatTimelineMessageType, c.tag == 412341 ? 3 : 0);
    EXPECT_EQ(content.title, room->room_name->str());
    ASSERT_TRUE(content.urlResource.has_value());
    EXPECT_EQ(content.urlResource->type, 1);
    EXPECT_EQ(content.urlResource->url, *room->room_src);
    EXPECT_EQ(content.text, expectedText());
    EXPECT_EQ(content.image, nullptr);
    EXPECT_EQ(ShareService::shared().supportedInterfaceOrientations(), 24u);
    // The click names the platform.
    const Json clicks = pref(ZVPreferenceKeys::kPushClickData);
    ASSERT_TRUE(clicks.is_array() && !clicks.empty());
    EXPECT_EQ(clicks.back()["u"], "ioslive_share");
    EXPECT_EQ(clicks.back()["p"], "sharetype");
    EXPECT_EQ(clicks.back()["e"], c.platform);
  }
}

// The streamer's nickname stays as the platform gave it (a sign-in re-uses it); the text people
// read in a share holds it as one clean line.
TEST_F(ShareTest, HostileNicknameIsOneCleanLineInTheShareText) {
  // The share text is this fixed prefix, the nickname, and this fixed suffix with the room id; the
  // checks cut the nickname part out between them.
  const std::string head = "【", tail = "】正在岚舟直播间【" + room->room_id->forSending() + "】开播了～快来围观吧";
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    ZVSessionStore::sharedInstance().userModel()->nickname = zv::received::Id(hostile.text);
    const std::string text = RecorderShareView::shareText();
    ASSERT_EQ(text.rfind(head, 0), 0u);
    // Guards the substr calls below against a text shorter than prefix and suffix together.
    ASSERT_GE(text.size(), head.size() + tail.size());
    ASSERT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_TRUE(testsupport::isOneCleanLine(text.substr(head.size(), text.size() - head.size() - tail.size()),
                                            zv::received::Field::Name));
    // The stored nickname is left exactly as received; only the share text is cleaned.
    EXPECT_EQ(zvForSending(ZVSessionStore::sharedInstance().userModel()->nickname), hostile.text);
  }
}

TEST_F(ShareTest, CompletionRunsOnceAtTheReportOrAfterTheBound) {
  install({"wxsession"});
  struct Case {
    const char* name;
    Json script;
    // Zero means the report arrives while settling; 30 is the bound used when the report is
    // missing or too late.
    double reportAfter;        // seconds until the completion runs
    std::optional<bool> value;
  };
  const std::vector<Case> cases = {
      {"success", Json{{"code", 200}}, 0, true},
      {"cancelled", Json{{"code", 5010}}, 0, false},
      {"failure later", Json{{"code", 500}, {"delay_seconds", 12}}, 12, false},
      {"never reports", Json{{"report", false}}, 30, false},
      {"reports after the bound", Json{{"code", 200}, {"delay_seconds", 45}}, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reportShare("wxtimeline", c.script);
    auto panel = loadPanel();
    std::vector<bool> results;
    panel->startShareWithCompletion([&](bool ok) { results.push_back(ok); });
    // Steps to half a second before the expected time to prove nothing ran early, then crosses it.
    // For example, "failure later" waits 11.5 seconds with the panel still sharing, then gets
    // false at 12.
    if (c.reportAfter > 0) {
      h.step(c.reportAfter - 0.5);
      EXPECT_TRUE(results.empty());
      EXPECT_TRUE(panel->isSharing());
      h.step(0.5);
    } else {
      h.settle();
    }
    EXPECT_EQ(results, std::vector<bool>{*c.value});
    // A late report finds nothing to complete.
    h.step(60);
    // A report after the completion has run must neither call it again nor restart sharing.
    panel->didFinishShare(200);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_FALSE(panel->isSharing());
  }
}

TEST_F(ShareTest, SecondStartEndsTheWaitingOneFirst) {
  install({"wxsession"});
  // The first start is scripted never to report, so only the second start can end it.
  reportShare("wxtimeline", Json{{"report", false}});
  auto panel = loadPanel();
  std::vector<std::string> order;
  panel->startShareWithCompletion([&](bool ok) { order.push_back(ok ? "first yes" : "first no"); });
  reportShare("wxtimeline", Json{{"code", 200}});
  panel->startShareWithCompletion([&](bool ok) { order.push_back(ok ? "second yes" : "second no"); });
  h.settle();
  // Stepping past the 30-second bound shows the first completion is not called a second time.
  h.step(40);
  EXPECT_EQ(order, (std::vector<std::string>{"first no", "second yes"}));
}

TEST_F(ShareTest, WeiboStatusCarriesTheTextAndTheLink) {
  // Registers the token with the simulator, passing 0 where the token-error test passes the error
  // code to answer.
  sim_->setWeiboToken("wb-token-ok", 0);
  ZVPreferences::setObject(Json("wb-token-ok"), ZVPreferenceKeys::kSinaWeiboToken);
  install({"sina", "wxsession"});
  std::vector<std::string> lines;
  platform::setLogSink([&](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
  auto panel = loadPanel();
  ASSERT_TRUE(panel->isSinaSelected());
  // Tapping the default WeChat timeline clears it, leaving Weibo as the only target.
  ASSERT_TRUE(h.tap(panel->btnFriend.get()));  // only Weibo
  ASSERT_EQ(panel->selectedButton(), nullptr);
  std::vector<bool> results;
  panel->startShareWithCompletion([&](bool ok) { results.push_back(ok); });
  // With no platform chosen, the completion answers false at once, yet the Weibo post still goes
  // out.
  EXPECT_EQ(results, std::vector<bool>{false});
  ASSERT_TRUE(waitForRequests(kWeiboPath, 1));
  auto post = sim_->requestsFor(kWeiboPath).back();
  EXPECT_TRUE(post.accepted) << post.refusal;
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.param("access_token"), "wb-token-ok");
  // The status is the share text followed directly by the link.
  EXPECT_EQ(post.param("status"), expectedText() + expectedLink());
  EXPECT_EQ(post.rawQuery, "");  // the token never rides in the address
  // The link: the base, the room's url exactly as held, "?fromuid=" and the uid.
  EXPECT_EQ(RecorderShareView::shareLink(), "http://www.zvlive.local/room/share/" + room->room_id->forSending() + "?fromuid=" + uid_);
  // The link joins base and room url with no separator, as the missing slash here shows.
  room->url = std::string("room-without-slash");
  EXPECT_EQ(RecorderShareView::shareLink(), "http://www.zvlive.local/room/shareroom-without-slash?fromuid=" + uid_);
  // Waits for at least one log line, then checks that no line contains the token.
  ASSERT_TRUE(waitFor([&] { return !lines.empty(); }));
  for (const auto& l : lines) EXPECT_EQ(l.find("wb-token-ok"), std::string::npos) << l;
  EXPECT_TRUE(ZVShareManager::sharedInstance().wbToken().has_value());
}

TEST_F(ShareTest, TokenErrorsForgetTheTokenOtherErrorsKeepIt) {
  install({"sina"});
  struct Case {
    int code;
    bool forgets;
  };
  for (const Case& c : {Case{21315, true}, Case{21314, true}, Case{21316, true}, Case{21317, true},
                        Case{21327, true}, Case{21332, false}, Case{20019, false}}) {
    SCOPED_TRACE(c.code);
    const std::string token = "wb-token-" + std::to_string(c.code);
    if (c.code != 21332) sim_->setWeiboToken(token, c.code);  // 21332: a token Weibo does not know
    ZVPreferences::setObject(Json(token), ZVPreferenceKeys::kSinaWeiboToken);
    auto panel = loadPanel();
    ASSERT_TRUE(panel->isSinaSelected());
    const size_t before = count(kWeiboPath);
    panel->startShareWithCompletion([](bool) {});
    ASSERT_TRUE(waitForRequests(kWeiboPath, before + 1));
    // For the keeping cases the condition is true at once, so the extra step below gives any late
    // removal time to show.
    ASSERT_TRUE(waitFor([&] { return !c.forgets || !ZVShareManager::sharedInstance().wbToken(); }));
    h.step(1);
    EXPECT_EQ(ZVShareManager::sharedInstance().wbToken().has_value(), !c.forgets);
    EXPECT_EQ(pref(ZVPreferenceKeys::kSinaWeiboToken).is_null(), c.forgets);
    // The next panel starts with the toggle off only after a token error.
    EXPECT_EQ(loadPanel()->isSinaSelected(), !c.forgets);
  }
}

TEST_F(ShareTest, WeiboClientKeepsTheTokenOffPlainNetworks) {
  using platform::net::WeiboClient;
  // https may carry the token to any host, while http may do so only to loopback hosts.
  EXPECT_TRUE(WeiboClient::mayCarryToken("https://api.example.org/2/statuses/update.json"));
  EXPECT_TRUE(WeiboClient::mayCarryToken("http://127.0.0.1:18080/weibo/2/statuses/update.json"));
  EXPECT_TRUE(WeiboClient::mayCarryToken("http://localhost/x"));
  EXPECT_FALSE(WeiboClient::mayCarryToken("http://api.example.org/2/statuses/update.json"));
  // A loopback name placed before an @ is user info, not the host, so it is refused.
  EXPECT_FALSE(WeiboClient::mayCarryToken("http://127.0.0.1@evil.example.org/x"));
  EXPECT_FALSE(WeiboClient::mayCarryToken("ftp://127.0.0.1/x"));
  EXPECT_FALSE(WeiboClient::mayCarryToken(""));

  // A plain-network base sends nothing and keeps the token.
  patch(Json{{"share", {{"weibo_api_base", "http://weibo.example.invalid/"}}}});
  ZVShareManager::sharedInstance().setWbToken(std::string("wb-token-x"));
  ZVShareManager::sendWeiboMessage("hello");
  h.step(1);
  EXPECT_EQ(count("weibo/2/statuses/update.json"), 0u);
  EXPECT_TRUE(ZVShareManager::sharedInstance().wbToken().has_value());
}

TEST_F(ShareTest, PanelGoneBeforeTheReportCallsNothing) {
  install({"wxsession"});
  reportShare("wxtimeline", Json{{"code", 200}, {"delay_seconds", 5}});
  int calls = 0;
  {
    auto panel = loadPanel();
    panel->startShareWithCompletion([&](bool) { ++calls; });
    panel->removeFromSuperview();
    // With the panel off screen and gone from the fixture's list, neither the report at 5 seconds
    // nor the 30-second bound may run the completion.
    panels.clear();
  }
  h.step(40);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace sharetest

// The chat view as the danmaku manager's delegate: the rows each callback adds, the
// notifications it posts, what goes on to its own delegate, and the hop to the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "danmaku/notices/zv_danmaku_notices.h"
#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/api/session_store.h"
#include "platform/store/notification_center.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Rect;

// Records each call the chat view forwards as one string naming the call and its arguments, so a
// test compares the whole forwarded sequence in order; gifts also keeps each gift model for field
// checks.
struct RecordingDelegate : ZVChatViewDelegate {
  std::vector<std::string> calls;
  std::vector<ZVGiftPanelModel> gifts;
  void danmuNoticationCloseRoom(int64_t code, const std::string& message) override {
    calls.push_back("close " + std::to_string(code) + " " + message);
  }
  void setPersonNum(const std::string& text, int64_t number) override {
    calls.push_back("person " + text + " " + std::to_string(number));
  }
  void userSendGift(const ZVGiftPanelModel& gift) override {
    calls.push_back("gift");
    gifts.push_back(gift);
  }
  void connectToServerSuccess() override { calls.push_back("success"); }
  void connectToServerFailure() override { calls.push_back("failure"); }
  void connectServerDisconnect() override { calls.push_back("disconnect"); }
  void endShowingShowTime() override { calls.push_back("end show"); }
  void socketRoomHasIllegal(uint64_t kind, const std::string& content) override {
    calls.push_back("illegal " + std::to_string(kind) + " " + content);
  }
  void socketRoomIllegalPass(uint64_t kind) override { calls.push_back("pass " + std::to_string(kind)); }
};

class ChatIntakeTest : public ::testing::Test {
 protected:
  // Each test starts with an empty session store and manager registry, a 320 by 400 chat view in
  // the harness window, the recording delegate and an online label, and observers whose posts land
  // in posted_.
  void SetUp() override {
    ZVSessionStore::sharedInstance().resetForTests();
    zvDanmukuManagerDictionary::sharedInstance().removeAllRecords();
    view_ = std::make_shared<ZVChatView>(Rect(0, 0, 320, 400));
    delegate_ = std::make_shared<RecordingDelegate>();
    view_->danmuDelegate = delegate_;
    view_->labOnline = std::make_shared<platform::ui::Label>();
    harness_.window()->addSubview(view_);
    // The chat-line broadcast, gift airing, medal and week-rank notices are watched; each post is
    // stored as its name plus the model under kModelKey, so tests can check both the order of
    // posts and which object was posted.
    for (const char* name : {zvnotice::kBroadcastDanmuDidRecive, zvnotice::kReceiveGiftAiring,
                             zvnotice::kAchieveMedal, zvnotice::kSocketWeekRankLvlUp})
      ids_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          this, name, [this](const platform::Notification& n) {
            posted_.push_back({n.name, n.userObject<ZVDanMuModel>(zvnotice::kModelKey)});
          }));
    // settle runs the view's set-up work queued for the main thread before the test begins, so
    // every row and post checked afterwards comes from the test's own calls.
    harness_.settle();
  }
  void TearDown() override {
    // Observers go by id before the view is dropped, so later posts no longer call into this
    // fixture's lambda.
    for (auto id : ids_) platform::NotificationCenter::defaultCenter().removeObserver(id);
    view_.reset();
    ZVSessionStore::sharedInstance().resetForTests();
  }
  // Renders each row as "type:content", e.g. a system notice with content X becomes "0:X", so a
  // whole row list compares in one assertion.
  std::vector<std::string> contents() const {
    std::vector<std::string> out;
    for (const auto& m : view_->arrayDanmuModel) out.push_back(std::to_string(m->type) + ":" + m->content);
    return out;
  }

  testsupport::UiHarness harness_;
  std::shared_ptr<ZVChatView> view_;
  std::shared_ptr<RecordingDelegate> delegate_;
  std::vector<platform::NotificationCenter::ObserverId> ids_;
  std::vector<std::pair<std::string, ZVDanMuModelPtr>> posted_;
};

// Only the three notices become type-0 rows: danmuOtherError shows its text but reaches no
// delegate call, while the end of show time and the two illegal-content calls are forwarded with
// their arguments and add no row.
TEST_F(ChatIntakeTest, ConnectionNoticesAndForwards) {
  view_->connectToServerSuccess();
  view_->connectToServerFailure();
  view_->danmuOtherError("正在连接弹幕服务器");
  view_->endShowingShowTime();
  view_->socketRoomHasIllegal(2, "违规");
  view_->socketRoomIllegalPass(2);
  EXPECT_EQ(contents(), (std::vector<std::string>{"0:弹幕连接成功", "0:弹幕连接失败,正在重连中...", "0:正在连接弹幕服务器"}));
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"success", "failure", "end show", "illegal 2 违规", "pass 2"}));
}

TEST_F(ChatIntakeTest, OneFailureNoticePerOutageAndOneLineWhenChatIsBack) {
  // An outage of four failed attempts and two logins the server dropped again, then a session
  // that lasted; a second outage; then a stop and a new start.
  view_->connectToServerSuccess();
  // Lasting right after the first login adds nothing, as there is no outage yet to end.
  view_->connectionLasted();
  // Loop trace: the failure at i 0 shows its line and starts the outage; the failures at i 1 to 3
  // and the logins after i 1 and i 3 fall inside it and stay silent.
  for (int i = 0; i < 4; ++i) {
    view_->connectToServerFailure();
    if (i % 2 == 1) view_->connectToServerSuccess();
  }
  // This login is silent too; the first lasting session then ends the outage with the back line
  // and the second adds nothing.
  view_->connectToServerSuccess();
  view_->connectionLasted();
  view_->connectionLasted();
  // A second outage: the first failure shows its line, the second does not.
  view_->connectToServerFailure();
  view_->connectToServerFailure();
  // The stop shows the closing line and ends the broadcast, so the next login shows a fresh
  // success line.
  view_->connectServerDisconnect();
  view_->connectToServerSuccess();
  // Six failures and five logins give six rows in all: two failure lines, two success lines, one
  // back line and one closing line.
  EXPECT_EQ(contents(), (std::vector<std::string>{"0:弹幕连接成功", "0:弹幕连接失败,正在重连中...", "0:弹幕连接已恢复",
                                                  "0:弹幕连接失败,正在重连中...", "0:弹幕连接关闭", "0:弹幕连接成功"}));
  // The host still hears of every attempt.
  EXPECT_EQ(std::count(delegate_->calls.begin(), delegate_->calls.end(), "failure"), 6);
}

TEST_F(ChatIntakeTest, EveryOutageShowsItsFailureEveryReturnItsBackLineAndEachBroadcastOneSuccess) {
  // The manager's calls, one letter each: S login, F failed attempt, B chat flows again, L a
  // session lasted, D stop; and the lines the chat shows for them.
  const std::string kS = "0:弹幕连接成功", kF = "0:弹幕连接失败,正在重连中...", kB = "0:弹幕连接已恢复",
                    kD = "0:弹幕连接关闭";
  // Each case is a call string fed in order to a fresh view, and the rows that must result; e.g.
  // "SFBLF": S shows connected, F starts an outage, B ends it with the back line, L adds nothing
  // after it, F starts a new outage.
  const struct {
    const char* calls;
    std::vector<std::string> shown;
  } cases[] = {
      // A session that flows and then dies before it lasts is a new outage, again and again.
      {"SFBFB", {kS, kF, kB, kF, kB}},
      {"SFFBSFFB", {kS, kF, kB, kF, kB}},
      // Its end after it lasted, too; the lasting itself adds nothing after the back line.
      {"SFBLF", {kS, kF, kB, kF}},
      {"SFBLLFBL", {kS, kF, kB, kF, kB}},
      // Lasting without chat ends the outage with the back line; a login inside one says nothing.
      {"SFSLF", {kS, kF, kB, kF}},
      {"SFBSSB", {kS, kF, kB}},
      // One success line a broadcast: a login answered twice, or again after a lasting session,
      // says nothing more.
      {"SS", {kS}},
      {"SLSS", {kS}},
      {"SFSBS", {kS, kF, kB}},
      // Failures before the broadcast's chat was ever up: whatever says it is up first (a login,
      // chat that flows, a session that lasted) says it is connected, not back; the next
      // outage's return is the back line.
      {"FS", {kF, kS}},
      {"FFSS", {kF, kS}},
      {"FBS", {kF, kS}},
      {"FLB", {kF, kS}},
      {"FSFB", {kF, kS, kF, kB}},
      {"FBFB", {kF, kS, kF, kB}},
      {"FSLFL", {kF, kS, kF, kB}},
      // A stop ends the broadcast: the next start begins afresh.
      {"SFBDSF", {kS, kF, kB, kD, kS, kF}},
      {"FDSB", {kF, kD, kS}},
      {"FSDFB", {kF, kS, kD, kF, kS}},
  };
  // A fresh view per case, so no outage or success state carries over; it is not put in the window
  // and has no delegate, which these row checks do not need.
  for (const auto& c : cases) {
    view_ = std::make_shared<ZVChatView>(Rect(0, 0, 320, 400));
    for (const char* call = c.calls; *call; ++call) {
      switch (*call) {
        case 'S': view_->connectToServerSuccess(); break;
        case 'F': view_->connectToServerFailure(); break;
        case 'B': view_->chatBack(); break;
        case 'L': view_->connectionLasted(); break;
        case 'D': view_->connectServerDisconnect(); break;
      }
    }
    // Streaming the call string names the failing case in the output.
    EXPECT_EQ(contents(), c.shown) << c.calls;
  }
}

TEST_F(ChatIntakeTest, DisconnectDrawsAtOnceReleasesTheTickASecondLaterAndTheNextRowRestartsIt) {
  // The closing notice is drawn without waiting for a tick, and the delegate hears of the stop.
  view_->connectServerDisconnect();
  EXPECT_EQ(view_->tableView->numberOfRows(0), 1) << "the closing notice is drawn at once";
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"disconnect"}));
  // Steps of 0.9 s and then 0.2 s bracket the release: the tick still exists at 0.9 s and is gone
  // by 1.1 s.
  harness_.step(0.9);
  EXPECT_TRUE(view_->gcdTimer);
  harness_.step(0.2);
  EXPECT_FALSE(view_->gcdTimer);
  // Any new row restarts the tick, and one 0.2 s step later that row is drawn as the second row.
  view_->danmuOtherError("重新连接");
  EXPECT_TRUE(view_->gcdTimer);
  harness_.step(0.2);
  EXPECT_EQ(view_->tableView->numberOfRows(0), 2);
}

TEST_F(ChatIntakeTest, ChatLinesBecomeRowsAndAreBroadcast) {
  // The first line becomes a type-2 row with its sender id, name and message id, flagged to show
  // as broadcast and coloured fd6a07; the second, with other arguments, gets the default ffffff
  // and no broadcast flag.
  view_->socketDanmuDidRead("主播好", "42", "ic1", "小明", "m1", 3, false, true, 25, 1, 2, 3, 4);
  view_->socketDanmuDidRead("普通", "43", "", "小红", "m2", 0, false, true, 5, 0, 0, 0, 9);
  ASSERT_EQ(view_->arrayDanmuModel.size(), 2u);
  const auto& m = *view_->arrayDanmuModel[0];
  EXPECT_EQ(m.type, 2);
  EXPECT_EQ(m.suid, "42");
  EXPECT_EQ(m.userName, "小明");
  EXPECT_EQ(m.chatmsgid, "m1");
  EXPECT_TRUE(m.showAsBroadcast);
  EXPECT_EQ(m.color, "fd6a07");
  EXPECT_EQ(view_->arrayDanmuModel[1]->color, "ffffff") << "an unknown colour index takes the default";
  EXPECT_FALSE(view_->arrayDanmuModel[1]->showAsBroadcast);
  // Each line is posted once; the first post carries the very row object held in arrayDanmuModel,
  // compared by pointer.
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0].first, "BroadcastDanmuDidReciveNoticeKey");
  EXPECT_EQ(posted_[0].second, view_->arrayDanmuModel[0]);
}

TEST_F(ChatIntakeTest, EntriesLevelUpsRanksMedalsAndAirings) {
  // Only the level-20 entry gives a welcome row and level 19 gives none, so the threshold lies at
  // level 20.
  view_->socketDanmuHasNewUserEnter("低级", "1", 19, 0, true, 0, 0, 0);
  view_->socketDanmuHasNewUserEnter("高级", "2", 20, 1, false, 1, 1, 2);
  view_->socketUserLevelUpgradeWithUserName("升级者", 30);
  auto rank = std::make_shared<ZVDanMuModel>();
  rank->type = 6;
  // A week-rank model becomes its own row and is posted unchanged; nullptr gives neither.
  view_->socketWeekRankLvlUp(rank);
  view_->socketWeekRankLvlUp(nullptr);
  auto medal = std::make_shared<ZVDanMuModel>();
  medal->type = 4;
  // A medal needs both a name and an id: the first two calls give nothing, and only the third adds
  // the type-4 row and its post.
  view_->socketAchieveGiftTitleWithUserName("", "5", 3, medal);
  view_->socketAchieveGiftTitleWithUserName("有名", "", 3, medal);
  view_->socketAchieveGiftTitleWithUserName("有名", "5", 3, medal);
  // A gift airing adds no row; it is only posted, as a type-9 model carrying the sender and owner
  // names.
  view_->socketDanmuReceiveGiftAiring("送礼者", "主播甲", "r1", "火箭");
  // Hence four rows: welcome, level-up (type 8, empty content, userLevel 30), rank and medal.
  EXPECT_EQ(contents(), (std::vector<std::string>{"3:欢迎高级进入直播间", "8:", "6:", "4:"}));
  EXPECT_EQ(view_->arrayDanmuModel[1]->userLevel, 30);
  ASSERT_EQ(posted_.size(), 3u);
  EXPECT_EQ(posted_[0].first, "SocketWeekRankLvlUpNoticeKey");
  EXPECT_EQ(posted_[0].second, rank);
  EXPECT_EQ(posted_[1].first, "AchieveMedalNoticeKey");
  EXPECT_EQ(posted_[2].first, "ReceiveGiftAiringNoticeKey");
  EXPECT_EQ(posted_[2].second->type, 9);
  EXPECT_EQ(posted_[2].second->userName, "送礼者");
  EXPECT_EQ(posted_[2].second->ownerName, "主播甲");
}

TEST_F(ChatIntakeTest, ClosedRoomByCodeOnlyWhenReasonAndEndLiveAreZero) {
  // closedRoomText maps codes 1 to 4, with 2 and 4 sharing one text; 0 and an unlisted code such
  // as 9 fall back to the general text.
  const std::pair<int64_t, const char*> cases[] = {
      {1, "房间被自己关闭"}, {2, "房间被超管关闭"}, {3, "房间被系统关闭"}, {4, "房间被超管关闭"}, {0, "房间被关闭"}, {9, "房间被关闭"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(ZVChatView::closedRoomText(code), text) << code;
  // Neither of these two calls, each with a 1 in one of the two middle arguments, adds a row or a
  // delegate call.
  view_->socketRoomNoticeRoomEndLive("r", 1, 0, 1);
  view_->socketDanmuNoticeRoomEndLive("r", 0, 1, 1);
  EXPECT_TRUE(view_->arrayDanmuModel.empty());
  // With both middle arguments 0, code 2 gives one row with that code's text and one close call
  // carrying code and text.
  view_->socketDanmuNoticeRoomEndLive("r", 0, 0, 2);
  EXPECT_EQ(contents(), (std::vector<std::string>{"0:房间被超管关闭"}));
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"close 2 房间被超管关闭"}));
}

TEST_F(ChatIntakeTest, AudienceCounts) {
  // Up to 10000 the count shows as given; above it, whole 万 with the rest dropped, e.g. 123456
  // gives 12; text that is not a number shows 0, and leading digits such as those in 77人 are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"10000", "10000"}, {"10001", "1万"}, {"123456", "12万"}, {"abc", "0"}, {"77人", "77"}};
  for (const auto& [uc, text] : cases) {
    view_->socketKeepLive(uc);
    EXPECT_EQ(view_->labOnline->text(), text) << uc;
  }
  // Each keep-live also passes the shown text and the number to the delegate; the second call, for
  // 10001, gives "person 1万 10001".
  EXPECT_EQ(delegate_->calls[1], "person 1万 10001");
}

TEST_F(ChatIntakeTest, GiftsAndPurchases) {
  auto gift = std::make_shared<ZVGiftModel>();
  gift->id = "g1";
  gift->name = zv::received::shown("飞机", zv::received::Field::GiftName);
  gift->type = ZVNumber(int64_t{2});
  // A pc of 1000 is expected back as giftPrice 10, that is, divided by 100.
  gift->pc = ZVNumber(int64_t{1000});
  ZVSessionStore::sharedInstance().setGiftCatalog({{"g1", gift}});
  // The catalog gift gives a row and a delegate gift carrying the catalog model, level "30" from
  // the int 30, sender 7 and hits 3 from the last argument.
  view_->socketUserSendGift("g1", "土豪", "7", "ic", 30, 0, true, 3);
  // An id missing from the catalog still adds a row, with an empty gift name, but no delegate
  // call.
  view_->socketUserSendGift("unknown", "路人", "8", "ic", 3, 0, true, 1);
  // The paid-membership call gives a row named 中级嘉护, not marked isNotManager, and a delegate gift
  // with no sender id.
  view_->socketDanmuReceiveJiaHu("守护者", "9", 0, "ic9", 40, 2, 1);
  ASSERT_EQ(view_->arrayDanmuModel.size(), 3u);
  EXPECT_EQ(view_->arrayDanmuModel[0]->giftName, "飞机");
  EXPECT_DOUBLE_EQ(view_->arrayDanmuModel[0]->giftPrice, 10);
  EXPECT_EQ(view_->arrayDanmuModel[1]->giftName, "") << "an unknown gift still gives a row";
  EXPECT_EQ(view_->arrayDanmuModel[2]->giftName, "中级嘉护");
  EXPECT_FALSE(view_->arrayDanmuModel[2]->isNotManager);
  ASSERT_EQ(delegate_->gifts.size(), 2u) << "nothing for the unknown gift";
  EXPECT_EQ(delegate_->gifts[0].giftModel, gift);
  EXPECT_EQ(delegate_->gifts[0].level, "30");
  EXPECT_EQ(delegate_->gifts[0].senderId, "7");
  EXPECT_EQ(delegate_->gifts[0].hits, 3);
  EXPECT_EQ(zvShown(delegate_->gifts[1].giftModel->name).str(), "中级嘉护");
  EXPECT_FALSE(delegate_->gifts[1].senderId);
}

TEST_F(ChatIntakeTest, ManagerChangesAndTheRefusedOwnLine) {
  auto user = std::make_shared<ZVUserModel>();
  user->uid = "me";
  // The session user's name; the refused own line must carry it.
  user->username = zv::received::Id("主播本人");
  ZVSessionStore::sharedInstance().setUserModel(user);
  // A last argument of false appoints and true removes; each adds a notice row and sets the
  // registry's manager flag for suid 11.
  view_->setAdministratorSuccessWithUserName("小王", "11", false);
  EXPECT_TRUE(zvDanmukuManagerDictionary::sharedInstance().isManagerForRecordWithSuid(std::string("11")));
  view_->setAdministratorSuccessWithUserName("小王", "11", true);
  EXPECT_FALSE(zvDanmukuManagerDictionary::sharedInstance().isManagerForRecordWithSuid(std::string("11")));
  // A refused send shows its text as the user's own type-2 row, marked isSelf.
  view_->senddanmufail("被拒绝的话");
  // The user's own entry adds no row even at level 50, above the welcome threshold.
  view_->socketDanmuHasNewUserEnter("我自己", "me", 50, 3, false, 0, 0, 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{"0:小王被任命管理员身份。", "0:小王被罢免管理员身份。", "2:被拒绝的话"}));
  EXPECT_TRUE(view_->arrayDanmuModel[2]->isSelf);
  EXPECT_EQ(view_->arrayDanmuModel[2]->userName, "主播本人");
}

TEST_F(ChatIntakeTest, CallbacksFromTwoThreadsReachTheMainThreadInArrivalOrderWithoutWaiting) {
  // Thread a is joined before b starts, so the arrival order is every a line and then every b
  // line.
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) view_->danmuOtherError("a" + std::to_string(i));
  });
  a.join();
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) view_->danmuOtherError("b" + std::to_string(i));
  });
  b.join();
  // Calls off the main thread only queue their work; nothing is added until settle runs the queue
  // in arrival order.
  EXPECT_TRUE(view_->arrayDanmuModel.empty()) << "nothing runs off the main thread";
  harness_.settle();
  std::vector<std::string> expected;
  for (const char* p : {"a", "b"})
    for (int i = 0; i < 20; ++i) expected.push_back(std::string("0:") + p + std::to_string(i));
  EXPECT_EQ(contents(), expected);
}

}  // namespace

// The chat view behind the real danmaku manager, fed by the simulator's script of every
// message type: chat, gift, paid-membership, rank, medal, level and room rows appear, and
// chat lines reach the overlays' notification.
#include "danmaku/notices/zv_danmaku_notices.h"
#include "danmaku/chat/zv_chat_view.h"
#include "platform/store/notification_center.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace {

TEST_F(ManagerFixture, TheChatViewShowsTheRowsOfTheSimulatorsScript) {
  for (auto& server : servers_) server->setLoginAnswer(10001, 1, 1);
  platform::PreferencesStore::standard();
  startAndLogIn(0);
  auto view = std::make_shared<ZVChatView>(platform::ui::Rect(0, 0, 320, 400));
  int broadcasts = 0;
  auto id = platform::NotificationCenter::defaultCenter().addObserver(
      this, zvnotice::kBroadcastDanmuDidRecive, [&](const platform::Notification&) { ++broadcasts; });
  manager_->setDelegate(view);

  platform::Json script = everyTypeScriptWithoutErrors();
  ASSERT_FALSE(script.is_null());
  ASSERT_TRUE(servers_[0]->playScript(script));

  auto has = [&](int64_t type, const std::string& content) {
    for (const auto& m : view->arrayDanmuModel)
      if (m->type == type && (content.empty() || m->content == content)) return true;
    return false;
  };
  ASSERT_TRUE(until([&] { return has(0, "小满被任命管理员身份。"); })) << view->arrayDanmuModel.size() << " rows";
  settle();
  EXPECT_TRUE(has(2, "主链接弹幕"));
  EXPECT_TRUE(has(2, "组链接弹幕"));
  EXPECT_TRUE(has(1, ""));
  EXPECT_TRUE(has(6, ""));
  EXPECT_TRUE(has(4, ""));
  EXPECT_TRUE(has(8, ""));
  EXPECT_TRUE(has(0, "弹幕连接成功"));
  EXPECT_FALSE(has(3, "")) << "the script's entries are all below level 20";
  EXPECT_GE(broadcasts, 4);
  EXPECT_EQ(view->arrayChat.size(), view->arrayDanmuModel.size());
  platform::NotificationCenter::defaultCenter().removeObserver(id);
  manager_->stop();
  settle();
}

// A group login answered twice (a faulty server) is still one login for the person: the chat
// says "connected" once, though the manager tells each answer, as the screen behind the chat
// expects of it.
TEST_F(ManagerFixture, ALoginAnsweredTwiceShowsOneSuccessLine) {
  for (auto& server : servers_) server->setLoginAnswer(10001, 1, 1);  // a viewer: chat on the group link
  auto view = std::make_shared<ZVChatView>(platform::ui::Rect(0, 0, 320, 400));
  manager_->setDelegate(view);
  auto rows = [&](int64_t type, const std::string& content) {
    int n = 0;
    for (const auto& m : view->arrayDanmuModel) n += m->type == type && m->content == content ? 1 : 0;
    return n;
  };
  manager_->start();
  ASSERT_TRUE(until([&] {
    return rows(0, "弹幕连接成功") == 1 && servers_[0]->loggedInClients(sim::DanmakuLink::Group) == 1;
  }));
  ASSERT_EQ(servers_[0]->pushMessage(sim::DanmakuLink::Group, "loginres", {{"userid", "0"}, {"username", "anchor"}}), 1);
  // A line behind the second answer on the same link: once it is shown, the answer was handled.
  ASSERT_EQ(servers_[0]->pushMessage(sim::DanmakuLink::Group, "chatmsg", {{"txt", "之后"}, {"uid", "9"}}), 1);
  ASSERT_TRUE(until([&] { return rows(2, "之后") == 1; }));
  settle();
  EXPECT_EQ(logCount("ZVDanmuManager connectToServerSuccess"), 2);
  EXPECT_EQ(rows(0, "弹幕连接成功"), 1);
  manager_->stop();
  settle();
}

}  // namespace

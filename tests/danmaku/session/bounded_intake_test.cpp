// The bound of "danmaku.queue_limit" from the socket to the screen: with the main thread
// stopped, the chat view's hop to the main queue, the manager's work queue and the library's
// queue each fill to the bound and no further, the library's reader waits with the rest in the
// socket, and once the main thread runs again every line reaches the screen, in order.
#include <thread>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmu_manager_handover.h"
#include "danmaku/notices/zv_danmaku_notices.h"
#include "platform/store/notification_center.h"
#include "protocol/danma_client.h"
#include "protocol/danma_util.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace {

using sim::DanmakuLink;
using namespace std::chrono_literals;

TEST_F(ManagerFixture, AStoppedScreenHoldsEveryQueueAtItsBoundAndTheReaderWaits) {
  constexpr int kLimit = 8;
  constexpr int kLines = 600;
  // The reader's own wait outlasts the test's stopped main thread.
  patch({{"danmaku", {{"queue_limit", kLimit}, {"queue_wait_seconds", 60}}}});
  platform::PreferencesStore::standard();
  startAndLogIn(0);
  auto view = std::make_shared<ZVChatView>(platform::ui::Rect(0, 0, 320, 400));
  std::vector<std::string> shown;
  auto id = platform::NotificationCenter::defaultCenter().addObserver(
      this, zvnotice::kBroadcastDanmuDidRecive, [&](const platform::Notification& n) {
        if (auto model = n.userObject<ZVDanMuModel>(zvnotice::kModelKey)) shown.push_back(model->content);
      });
  manager_->setDelegate(view);
  settle();
  const auto& hop = ZVDanmuHandOver::toMain();
  hop->resetHighWater();

  // The main thread (this one) stops taking work while the room sends its burst.
  for (int i = 1; i <= kLines; ++i)
    ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "chatmsg", {{"txt", "行" + std::to_string(i)}, {"uid", "9"}}), 1);
  DanmaContext* context = _DanmaUtil::context();
  ASSERT_NE(context, nullptr);
  auto readerWaits = [&] {
    std::shared_lock lock(context->clientLock);
    return context->client && danma_queue_count(&context->client->queue) >= kLimit;
  };
  // The queues fill from the screen's end back; on a starved machine the library's may fill while
  // the manager's thread has not yet taken its share, so the wait is for both ends.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!(readerWaits() && hop->outstanding() >= static_cast<size_t>(kLimit)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(readerWaits()) << "the library's queue never filled: something behind it runs unbounded";
  EXPECT_EQ(hop->outstanding(), static_cast<size_t>(kLimit));
  EXPECT_TRUE(shown.empty());

  // The main thread runs again: every line arrives, in order, and no queue ever held more.
  ASSERT_TRUE(until([&] { return shown.size() >= static_cast<size_t>(kLines); }, 60s)) << shown.size() << " lines";
  std::vector<std::string> expected;
  for (int i = 1; i <= kLines; ++i) expected.push_back("行" + std::to_string(i));
  EXPECT_EQ(shown, expected);
  EXPECT_LE(hop->highWater(), static_cast<size_t>(kLimit));
  EXPECT_EQ(delegate_->count("connectToServerFailure"), 0) << "the link held through the wait";
  platform::NotificationCenter::defaultCenter().removeObserver(id);
  manager_->stop();
  settle();
}

TEST_F(ManagerFixture, AStopWhileTheReaderWaitsEndsEveryWait) {
  constexpr int kLimit = 4;
  patch({{"danmaku", {{"queue_limit", kLimit}, {"queue_wait_seconds", 60}}}});
  platform::PreferencesStore::standard();
  startAndLogIn(0);
  auto view = std::make_shared<ZVChatView>(platform::ui::Rect(0, 0, 320, 400));
  manager_->setDelegate(view);
  settle();
  for (int i = 1; i <= 100; ++i)
    ASSERT_EQ(servers_[0]->pushMessage(DanmakuLink::Main, "chatmsg", {{"txt", "行" + std::to_string(i)}, {"uid", "9"}}), 1);
  DanmaContext* context = _DanmaUtil::context();
  auto readerWaits = [&] {
    std::shared_lock lock(context->clientLock);
    return context->client && danma_queue_count(&context->client->queue) >= kLimit;
  };
  // The queue is full while the reader waits; the dispatcher taking its next line lets the count
  // dip for a moment before the reader fills it again, so it is judged when first seen full.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  bool reached = false;
  while (!(reached = readerWaits()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(reached);
  // The work queue waits for the main queue, the dispatcher for the work queue, the reader for
  // the dispatcher: the stop reaches through all of them and the library is let go.
  manager_->stop();
  settle();
  std::shared_lock lock(context->clientLock);
  EXPECT_EQ(context->client, nullptr);
}

}  // namespace

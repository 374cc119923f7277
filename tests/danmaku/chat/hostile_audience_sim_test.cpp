// A hostile audience (the simulator's script resources/sim/hostile_audience.json: 100 kB lines
// without a space, 10,000 emoji or emoticon codes, right-to-left overrides in names and texts,
// invalid UTF-8, huge names and gift names) played through the real danmaku manager to the live
// screen's chat list and its overlays. The main thread keeps answering while it plays, and
// every row the audience caused is bounded and free of direction controls.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/overlays/zv_broadcast_dm_view.h"
#include "danmaku/overlays/zv_system_broadcast_view.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/window.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace hostile_audience_test {

using SteadyClock = std::chrono::steady_clock;

// How long the main queue takes to run what another thread posts to it, at worst: the longest
// time the main thread was busy with something else. Time it spent waiting for a processor is
// the machine's load, not the application's doing, and does not count. Made on the main thread.
class MainThreadWatch {
 public:
  MainThreadWatch()
      : schedstat_("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/schedstat"),
        thread_([this] {
          while (!stop_) {
            // The block takes its own time and the main thread's wait when it runs: how late this
            // thread comes to look (it waits for a processor too) does not count either.
            struct Ran {
              std::atomic<bool> done{false};
              SteadyClock::time_point at;
              int64_t waited = 0;
            };
            auto ran = std::make_shared<Ran>();
            const auto posted = SteadyClock::now();
            const int64_t waited = runQueueNs(schedstat_);
            // The block may run after the watch is gone: it holds nothing of it.
            platform::dispatch::mainQueue().async([stat = schedstat_, ran] {
              ran->at = SteadyClock::now();
              ran->waited = runQueueNs(stat);
              ran->done = true;
            });
            while (!ran->done && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (ran->done) {
              const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ran->at - posted).count();
              const int64_t ms = (ns - (ran->waited - waited)) / 1000000;
              if (ms > worstMs_) worstMs_ = ms;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~MainThreadWatch() {
    stop_ = true;
    thread_.join();
  }
  int64_t worstMs() const { return worstMs_; }

 private:
  // Nanoseconds the main thread has waited on a run queue (its schedstat file).
  static int64_t runQueueNs(const std::string& schedstat) {
    std::ifstream in(schedstat);
    long long onCpu = 0, waiting = 0;
    return in >> onCpu >> waiting ? waiting : 0;
  }

  const std::string schedstat_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> worstMs_{0};
  std::thread thread_;
};

TEST_F(ManagerFixture, AHostileAudienceNeverSilencesTheMainThreadAndIsShownBounded) {
  for (auto& server : servers_) server->setLoginAnswer(10001, 1, 1);
  platform::PreferencesStore::standard();
  startAndLogIn(0);
  auto window = platform::ui::Window::make();
  window->makeKeyAndVisible();
  // The portrait live screen's chat list: rows 230 pt wide.
  auto chat = std::make_shared<ZVChatView>(platform::ui::Rect(0, 300, 250, 300));
  auto rows = std::make_shared<ZVSystemBroadcastView>(platform::ui::Rect(0, 80, 375, 24));
  auto paid = std::make_shared<ZVBroadcastDmView>(platform::ui::Rect(0, 120, 375, 160));
  for (const platform::ui::ViewPtr& v : {platform::ui::ViewPtr(chat), platform::ui::ViewPtr(rows), platform::ui::ViewPtr(paid)})
    window->addSubview(v);
  manager_->setDelegate(chat);

  std::ifstream file(std::string(ZV_RESOURCES_DIR) + "/sim/hostile_audience.json");
  std::string script(std::istreambuf_iterator<char>(file), {});
  ASSERT_FALSE(script.empty());
  auto shown = [&](const std::string& text) {
    for (const auto& m : chat->arrayDanmuModel)
      if (m->content == text) return true;
    return false;
  };
  int64_t worst = 0;
  {
    MainThreadWatch watch;
    std::string error;
    ASSERT_TRUE(servers_[0]->playScriptText(script, &error)) << error;
    // Rows are laid out as they come and the list is redrawn on its own tick.
    ASSERT_TRUE(until([&] { return shown("hostile audience done"); }, std::chrono::seconds(60)))
        << chat->arrayDanmuModel.size() << " rows";
    settle();
    window->layoutIfNeeded();
    worst = watch.worstMs();
  }
  std::printf("the main thread's longest silence while the hostile audience played: %lld ms\n",
              static_cast<long long>(worst));
  // Laying out one of these lines took 15 s and more once; a row takes milliseconds now. The
  // bound leaves room for a loaded machine and the sanitizers.
  EXPECT_LT(worst, 2000) << "the main thread did not answer for " << worst << " ms";

  const size_t name = zv::received::limit(zv::received::Field::Name), text = zv::received::limit(zv::received::Field::Chat);
  ASSERT_GE(chat->arrayChat.size(), 8u);
  for (const auto& row : chat->arrayChat) {
    ASSERT_TRUE(row);
    const std::string plain = row->content.plainText();
    EXPECT_LE(row->content.length(), name * 3 + text + 40) << plain;
    EXPECT_EQ(zv::received::repairedUtf8(plain), plain);
    EXPECT_EQ(plain.find("\u202E"), std::string::npos) << plain;
    EXPECT_LE(row->imageArray().size(), zv::received::emoticonsPerLine() + 4) << plain;
  }
  for (const auto& m : chat->arrayDanmuModel) {
    EXPECT_LE(m->content.size(), 4 * text) << "a received text kept more than its bound";
    EXPECT_LE(m->userName.size(), 4 * name);
    EXPECT_EQ(m->userName.find("\u202E"), std::string::npos) << m->userName;
    EXPECT_LE(m->giftName.size(), 4 * zv::received::limit(zv::received::Field::GiftName));
  }
  manager_->stop();
  settle();
}

}  // namespace hostile_audience_test

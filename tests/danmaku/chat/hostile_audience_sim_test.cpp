// A hostile audience (the simulator's script resources/sim/hostile_audience.json: 100 kB lines
// without a space, 10,000 emoji or emoticon codes, right-to-left overrides in names and texts,
// invalid UTF-8, huge names and gift names) played through the real danmaku manager to the live
// screen's chat list and its overlays. The main thread keeps answering while it plays: each of
// the audience's messages is a step of the main loop of its own, another thread's blocks run
// between them, and every row the audience caused is bounded and free of direction controls, so
// no step has much to lay out. The verdict counts steps and rows, not milliseconds: how fast the
// machine is does not change it.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/overlays/zv_broadcast_dm_view.h"
#include "danmaku/overlays/zv_system_broadcast_view.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/window.h"
#include "tests/danmaku/core/manager_fixture.h"

namespace hostile_audience_test {

// Another thread posting blocks to the main queue, the next one a little after the one before
// has run: counts how many the main thread has run.
class MainQueueProbe {
 public:
  MainQueueProbe()
      : thread_([this] {
          while (!stop_) {
            auto ran = std::make_shared<std::atomic<bool>>(false);
            // The block may run after the probe is gone: it holds nothing of it.
            platform::dispatch::mainQueue().async([ran, answered = answered_] {
              ++*answered;
              *ran = true;
            });
            while (!*ran && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Leaves the main queue idle now and then, so the loop's virtual time can step.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~MainQueueProbe() {
    stop_ = true;
    thread_.join();
  }
  int answered() const { return *answered_; }

 private:
  std::shared_ptr<std::atomic<int>> answered_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<bool> stop_{false};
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
  const std::string kLast = "hostile audience done";
  // Checked after every step of the main loop: how many rows the step took in, and whether
  // another thread's block ran while the audience was part-way through.
  size_t seen = chat->arrayDanmuModel.size();
  const size_t before = seen;
  size_t mostInOneStep = 0;
  int answeredMidway = 0;
  {
    MainQueueProbe probe;
    int answered = probe.answered();
    std::string error;
    ASSERT_TRUE(servers_[0]->playScriptText(script, &error)) << error;
    // Rows are laid out as they come and the list is redrawn on its own tick.
    ASSERT_TRUE(until(
        [&] {
          const size_t rows = chat->arrayDanmuModel.size();
          if (rows > seen) mostInOneStep = std::max(mostInOneStep, rows - seen);
          seen = rows;
          const bool done = shown(kLast);
          const int now = probe.answered();
          if (now != answered && rows > before && !done) ++answeredMidway;
          answered = now;
          return done;
        },
        std::chrono::seconds(60)))
        << chat->arrayDanmuModel.size() << " rows";
    settle();
    window->layoutIfNeeded();
  }
  // A line that took 15 s and more to lay out once held the main thread while the rest of the
  // audience piled up behind it; now each message is its own bounded step.
  EXPECT_LE(mostInOneStep, 1u) << "one step of the main loop took in " << mostInOneStep << " rows";
  EXPECT_GT(answeredMidway, 0) << "the main thread ran no other thread's block while the audience played";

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

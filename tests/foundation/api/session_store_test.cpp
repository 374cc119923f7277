// The session store's models are replaced on the main thread while the danmaku dispatcher
// thread reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/api/session_store.h"

TEST(SessionStore, ModelsReadOnAnotherThreadWhileReplacedStayWhole) {
  auto& store = ZVSessionStore::sharedInstance();
  store.resetForTests();
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Each read keeps its model alive, whatever the writer does meanwhile.
      if (auto user = store.userModel()) {
        EXPECT_EQ(user->uid->rfind("user-", 0), 0u);
        ++seen;
      }
      if (auto room = store.zvRoomModel()) {
        EXPECT_EQ(room->room_id->forSending().rfind("room-", 0), 0u);
      }
    }
  });
  for (int i = 0; i < 5000 || seen.load() == 0; ++i) {
    auto user = std::make_shared<ZVUserModel>();
    user->uid = "user-" + std::to_string(i);
    auto room = std::make_shared<ZVRoomModel>();
    room->room_id = zv::received::Id("room-" + std::to_string(i));
    store.setUserModel(std::move(user));
    store.setZvRoomModel(std::move(room));
    if (i > 1000000) break;
  }
  done = true;
  reader.join();
  EXPECT_GT(seen.load(), 0);
  store.resetForTests();
  EXPECT_EQ(store.userModel(), nullptr);
  EXPECT_EQ(store.zvRoomModel(), nullptr);
}

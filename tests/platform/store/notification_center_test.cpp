/*
 * Tests a notification center whose observers are matched by name and, optionally, by sender. They
 * cover delivery on the posting thread, owners that expire, removal by id, by owner with or
 * without a name, and during a post, and reading typed objects back from a notification.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/store/notification_center.h"

namespace platform {
namespace {

struct Model {
  int value = 0;
};

TEST(NotificationCenterTest, DeliversByNameAndSenderOnThePostingThread) {
  NotificationCenter center;
  int token = 0, sender = 0;
  std::vector<std::string> got;
  // No sender is given here, so this observer matches posts from any sender, including a null one.
  center.addObserver(&token, "network_change_notification", [&](const Notification& n) {
    got.push_back("any:" + std::to_string(intValue(member(n.userInfo, "status"))));
  });
  center.addObserver(&token, "network_change_notification",
                     [&](const Notification&) { got.push_back("sender"); }, &sender);
  // A null sender reaches only the any-sender observer ("any:1"). The next post reaches both, in
  // the order they were added, and "other" reaches neither.
  center.post("network_change_notification", nullptr, Value{{"status", 1}});
  center.post("network_change_notification", &sender, Value{{"status", 2}});
  center.post("other", &sender);
  EXPECT_EQ(got, (std::vector<std::string>{"any:1", "any:2", "sender"}));

  std::thread::id deliveredOn;
  center.addObserver(&token, "threaded", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id poster;
  std::thread t([&] {
    poster = std::this_thread::get_id();
    center.post("threaded");
  });
  t.join();
  // Delivery is synchronous, so the observer runs on the thread that posted.
  EXPECT_EQ(deliveredOn, poster);
}

TEST(NotificationCenterTest, ObserverWhoseOwnerIsGoneIsNeverCalled) {
  NotificationCenter center;
  auto owner = std::make_shared<int>(1);
  int calls = 0;
  // The owner is a shared_ptr: once it is reset, the next post skips the observer and the center's
  // count falls to zero.
  center.addObserver(owner, "n", [&](const Notification&) { ++calls; });
  center.post("n");
  owner.reset();
  center.post("n");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, ExplicitRemovalByOwnerNameAndId) {
  NotificationCenter center;
  int a = 0, b = 0;
  int calls = 0;
  auto id = center.addObserver(&a, "x", [&](const Notification&) { ++calls; });
  center.addObserver(&a, "y", [&](const Notification&) { ++calls; });
  center.addObserver(&b, "x", [&](const Notification&) { calls += 100; });
  // Removal by id drops only that one registration, so &a still observes "y" until removed by
  // owner and name.
  center.removeObserver(id);
  center.post("x");
  EXPECT_EQ(calls, 100);
  center.removeObserver(&a, "y");
  center.post("y");
  EXPECT_EQ(calls, 100);
  center.removeObserver(&b);
  center.post("x");
  EXPECT_EQ(calls, 100);
}

TEST(NotificationCenterTest, ObserverRemovedByAnEarlierObserverOfTheSamePostIsSkipped) {
  NotificationCenter center;
  int first = 0, second = 0;
  int calls = 0;
  // Removing &second here makes the same post skip it.
  center.addObserver(&first, "n", [&](const Notification&) { center.removeObserver(&second); });
  center.addObserver(&second, "n", [&](const Notification&) { ++calls; });
  center.post("n");
  EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, CarriesModelObjects) {
  NotificationCenter center;
  int owner = 0;
  std::shared_ptr<Model> got;
  center.addObserver(&owner, "BroadcastDanmuDidReciveNoticeKey",
                     [&](const Notification& n) { got = n.userObject<Model>("model"); });
  Notification n;
  n.name = "BroadcastDanmuDidReciveNoticeKey";
  n.userObjects["model"] = std::make_shared<Model>(Model{5});
  center.post(n);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value, 5);
  // Asking for the wrong type yields nullptr, not a cast.
  EXPECT_EQ(n.userObject<int>("model"), nullptr) << "a wrong type reads as absent";
}

}  // namespace
}  // namespace platform

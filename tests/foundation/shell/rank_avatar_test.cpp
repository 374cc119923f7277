#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/shell/rank_manager.h"
#include "foundation/shell/user_avatar_manager.h"
#include "platform/store/preferences_store.h"

using platform::Json;

namespace {

class RankManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ZVRankManager::resetForTests(); }
  void TearDown() override { ZVRankManager::resetForTests(); }
};

TEST_F(RankManagerTest, TablesAreEmptyUntilASuccessfulLoadAndKeptOnAFailedReload) {
  auto manager = ZVRankManager::sharedManager();
  EXPECT_FALSE(manager->hasLoadRule());
  EXPECT_FALSE(manager->getPicWithLevel("5"));
  EXPECT_FALSE(manager->hasLoadHonor());

  manager->rankRuleLoaded(true, Json{{"5", {{"mpic", "http://img/5.png"}}}, {"6", "not an object"},
                                     {"7", {{"mpic", 7}}}});
  EXPECT_TRUE(manager->hasLoadRule());
  EXPECT_EQ(manager->getPicWithLevel("5"), "http://img/5.png");
  EXPECT_FALSE(manager->getPicWithLevel("6"));
  EXPECT_FALSE(manager->getPicWithLevel("7"));
  EXPECT_FALSE(manager->getPicWithLevel("8"));

  // Failures and payloads of another kind leave the table as it was.
  manager->rankRuleLoaded(false, Json{{"5", {{"mpic", "other"}}}});
  manager->rankRuleLoaded(true, Json::array({1, 2}));
  manager->rankRuleLoaded(true, ZVAPIData());
  manager->rankRuleLoaded(true, Json("text"));
  EXPECT_EQ(manager->getPicWithLevel("5"), "http://img/5.png");

  // An empty object is a table, but not a loaded rule.
  manager->honorImagesLoaded(true, Json::object());
  EXPECT_FALSE(manager->hasLoadHonor());
  manager->honorImagesLoaded(true, Json{{"3", "http://img/h3.png"}, {"4", {{"x", 1}}}});
  EXPECT_TRUE(manager->hasLoadHonor());
  EXPECT_EQ(manager->getPicWithHonor("3"), "http://img/h3.png");
  EXPECT_FALSE(manager->getPicWithHonor("4"));
  manager->honorImagesLoaded(false, ZVAPIData());
  EXPECT_EQ(manager->getPicWithHonor("3"), "http://img/h3.png");
}

TEST_F(RankManagerTest, ReaderOnAnotherThreadSeesOldOrNewTableWhole) {
  auto manager = ZVRankManager::sharedManager();
  auto table = [](const std::string& tag) {
    Json t = Json::object();
    for (int level = 1; level <= 40; ++level)
      t[std::to_string(level)] = Json{{"mpic", tag + std::to_string(level)}};
    return t;
  };
  const Json a = table("a"), b = table("b");
  manager->rankRuleLoaded(true, a);

  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0}, reads{0};
  std::thread reader([&] {
    while (!stop) {
      auto snapshot = manager->ruleDic();
      const char first = (*snapshot)["1"]["mpic"].get<std::string>()[0];
      for (const auto& [level, entry] : snapshot->items())
        if (entry["mpic"].get<std::string>()[0] != first) ++mixed;
      if (!manager->getPicWithLevel("40")) ++mixed;
      ++reads;
    }
  });
  for (int i = 0; i < 2000 || reads < 200; ++i) manager->rankRuleLoaded(true, i % 2 ? a : b);
  stop = true;
  reader.join();
  EXPECT_EQ(mixed, 0);
}

class AvatarTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = store()->get("avatar_url"); }
  void TearDown() override {
    if (saved_.is_null())
      store()->removeAndSynchronize("avatar_url");
    else
      store()->setAndSynchronize("avatar_url", saved_);
  }
  static std::shared_ptr<platform::PreferencesStore> store() { return platform::PreferencesStore::standard(); }
  platform::Json saved_;
};

TEST_F(AvatarTest, AddressesFromCodeOrUserIdCannotBeSteered) {
  store()->setAndSynchronize("avatar_url", "http://img.zv/");
  struct Case {
    std::string ic, sid, size;
    std::optional<std::string> expected;
  } cases[] = {
      {"ab/cd/ef", "42", "small", "http://img.zv/upload/ab/cd/ef_small.jpg"},
      {"", "42", "big", "http://img.zv/avatar.php?uid=42&size=big"},
      {"", "", "big", std::nullopt},
      {"a-b.c_d~e", "", "big", "http://img.zv/upload/a-b.c_d~e_big.jpg"},
      {"x?y#z", "", "big", "http://img.zv/upload/x%3Fy%23z_big.jpg"},
      {"50% off", "", "big", "http://img.zv/upload/50%25%20off_big.jpg"},
      {"a\nb\tc\x7f", "", "big", "http://img.zv/upload/a%0Ab%09c%7F_big.jpg"},
      {"../../admin", "1", "big", std::nullopt},
      {"a/../b", "1", "big", std::nullopt},
      {"..", "1", "big", std::nullopt},
      {"a/..", "1", "big", std::nullopt},
      {"a..b/c..", "", "big", "http://img.zv/upload/a..b/c.._big.jpg"},
      {"%2e%2e/x", "", "big", "http://img.zv/upload/%252e%252e/x_big.jpg"},
      {"", "1&size=huge", "small", "http://img.zv/avatar.php?uid=1%26size%3Dhuge&size=small"},
      {"", "1/../2?x#y", "small", "http://img.zv/avatar.php?uid=1%2F..%2F2%3Fx%23y&size=small"},
      {"", "名", "small", "http://img.zv/avatar.php?uid=%E5%90%8D&size=small"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZVUserAvatarManager::userAvatarFromIc(c.ic, c.sid, c.size), c.expected) << c.ic << " | " << c.sid;

  EXPECT_EQ(ZVUserAvatarManager::userAvatarUrlForSenderIcon("c", "1", false), "http://img.zv/upload/c_big.jpg");
  EXPECT_EQ(ZVUserAvatarManager::userAvatarUrlForSenderIcon("c", "1", true), "http://img.zv/upload/c_small.jpg");
}

TEST_F(AvatarTest, NoBaseAddressGivesNoAvatar) {
  store()->removeAndSynchronize("avatar_url");
  EXPECT_FALSE(ZVUserAvatarManager::userAvatarFromIc("c", "1", "big"));
  store()->setAndSynchronize("avatar_url", "");
  EXPECT_FALSE(ZVUserAvatarManager::userAvatarFromIc("c", "1", "big"));
  store()->setAndSynchronize("avatar_url", 5);
  EXPECT_FALSE(ZVUserAvatarManager::userAvatarFromIc("", "1", "big"));
  // A base address arriving later takes effect at once; it is used unchanged.
  store()->setAndSynchronize("avatar_url", "http://a.zv/av");
  EXPECT_EQ(ZVUserAvatarManager::userAvatarFromIc("", "1", "big"), "http://a.zv/avavatar.php?uid=1&size=big");
}

}  // namespace

// The click log against the simulator's click counter, its timer in virtual time.

#include "api_fixture.h"
#include "foundation/api/api_config.h"
#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"

namespace {

using platform::Json;
using zvsim::ApiFault;

class ClickLogTest : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    // Called in both SetUp and TearDown, so each test starts from the state this call sets and
    // leaves none behind.
    ZVClickLog::initClickDataWhenAppDidFinishLaunching();
  }
  void TearDown() override {
    ZVClickLog::initClickDataWhenAppDidFinishLaunching();
    ApiFixture::TearDown();
  }
  // The click queue lives in preferences; it reads as null once an upload has cleared it.
  static Json queue() { return ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData); }
  static bool lockHeld() { return ZVPreferences::boolForKey(ZVPreferenceKeys::kPushClickLock); }
  void waitUnlocked() {
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([] { return !lockHeld(); }, std::chrono::seconds(20)));
  }
};

TEST_F(ClickLogTest, TwentiethClickUploadsAtOnceAndClicksDuringTheUploadAreDropped) {
  // The next push is delayed once by 300 ms, so the lock is still held when the 21st click
  // arrives.
  sim_->setFault("clickcounter/push", ApiFault{.delayMs = 300, .times = 1});
  for (int i = 0; i < 20; ++i) ZVClickLog::addClickObject("ioslive_home", "l_home_live", std::nullopt);
  // The twentieth click starts an upload at once and takes the lock.
  EXPECT_TRUE(lockHeld());
  // While the lock is held, a new click is not queued, so the size stays at 20.
  ZVClickLog::addClickObject("ioslive_home", "l_home_quit", std::nullopt);  // dropped
  EXPECT_EQ(queue().size(), 20u);
  waitUnlocked();
  ASSERT_EQ(sim_->clickBatches().size(), 1u);
  EXPECT_EQ(sim_->clickBatches()[0].size(), 20u);
  EXPECT_TRUE(queue().is_null());
}

TEST_F(ClickLogTest, RecordFieldsFollowTheSession) {
  ZVClickLog::addClickObject("ioslive_home", "l_home_live", std::nullopt);
  signIn();
  auto room = std::make_shared<ZVRoomModel>();
  room->room_id = zv::received::Id("520");
  ZVSessionStore::sharedInstance().setZvRoomModel(room);
  // The third argument replaces "pt", the time that is otherwise taken from the clock.
  ZVClickLog::addClickObject("ioslive_camera", "l_camera_startlive", "1767268000");
  // The extra value becomes "e", and the last argument replaces the room id "rid".
  ZVClickLog::addClickObject("ioslive_share", "sharetype", std::nullopt, Json("qq"), "777");
  Json q = queue();
  ASSERT_EQ(q.size(), 3u);
  const std::string user = *ZVSessionStore::sharedInstance().userModel()->uid;
  // Before sign-in, "i" and "rid" are "0"; with no extra value, "e" is "0".
  Json expectedFirst{{"u", "ioslive_home"}, {"p", "l_home_live"}, {"d", ZVAPIConfig::deviceIdentifier()},
                     {"i", "0"},           {"rid", "0"},         {"pt", "1767268800"},
                     {"ot", "1767268800"}, {"e", "0"},           {"a", "ioslive"},
                     {"v", "1.2"}};
  EXPECT_EQ(q[0], expectedFirst);
  EXPECT_EQ(q[1]["i"], user);
  EXPECT_EQ(q[1]["rid"], "520");
  EXPECT_EQ(q[1]["pt"], "1767268000");
  EXPECT_EQ(q[2]["rid"], "777");
  EXPECT_EQ(q[2]["e"], "qq");
}

TEST_F(ClickLogTest, TimerUploadsEveryMinuteAndAFailedUploadIsSentAgain) {
  auto timer = ZVClickLog::startUploadTimer();
  ZVClickLog::addClickObject("ioslive_luck", "l_luck_set", std::nullopt);
  ZVClickLog::addClickObject("ioslive_luck", "l_luck_start", std::nullopt);
  sim_->setFault("clickcounter/push", ApiFault{.error = 1, .msg = "busy"});
  auto& loop = platform::dispatch::RunLoop::main();
  // After 59 virtual seconds the one-minute timer has not fired, so nothing has been pushed.
  loop.runFor(std::chrono::seconds(59));
  EXPECT_TRUE(sim_->requestsFor("clickcounter/push").empty());
  ASSERT_TRUE(loop.runUntil([&] { return sim_->requestsFor("clickcounter/push").size() == 1; }, std::chrono::seconds(2)));
  waitUnlocked();
  // An answer with error 1 leaves both records queued.
  EXPECT_EQ(queue().size(), 2u);  // kept for the next tick

  ZVClickLog::addClickObject("ioslive_luck", "l_luck_history", std::nullopt);
  // The next tick sends the two kept records first and then the new one, three in all.
  ASSERT_TRUE(loop.runUntil([&] { return sim_->clickBatches().size() == 1; }, std::chrono::seconds(61)));
  waitUnlocked();
  EXPECT_EQ(sim_->clickBatches()[0].size(), 3u);
  EXPECT_EQ(sim_->clickBatches()[0][2]["p"], "l_luck_history");
  EXPECT_TRUE(queue().is_null());
  // Stops the timer before TearDown clears the queue.
  timer.invalidate();
}

TEST_F(ClickLogTest, QueueIsBoundedWrongTypesAreReplacedAndTestHostsRecordNothing) {
  platform::Settings::patchForTests(Json{{"api", {{"click_queue_limit", 25}}}});
  sim_->stop();  // uploads fail
  Json old = Json::array();
  for (int i = 0; i < 30; ++i) old.push_back(Json{{"p", std::to_string(i)}});
  ZVPreferences::setObject(old, ZVPreferenceKeys::kPushClickData);
  ZVClickLog::addClickObject("ioslive_home", "newest", std::nullopt);
  Json q = queue();
  ASSERT_EQ(q.size(), 25u);
  // Thirty old records plus one new make 31, and trimming to 25 drops records 0 to 5, so record 6
  // comes first.
  EXPECT_EQ(q[0]["p"], "6");
  EXPECT_EQ(q[24]["p"], "newest");
  waitUnlocked();
  // With the simulator stopped the upload fails, so the trimmed queue is kept.
  EXPECT_EQ(queue().size(), 25u);

  // A stored value that is not an array is replaced by a new array that holds only the new click.
  ZVPreferences::setObject(Json("garbage"), ZVPreferenceKeys::kPushClickData);
  ZVClickLog::addClickObject("ioslive_home", "after", std::nullopt);
  EXPECT_EQ(queue().size(), 1u);

  ZVClickLog::initClickDataWhenAppDidFinishLaunching();
  // With this base URL the click is not recorded, so the queue stays null after the reset above.
  platform::Settings::patchForTests(Json{{"api", {{"base_url", "http://test2.zvlive.local/"}}}});
  ZVClickLog::addClickObject("ioslive_home", "l_home_live", std::nullopt);
  EXPECT_TRUE(queue().is_null());
}

}  // namespace

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/app/zv_preferences.h"
#include "foundation/app/zv_preferences_failures.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/store/file_util.h"
#include "platform/store/preferences_store.h"
#include "tests/foundation/app/app_store_fixture.h"

namespace {

using platform::Value;
using zvtest::AppStoreTest;

using ZVPreferencesTest = AppStoreTest;

TEST_F(ZVPreferencesTest, StoresReadsAndRemovesThroughToTheFile) {
  EXPECT_TRUE(ZVPreferences::objectForKey("LASTUSERNAME").is_null());
  ZVPreferences::removeObjectForKey("LASTUSERNAME");  // absent: harmless
  ZVPreferences::setObject("streamer", "LASTUSERNAME");
  ZVPreferences::setObject(Value{{"needJD", true}}, ZVPreferenceKeys::withUid("CHOUJIANG_SET", "12345"));
  ZVPreferences::setObject(412341, "ShareSelectedButtonTag");
  // Once written, a fresh reader of the file sees every value.
  ASSERT_TRUE(ZVPreferences::flush(10));
  platform::PreferencesStore file(dataDir() + "/preferences.json");
  EXPECT_EQ(file.get("LASTUSERNAME"), "streamer");
  EXPECT_EQ(file.get("CHOUJIANG_SET12345")["needJD"], true);
  EXPECT_EQ(file.get("ShareSelectedButtonTag"), 412341);
  ZVPreferences::removeObjectForKey("LASTUSERNAME");
  EXPECT_TRUE(ZVPreferences::objectForKey("LASTUSERNAME").is_null());
  ASSERT_TRUE(ZVPreferences::flush(10));
  EXPECT_FALSE(platform::PreferencesStore(dataDir() + "/preferences.json").contains("LASTUSERNAME"));
}

// A write that fails (the file's place is taken by a folder, so it cannot be read and nothing is
// written over it) is told on the main queue with its key; the value stays readable and goes
// out with the next write that can be made.
TEST_F(ZVPreferencesTest, AFailedWriteIsToldOnTheMainQueueAndTheNextWriteStoresTheValue) {
  const std::string file = dataDir() + "/preferences.json";
  std::filesystem::create_directories(file + "/taken");
  std::vector<std::string> told;
  bool onMain = true;
  zv::setPreferencesWriteFailureHandler([&](const std::string& key) {
    told.push_back(key);
    onMain = onMain && platform::dispatch::isMainThread() && platform::dispatch::Queue::current().isMain();
  });
  struct Forget {
    ~Forget() { zv::setPreferencesWriteFailureHandler(nullptr); }
  } forget;
  ZVPreferences::setObject("1", "select_video_bps");
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return !told.empty(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(told.front(), "select_video_bps");
  EXPECT_EQ(ZVPreferences::objectForKey("select_video_bps"), "1");

  std::filesystem::remove_all(file);
  ZVPreferences::setObject("30", "select_video_fps");
  ASSERT_TRUE(ZVPreferences::flush(10));
  platform::PreferencesStore reader(file);
  EXPECT_EQ(reader.get("select_video_bps"), "1");
  EXPECT_EQ(reader.get("select_video_fps"), "30");
}

TEST_F(ZVPreferencesTest, BoolReadings) {
  struct Case { Value stored; bool want; };
  const Case cases[] = {{Value("YES"), true}, {Value(true), true}, {Value(1), true}, {Value("NO"), false},
                        {Value(false), false}, {Value(), false}, {Value::array({1}), false}};
  for (const auto& c : cases) {
    ZVPreferences::setObject(c.stored, "flag");
    EXPECT_EQ(ZVPreferences::boolForKey("flag"), c.want) << c.stored.dump();
  }
  ZVPreferences::setBool(true, "BEAUTY_DISABLED");
  EXPECT_EQ(ZVPreferences::objectForKey("BEAUTY_DISABLED"), true);
}

TEST_F(ZVPreferencesTest, FirstLaunchFlagOfTheCurrentVersion) {
  platform::Settings::patchForTests({{"app", {{"short_version", "2.5"}}}});
  EXPECT_EQ(ZVPreferences::firstLaunchKey(), "FIRSTLAUNCH_2.5");
  EXPECT_FALSE(ZVPreferences::boolForKey("FIRSTLAUNCH_2.5"));
  ZVPreferences::setSystemDefaultValue();
  EXPECT_TRUE(ZVPreferences::boolForKey("FIRSTLAUNCH_2.5"));
  EXPECT_FALSE(ZVPreferences::boolForKey("FIRSTLAUNCH_2.6"));
}

TEST_F(ZVPreferencesTest, PasswordDigestAndTokenLiveInTheSecureFileOnly) {
  const std::string digest = "e10adc3949ba59abbe56e057f20f883e";
  ZVPreferences::setObject(digest, "LASTPASSWORD");
  ZVPreferences::setObject("weibo-token-123", "SinaWeiboToken");
  EXPECT_EQ(ZVPreferences::objectForKey("LASTPASSWORD"), digest);
  EXPECT_EQ(ZVPreferences::objectForKey("SinaWeiboToken"), "weibo-token-123");

  std::string plain = platform::store::readWholeFile(dataDir() + "/preferences.json").value_or("");
  EXPECT_EQ(plain.find(digest), std::string::npos);
  EXPECT_EQ(plain.find("weibo-token"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((dataDir() + "/secure.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ZVPreferences::removeObjectForKey("SinaWeiboToken");
  EXPECT_TRUE(ZVPreferences::objectForKey("SinaWeiboToken").is_null());
  // Unlike the device identifier, they go with the application's data.
  wipeDataDir();
  EXPECT_TRUE(ZVPreferences::objectForKey("LASTPASSWORD").is_null());
}

}  // namespace

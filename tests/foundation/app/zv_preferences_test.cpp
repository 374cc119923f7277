/*
 * Tests the preferences facade against files in the test's own data folder. A value set is
 * readable at once and reaches preferences.json after flush, while the password digest and the
 * sign-in token go to an owner-only secure.json instead. A write that fails is reported with its
 * key through the failure handler on the main queue, and the value goes out with the next write
 * that succeeds. The file also covers how stored values read as booleans and the first-launch key
 * of the current version.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/app/zv_preferences.h"
#include "foundation/app/zv_preferences_failures.h"
#include "platform/base/json_input.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/store/file_util.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"
#include "tests/foundation/app/app_store_fixture.h"

namespace {

using platform::Value;
using zvtest::AppStoreTest;

using ZVPreferencesTest = AppStoreTest;

TEST_F(ZVPreferencesTest, StoresReadsAndRemovesThroughToTheFile) {
  EXPECT_TRUE(ZVPreferences::objectForKey("LASTUSERNAME").is_null());
  // Removing a key that is not there is allowed.
  ZVPreferences::removeObjectForKey("LASTUSERNAME");  // absent: harmless
  ZVPreferences::setObject("streamer", "LASTUSERNAME");
  // withUid appends the uid to the key, which is why the file holds "CHOUJIANG_SET12345".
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
// out with the next write that can be made. Plain preferences and secret items alike.
TEST_F(ZVPreferencesTest, AFailedWriteIsToldOnTheMainQueueAndTheNextWriteStoresTheValue) {
  std::vector<std::string> told;
  bool onMain = true;
  // The handler records each key and whether every call came on both the main thread and the main
  // queue.
  zv::setPreferencesWriteFailureHandler([&](const std::string& key) {
    told.push_back(key);
    onMain = onMain && platform::dispatch::isMainThread() && platform::dispatch::Queue::current().isMain();
  });
  // The guard clears the handler on every way out of the test, a failed ASSERT included.
  struct Forget {
    ~Forget() { zv::setPreferencesWriteFailureHandler(nullptr); }
  } forget;
  using Reader = std::function<Value(const std::string& file, const std::string& key)>;
  const Reader plain = [](const std::string& file, const std::string& key) {
    return platform::PreferencesStore(file).get(key);
  };
  // Secret items are held as JSON text inside the secure store, so the reader parses them; a
  // missing or unparsable item reads as null.
  const Reader secret = [](const std::string& file, const std::string& key) {
    auto data = platform::SecureStore(file).load(key);
    return data ? platform::parseJson(*data).value_or(Value()) : Value();
  };
  struct Case {
    const char* file;
    const char* key;
    const char* next;  // set after the place is free again
    Reader read;
  };
  const Case cases[] = {{"/preferences.json", "select_video_bps", "select_video_fps", plain},
                        {"/secure.json", "LASTPASSWORD", "SinaWeiboToken", secret}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string file = dataDir() + c.file;
    // A folder that has content and sits at the file's path stops the write from replacing the
    // file.
    std::filesystem::create_directories(file + "/taken");
    told.clear();
    ZVPreferences::setObject("1", c.key);
    // The failure is told through the main run loop, so the test turns that loop until the handler
    // fires, for at most ten seconds.
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return !told.empty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(told.front(), c.key);
    EXPECT_EQ(ZVPreferences::objectForKey(c.key), "1");

    // Removing the folder frees the path, and the write for the next key then stores the earlier
    // value along with its own.
    std::filesystem::remove_all(file);
    ZVPreferences::setObject("30", c.next);
    ASSERT_TRUE(ZVPreferences::flush(10));
    EXPECT_EQ(c.read(file, c.key), "1");
    EXPECT_EQ(c.read(file, c.next), "30");
  }
}

TEST_F(ZVPreferencesTest, BoolReadings) {
  struct Case { Value stored; bool want; };
  // "YES", true and 1 read as true; "NO", false, null and an array read as false.
  const Case cases[] = {{Value("YES"), true}, {Value(true), true}, {Value(1), true}, {Value("NO"), false},
                        {Value(false), false}, {Value(), false}, {Value::array({1}), false}};
  for (const auto& c : cases) {
    ZVPreferences::setObject(c.stored, "flag");
    EXPECT_EQ(ZVPreferences::boolForKey("flag"), c.want) << c.stored.dump();
  }
  // setBool stores a JSON boolean, not the "YES" text.
  ZVPreferences::setBool(true, "BEAUTY_DISABLED");
  EXPECT_EQ(ZVPreferences::objectForKey("BEAUTY_DISABLED"), true);
}

TEST_F(ZVPreferencesTest, FirstLaunchFlagOfTheCurrentVersion) {
  // The key is FIRSTLAUNCH_ plus the short version from settings, and setSystemDefaultValue sets
  // only the flag for that version.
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
  ASSERT_TRUE(ZVPreferences::flush(10));

  std::string plain = platform::store::readWholeFile(dataDir() + "/preferences.json").value_or("");
  // Neither the digest nor the token text may appear in the plain preferences file.
  EXPECT_EQ(plain.find(digest), std::string::npos);
  EXPECT_EQ(plain.find("weibo-token"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((dataDir() + "/secure.json").c_str(), &st), 0);
  // Only the owner may read or write the secure file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ZVPreferences::removeObjectForKey("SinaWeiboToken");
  EXPECT_TRUE(ZVPreferences::objectForKey("SinaWeiboToken").is_null());
  ASSERT_TRUE(ZVPreferences::flush(10));
  // After a removal and a flush, the token's key is gone from the secure file as well.
  EXPECT_EQ(platform::store::readWholeFile(dataDir() + "/secure.json").value_or("").find("SinaWeiboToken"),
            std::string::npos);
  // Unlike the device identifier, they go with the application's data.
  wipeDataDir();
  // Wiping the data folder takes secure.json with it, so the digest reads as null.
  EXPECT_TRUE(ZVPreferences::objectForKey("LASTPASSWORD").is_null());
}

}  // namespace

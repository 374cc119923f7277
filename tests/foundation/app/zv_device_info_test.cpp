/*
 * Tests the device identifier, the secure key store that keeps it and the reachability reading,
 * each test in fresh folders from AppStoreTest. The identifier is 32 uppercase hex digits, made
 * once per process and saved under "UUIDKEY" in the secure store, whose folder lies outside the
 * data folder, so it outlasts a wipe of that folder. A failing store still hands out one
 * identifier for the process and stores it once writing works again. ZVDeviceInfo::resetForTests
 * runs around each test, so no identifier carries over between tests.
 */
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/app/zv_device_info.h"
#include "foundation/app/zv_keychain_store.h"
#include "foundation/app/zv_preferences.h"
#include "platform/base/log.h"
#include "platform/net/reachability.h"
#include "platform/store/secure_store.h"
#include "tests/foundation/app/app_store_fixture.h"

namespace {

using platform::Value;
using zvtest::AppStoreTest;

// Clears the device info and the reachability probe on both sides of each test, before the base
// fixture flushes the writers and removes the folders.
class ZVDeviceInfoTest : public AppStoreTest {
 protected:
  void SetUp() override {
    AppStoreTest::SetUp();
    ZVDeviceInfo::resetForTests();
  }
  void TearDown() override {
    ZVDeviceInfo::resetForTests();
    platform::net::Reachability::setProbe(nullptr);
    AppStoreTest::TearDown();
  }
};

// Accepts only 32 characters from 0-9 and A-F, so a UUID with dashes or lowercase letters fails.
bool isIdentifier(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

TEST_F(ZVDeviceInfoTest, IdentifierIsMadeOnceAndSurvivesAWipedDataFolder) {
  std::string first = ZVDeviceInfo::persistentDeviceUUID();
  EXPECT_TRUE(isIdentifier(first)) << first;
  // In a UUID written without dashes, index 12 holds the version digit.
  EXPECT_EQ(first[12], '4') << "a random (version 4) UUID";
  EXPECT_EQ(ZVDeviceInfo::persistentDeviceUUID(), first);
  // The write is flushed before the wipe, so after the reset the identifier has to come back from
  // the secure folder.
  ASSERT_TRUE(ZVKeychainStore::flush(10));
  wipeDataDir();
  ZVDeviceInfo::resetForTests();
  EXPECT_EQ(ZVDeviceInfo::persistentDeviceUUID(), first);
  EXPECT_EQ(ZVKeychainStore::load("UUIDKEY"), Value(first));

  // Another device (another secure store) gets another identifier.
  useSecureDir(root_ + "/other");
  // Pointing at another secure folder stands for another device.
  std::string second = ZVDeviceInfo::persistentDeviceUUID();
  EXPECT_TRUE(isIdentifier(second));
  EXPECT_NE(second, first);
}

// The identifier is handed out at once and written by the store's writer. A write that fails
// (told later, by the store) leaves that identifier the one the process hands out, from the
// failing store and from another one alike, and it is the one stored once storage works: the
// next run reads it back.
TEST_F(ZVDeviceInfoTest, FailedStoreKeepsOneIdentifierForTheProcessAndStoresItLater) {
  struct Case {
    const char* name;
    std::function<void()> fault, mend;
  };
  const std::string keep = root_ + "/keep";
  const Case cases[] = {
      {"the folder cannot be made, then another folder is used",
       [&] {
         std::ofstream(root_ + "/file") << "x";
         // A regular file stands where the folder would be made, so any folder path under it can
         // never be created.
         useSecureDir(root_ + "/file/keep");  // its folder can never be made
       },
       [&] { useSecureDir(keep); }},
      {"the file's place is taken, then freed",
       [&] {
         // A folder put in place of items.json means the store can neither read that file nor
         // write over it.
         std::filesystem::remove(keep + "/items.json");
         std::filesystem::create_directories(keep + "/items.json/taken");
       },
       [&] { std::filesystem::remove_all(keep + "/items.json"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZVDeviceInfo::resetForTests();
    useSecureDir(keep);
    c.fault();
    std::string first = ZVDeviceInfo::persistentDeviceUUID();
    EXPECT_TRUE(isIdentifier(first));
    // flush returns false once the queued write has failed, yet the identifier handed out stays
    // the same.
    EXPECT_FALSE(ZVKeychainStore::flush(10)) << "stored";  // the failure is told before flush returns
    EXPECT_EQ(ZVDeviceInfo::persistentDeviceUUID(), first);
    c.mend();
    EXPECT_EQ(ZVDeviceInfo::persistentDeviceUUID(), first);
    ASSERT_TRUE(ZVKeychainStore::flush(10));
    // The item is read straight from the file, and the test only asks that the identifier appear
    // somewhere in what was stored.
    EXPECT_NE(platform::SecureStore(keep + "/items.json").load("UUIDKEY").value_or("").find(first), std::string::npos)
        << "the next run reads it";
    ZVDeviceInfo::resetForTests();
    EXPECT_EQ(ZVDeviceInfo::persistentDeviceUUID(), first) << "now read from the store";
    // The item is removed and flushed so that the next case starts with no stored identifier.
    ZVKeychainStore::remove("UUIDKEY");
    ASSERT_TRUE(ZVKeychainStore::flush(10));
  }
}

TEST_F(ZVDeviceInfoTest, ItemThatIsNoArchiveIsLoggedAndReplaced) {
  std::vector<std::string> lines;
  // setLogSink returns the sink it replaces, and that sink is put back right after the call under
  // test.
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
  // The stored bytes are not an archive, so reading the identifier logs the failure first and then
  // saves a fresh identifier over the item.
  ZVKeychainStore::saveRawForTests("UUIDKEY", "\x01garbage");
  std::string id = ZVDeviceInfo::persistentDeviceUUID();
  platform::setLogSink(previous);
  EXPECT_TRUE(isIdentifier(id));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("Unarchive of UUIDKEY failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(ZVKeychainStore::load("UUIDKEY"), Value(id));
}

TEST_F(ZVDeviceInfoTest, KeychainItemsByKey) {
  // The query uses the key as both the service and the account.
  EXPECT_EQ(ZVKeychainStore::keychainQueryForKey("UUIDKEY")["service"], "UUIDKEY");
  EXPECT_EQ(ZVKeychainStore::keychainQueryForKey("UUIDKEY")["account"], "UUIDKEY");
  EXPECT_FALSE(ZVKeychainStore::load("k").has_value());
  ZVKeychainStore::save("k", Value{{"a", 1}});
  // A second save replaces the first value, and load returns it even before any flush.
  ZVKeychainStore::save("k", Value::array({1, 2}));
  EXPECT_EQ(ZVKeychainStore::load("k"), Value::array({1, 2}));
  ASSERT_TRUE(ZVKeychainStore::flush(10));
  EXPECT_EQ(ZVKeychainStore::load("k"), Value::array({1, 2})) << "read from the file";
  ZVKeychainStore::remove("k");
  EXPECT_FALSE(ZVKeychainStore::load("k").has_value());
  ASSERT_TRUE(ZVKeychainStore::flush(10));
  EXPECT_FALSE(ZVKeychainStore::load("k").has_value());
}

TEST_F(ZVDeviceInfoTest, ReachabilityProbeAndTheStoredNetworkText) {
  using platform::net::ReachabilityStatus;
  auto fake = std::make_shared<platform::net::FakeReachabilityProbe>();
  platform::net::Reachability::setProbe(fake);
  // When the probe cannot be read, the reading is 0 and nothing is stored under NETWORK.
  fake->set(std::nullopt);
  EXPECT_EQ(ZVDeviceInfo::currentReachability(), 0u);
  EXPECT_TRUE(ZVPreferences::objectForKey("NETWORK").is_null()) << "nothing stored when unreadable";
  struct Case { ReachabilityStatus status; unsigned want; const char* stored; };
  // Not reachable reads 0, Cellular 1 and WiFi 2, and each is stored as text under NETWORK.
  const Case cases[] = {{ReachabilityStatus::NotReachable, 0, "0"}, {ReachabilityStatus::Cellular, 1, "1"},
                        {ReachabilityStatus::WiFi, 2, "2"}};
  for (const auto& c : cases) {
    fake->set(c.status);
    EXPECT_EQ(ZVDeviceInfo::currentReachability(), c.want);
    EXPECT_EQ(ZVPreferences::objectForKey("NETWORK"), c.stored);
  }
}

}  // namespace

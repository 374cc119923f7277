#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/app/zv_keychain_store.h"
#include "foundation/app/zv_preferences.h"
#include "platform/base/settings.h"

namespace zvtest {

// Gives each test a data folder and a secure folder of its own under a temporary folder.
class AppStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvapp-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* home = std::getenv("ZVLIVE_HOME");
    savedHome_ = home ? home : "";
    setenv("ZVLIVE_HOME", dataDir().c_str(), 1);
    useSecureDir(root_ + "/keep");
  }
  void TearDown() override {
    // The writes asked for end before their folder goes.
    EXPECT_TRUE(ZVPreferences::flush(10));
    EXPECT_TRUE(ZVKeychainStore::flush(10));
    if (savedHome_.empty()) unsetenv("ZVLIVE_HOME"); else setenv("ZVLIVE_HOME", savedHome_.c_str(), 1);
    platform::Settings::resetForTests();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void useSecureDir(const std::string& dir) {
    platform::Settings::patchForTests({{"store", {{"secure_dir", dir}}}});
  }
  std::string dataDir() const { return root_ + "/data"; }
  void wipeDataDir() { std::filesystem::remove_all(dataDir()); }

  std::string root_;
  std::string savedHome_;
};

}  // namespace zvtest

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/settings.h"
#include "platform/store/secure_store.h"
#include "tests/platform/store/temp_dir.h"

namespace platform {
namespace {

using testing::TempDir;

TEST(SecureStoreTest, ItemsPersistInAPrivateFile) {
  TempDir dir;
  std::string path = dir / "secure/items.json";
  std::string binary("a\0b\xff", 4);
  {
    SecureStore store(path);
    EXPECT_FALSE(store.load("UUIDKEY").has_value());
    EXPECT_TRUE(store.save("UUIDKEY", "0123"));
    EXPECT_TRUE(store.save("bin", binary));
    EXPECT_TRUE(store.save("UUIDKEY", "4567"));
  }
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "secure").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  SecureStore reopened(path);
  EXPECT_EQ(reopened.load("UUIDKEY"), "4567");
  EXPECT_EQ(reopened.load("bin"), binary);
  EXPECT_TRUE(reopened.remove("UUIDKEY"));
  EXPECT_TRUE(reopened.remove("UUIDKEY"));
  EXPECT_FALSE(SecureStore(path).load("UUIDKEY").has_value());
}

TEST(SecureStoreTest, WriteFailureIsReportedAndStoresNothing) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  SecureStore store(dir / "file/items.json");
  EXPECT_FALSE(store.save("UUIDKEY", "v"));
  EXPECT_FALSE(store.load("UUIDKEY").has_value());
}

TEST(SecureStoreTest, UnreadableFileIsKeptAsideOnTheNextSave) {
  TempDir dir;
  std::ofstream(dir / "items.json") << "garbage";
  SecureStore store(dir / "items.json");
  EXPECT_FALSE(store.load("k").has_value());
  EXPECT_TRUE(store.save("k", "v"));
  EXPECT_EQ(store.load("k"), "v");
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    aside += entry.path().filename().string().rfind("items.json.broken-", 0) == 0;
  EXPECT_EQ(aside, 1);
}

TEST(SecureStoreTest, PersistentStoreLivesOutsideTheDataFolder) {
  TempDir dir;
  Settings::patchForTests({{"store", {{"secure_dir", dir / "keep"}}}});
  EXPECT_EQ(SecureStore::persistentPath(), dir / "keep/items.json");
  Settings::resetForTests();
  std::string path = SecureStore::persistentPath();
  std::string data = SecureStore::application()->path();
  EXPECT_NE(path.rfind(std::filesystem::path(data).parent_path().string() + "/", 0), 0u)
      << path << " must not be inside " << data;
}

}  // namespace
}  // namespace platform

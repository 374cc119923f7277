#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/store/file_util.h"
#include "platform/store/secure_store.h"
#include "platform/store/store_file.h"
#include "tests/platform/store/temp_dir.h"
#include "tests/platform/store/writer_waits.h"

namespace platform {
namespace {

using testing::kWait;
using testing::returnsWithin;
using testing::TempDir;

TEST(SecureStoreTest, ItemsPersistInAPrivateFile) {
  TempDir dir;
  std::string path = dir / "secure/items.json";
  std::string binary("a\0b\xff", 4);
  {
    SecureStore store(path);
    EXPECT_FALSE(store.load("UUIDKEY").has_value());
    store.save("UUIDKEY", "0123");
    store.save("bin", binary);
    store.save("UUIDKEY", "4567");
    EXPECT_EQ(store.load("UUIDKEY"), "4567");
  }  // the store's end finishes the write asked for
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "secure").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  SecureStore reopened(path);
  EXPECT_EQ(reopened.load("UUIDKEY"), "4567");
  EXPECT_EQ(reopened.load("bin"), binary);
  reopened.remove("UUIDKEY");
  reopened.remove("UUIDKEY");
  EXPECT_FALSE(reopened.load("UUIDKEY").has_value());
  EXPECT_TRUE(reopened.flush(kWait));
  EXPECT_FALSE(SecureStore(path).load("UUIDKEY").has_value());
  EXPECT_EQ(SecureStore(path).load("bin"), binary);

  // A removal where there is no folder has nothing to remove, and makes none.
  SecureStore none(dir / "none/items.json");
  none.remove("UUIDKEY");
  EXPECT_TRUE(none.flush(kWait));
  EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

// A save returns and reads back at once while the write waits for the file (here for its lock,
// held as another process's write holds it; a slow disk holds the writer the same way).
TEST(SecureStoreTest, ASaveReturnsAtOnceWhileTheWriteIsHeld) {
  TempDir dir;
  const std::string path = dir / "items.json";
  SecureStore store(path);
  store.save("old", "1");
  ASSERT_TRUE(store.flush(kWait));
  const std::string before = store::readWholeFile(path).value_or("");
  auto held = store::StoreLock::acquire(path);
  ASSERT_TRUE(held);
  std::optional<std::string> saved, removed = "still there";
  EXPECT_TRUE(returnsWithin(5, [&] {
    store.save("LASTPASSWORD", "digest");
    store.remove("old");
    saved = store.load("LASTPASSWORD");
    removed = store.load("old");
  })) << "the save waited for the write";
  EXPECT_EQ(saved, "digest");
  EXPECT_FALSE(removed.has_value());
  EXPECT_EQ(store::readWholeFile(path).value_or(""), before) << "written under another's lock";
  held.reset();
  EXPECT_TRUE(store.flush(kWait));
  SecureStore reader(path);
  EXPECT_EQ(reader.load("LASTPASSWORD"), "digest");
  EXPECT_FALSE(reader.load("old").has_value());
}

// A load of an item with no unsaved change reads the file as it is while a write holds the file
// lock, whether the holder is another process's write or this store's writer inside its own
// write: the file is replaced whole, so the read needs no lock and never waits for the write.
TEST(SecureStoreTest, ALoadReadsTheFileAtOnceWhileAWriteHoldsItsLock) {
  enum class Holder { AnotherProcess, ThisWriter };
  for (Holder holder : {Holder::AnotherProcess, Holder::ThisWriter}) {
    SCOPED_TRACE(holder == Holder::AnotherProcess ? "another process's write" : "this store's writer");
    TempDir dir;
    const std::string path = dir / "items.json";
    std::promise<void> entered, go;
    std::shared_future<void> goes = go.get_future().share();
    std::atomic<bool> holdWriter{false};
    // The writer's read of the file, made under the file lock, waits for the test.
    store::setFileReaderForTests([&](const std::string& p, std::string*, int*) -> std::optional<std::string> {
      if (p == path && holdWriter.exchange(false)) {
        entered.set_value();
        goes.wait_for(std::chrono::duration<double>(kWait));
      }
      std::ifstream in(p);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    struct Restore {
      ~Restore() { store::setFileReaderForTests(nullptr); }
    } restore;
    SecureStore store(path);
    store.save("UUIDKEY", "0123");
    ASSERT_TRUE(store.flush(kWait));
    SecureStore reader(path);  // another store of the file, with no changes of its own

    std::optional<store::StoreLock> held;
    if (holder == Holder::AnotherProcess) {
      auto lock = store::StoreLock::acquire(path);
      ASSERT_TRUE(lock);
      held.emplace(std::move(*lock));
    } else {
      holdWriter = true;
    }
    store.save("LASTPASSWORD", "digest");
    if (holder == Holder::ThisWriter) {
      ASSERT_EQ(entered.get_future().wait_for(std::chrono::duration<double>(kWait)), std::future_status::ready);
    }

    std::optional<std::string> mine, theirs, absent = "something", notYetWritten = "something";
    EXPECT_TRUE(returnsWithin(5, [&] {
      mine = store.load("UUIDKEY");
      absent = store.load("never saved");
      theirs = reader.load("UUIDKEY");
      notYetWritten = reader.load("LASTPASSWORD");
    })) << "the load waited for the write's lock";
    EXPECT_EQ(mine, "0123");
    EXPECT_FALSE(absent.has_value());
    EXPECT_EQ(theirs, "0123");
    EXPECT_FALSE(notYetWritten.has_value());
    EXPECT_EQ(store.load("LASTPASSWORD"), "digest");
    held.reset();
    go.set_value();
    EXPECT_TRUE(store.flush(kWait));
    EXPECT_EQ(SecureStore(path).load("LASTPASSWORD"), "digest");
  }
}

// A file made unusable after the store opened is moved aside by the load that finds it (under
// the file lock) and reads as empty; the next save writes a new file.
TEST(SecureStoreTest, ALoadMovesAFileBrokenSinceTheOpenAside) {
  TempDir dir;
  const std::string path = dir / "items.json";
  SecureStore store(path);
  store.save("k", "v");
  ASSERT_TRUE(store.flush(kWait));
  std::ofstream(path, std::ios::trunc) << "{\"items\": ";
  EXPECT_FALSE(store.load("k").has_value());
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    aside += entry.path().filename().string().rfind("items.json.broken-", 0) == 0;
  EXPECT_EQ(aside, 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  store.save("k", "w");
  ASSERT_TRUE(store.flush(kWait));
  EXPECT_EQ(SecureStore(path).load("k"), "w");
}

// A write that fails tells its keys (never a value, neither to the handler nor in the log) and
// keeps its items: the next write stores them.
TEST(SecureStoreTest, AFailedWriteTellsItsKeysAndTheNextWriteStoresThem) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  const std::string path = dir / "file/items.json";  // no folder while a file has its name
  const std::string secret = "e10adc3949ba59abbe56e057f20f883e";
  SecureStore store(path);
  std::mutex mutex;
  std::set<std::string> told;
  std::string why;
  std::vector<std::string> lines;
  store.setWriteFailureHandler([&](const std::vector<std::string>& keys, const std::string& cause) {
    std::lock_guard lock(mutex);
    told.insert(keys.begin(), keys.end());
    why = cause;
  });
  auto previous = setLogSink([&](LogLevel, std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  store.save("LASTPASSWORD", secret);
  store.remove("SinaWeiboToken");
  EXPECT_FALSE(store.flush(kWait));
  setLogSink(previous);
  EXPECT_EQ(store.load("LASTPASSWORD"), secret);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(told, (std::set<std::string>{"LASTPASSWORD", "SinaWeiboToken"}));
    EXPECT_NE(why.find("file"), std::string::npos) << why;
    EXPECT_EQ(why.find(secret), std::string::npos) << why;
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("LASTPASSWORD"), std::string::npos) << lines.back();
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  std::filesystem::remove(dir / "file");
  store.save("later", "1");
  EXPECT_TRUE(store.flush(kWait));
  SecureStore reopened(path);
  EXPECT_EQ(reopened.load("LASTPASSWORD"), secret);
  EXPECT_EQ(reopened.load("later"), "1");
}

// What is saved or removed while a write is under way goes over that write's items, also when
// the write fails and its items wait for the next one; load sees the items of the write under
// way before the file holds them.
TEST(SecureStoreTest, ChangesMadeDuringAFailedWriteStayAboveItsItems) {
  TempDir dir;
  const std::string path = dir / "items.json";
  std::ofstream(path) << R"({"version": 1, "items": {}})";
  std::promise<void> entered, go;
  std::shared_future<void> goes = go.get_future().share();
  std::atomic<bool> first{true};
  const auto caller = std::this_thread::get_id();
  // The writer's first read of the file waits for the test, then fails as a disk error would.
  store::setFileReaderForTests([&](const std::string& p, std::string* error, int* errorNumber)
                                   -> std::optional<std::string> {
    if (p == path && std::this_thread::get_id() != caller && first.exchange(false)) {
      entered.set_value();
      goes.wait_for(std::chrono::duration<double>(kWait));
      if (errorNumber) *errorNumber = EIO;
      if (error) *error = "cannot read " + p + ": input/output error";
      return std::nullopt;
    }
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  struct Restore {
    ~Restore() { store::setFileReaderForTests(nullptr); }
  } restore;
  SecureStore store(path);
  store.save("a", "1");
  store.save("k", "old");
  store.save("x", "x");
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::duration<double>(kWait)), std::future_status::ready);
  store.save("k", "new");
  store.remove("x");
  EXPECT_EQ(store.load("a"), "1") << "the item of the write under way";
  EXPECT_EQ(store.load("k"), "new");
  EXPECT_FALSE(store.load("x").has_value());
  go.set_value();
  EXPECT_TRUE(store.flush(kWait));
  SecureStore reader(path);
  EXPECT_EQ(reader.load("a"), "1");
  EXPECT_EQ(reader.load("k"), "new");
  EXPECT_FALSE(reader.load("x").has_value());
}

TEST(SecureStoreTest, UnreadableFileIsKeptAsideOnTheNextSave) {
  TempDir dir;
  std::ofstream(dir / "items.json") << "garbage";
  SecureStore store(dir / "items.json");
  EXPECT_FALSE(store.load("k").has_value());
  store.save("k", "v");
  EXPECT_TRUE(store.flush(kWait));
  EXPECT_EQ(SecureStore(dir / "items.json").load("k"), "v");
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

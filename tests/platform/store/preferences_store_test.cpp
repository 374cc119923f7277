#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/store/directories.h"
#include "platform/store/file_util.h"
#include "platform/store/preferences_store.h"
#include "platform/store/store_file.h"
#include "tests/platform/store/temp_dir.h"
#include "tests/platform/store/writer_waits.h"

extern char** environ;

namespace platform {
namespace {

using testing::kWait;
using testing::returnsWithin;
using testing::TempDir;

// A rewrite renames a new file over the old: the inode tells whether the file was written.
ino_t inodeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
}

// Waits at most `seconds` for `done`, looking every few milliseconds.
bool eventually(const std::function<bool()>& done, double seconds = kWait) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Counts the times a file of this name is put in place in the folder (every write renames its
// new file over the old), as the kernel reports them.
class Replacements {
 public:
  Replacements(const std::string& folder, std::string name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO), 0);
  }
  ~Replacements() { ::close(fd_); }
  int count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0 && name_ == event->name) ++count_;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

 private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

TEST(PreferencesStoreTest, ValuesSurviveARestartOfTheStore) {
  TempDir dir;
  {
    PreferencesStore store(dir / "prefs.json");
    EXPECT_TRUE(store.get("LASTUSERNAME").is_null());
    store.setAndSynchronize("LASTUSERNAME", "streamer");
    store.set("select_video_w", 1280);
    store.set("CHOUJIANG_SET12345", Value{{"startTime", "10:00"}, {"needJD", true}});
    store.synchronize();
    store.removeAndSynchronize("absent");
  }  // the store's end finishes the write asked for
  PreferencesStore reopened(dir / "prefs.json");
  EXPECT_EQ(reopened.get("LASTUSERNAME"), "streamer");
  EXPECT_EQ(reopened.get("select_video_w"), 1280);
  EXPECT_EQ(reopened.get("CHOUJIANG_SET12345")["needJD"], true);
  reopened.removeAndSynchronize("LASTUSERNAME");
  EXPECT_TRUE(reopened.flush(kWait));
  EXPECT_FALSE(PreferencesStore(dir / "prefs.json").contains("LASTUSERNAME"));
}

TEST(PreferencesStoreTest, BrokenFileIsKeptAsideAndTheStoreStartsEmpty) {
  TempDir dir;
  std::ofstream(dir / "prefs.json") << "{\"half\": ";
  PreferencesStore store(dir / "prefs.json");
  EXPECT_TRUE(store.snapshot().empty());
  std::string aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename().string().rfind("prefs.json.broken-", 0) == 0) aside = entry.path().string();
  EXPECT_EQ(store::readWholeFile(aside).value_or(""), "{\"half\": ");
  store.setAndSynchronize("k", 1);
  EXPECT_TRUE(store.flush(kWait));
  EXPECT_EQ(PreferencesStore(dir / "prefs.json").get("k"), 1);
}

// A write that fails tells its keys, on the writer, and keeps them: the next write stores them.
TEST(PreferencesStoreTest, AFailedWriteTellsItsKeysAndTheNextWriteStoresThem) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  const std::string path = dir / "file/prefs.json";  // no folder while a file has its name
  PreferencesStore store(path);
  std::mutex mutex;
  std::set<std::string> told;
  std::string why;
  bool onWriter = true;
  const auto caller = std::this_thread::get_id();
  store.setWriteFailureHandler([&](const std::vector<std::string>& keys, const std::string& cause) {
    std::lock_guard lock(mutex);
    told.insert(keys.begin(), keys.end());
    why = cause;
    onWriter = onWriter && std::this_thread::get_id() != caller;
  });
  store.setAndSynchronize("k", "v");
  store.removeAndSynchronize("gone");
  EXPECT_FALSE(store.flush(kWait));
  EXPECT_EQ(store.get("k"), "v");
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(told, (std::set<std::string>{"gone", "k"}));
    EXPECT_NE(why.find("file"), std::string::npos) << why;
    EXPECT_TRUE(onWriter);
  }
  std::filesystem::remove(dir / "file");
  store.setAndSynchronize("later", 1);
  EXPECT_TRUE(store.flush(kWait));
  PreferencesStore reopened(path);
  EXPECT_EQ(reopened.get("k"), "v");
  EXPECT_EQ(reopened.get("later"), 1);
}

// A set returns and reads back at once while the write waits for the file (here for its lock,
// held as another process's write holds it; a slow disk holds it the same way). The file holds
// the value once the write could go on.
TEST(PreferencesStoreTest, ASetReturnsAtOnceWhileTheWriteIsHeld) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  PreferencesStore store(path);
  auto held = store::StoreLock::acquire(path);
  ASSERT_TRUE(held);
  Value read;
  EXPECT_TRUE(returnsWithin(5, [&] {
    store.setAndSynchronize("LASTUSERNAME", "streamer");
    read = store.get("LASTUSERNAME");
  })) << "the set waited for the write";
  EXPECT_EQ(read, "streamer");
  EXPECT_FALSE(std::filesystem::exists(path)) << "written under another's lock";
  held.reset();
  EXPECT_TRUE(store.flush(kWait));
  EXPECT_EQ(PreferencesStore(path).get("LASTUSERNAME"), "streamer");
}

// Sets asked for while a write is under way make one more write, not one each.
TEST(PreferencesStoreTest, ManySetsDuringAHeldWriteMakeAtMostTwoWrites) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  PreferencesStore store(path);
  Replacements written(dir.path(), "prefs.json");
  auto held = store::StoreLock::acquire(path);
  ASSERT_TRUE(held);
  EXPECT_TRUE(returnsWithin(5, [&] {
    for (int i = 0; i < 50; ++i) store.setAndSynchronize("k" + std::to_string(i), i);
  })) << "the sets waited for the write";
  held.reset();
  ASSERT_TRUE(store.flush(kWait));
  EXPECT_GE(written.count(), 1);
  EXPECT_LE(written.count(), 2);
  EXPECT_EQ(PreferencesStore(path).snapshot().size(), 50u);
}

TEST(PreferencesStoreTest, WritesFromManyThreadsAllLand) {
  TempDir dir;
  PreferencesStore store(dir / "prefs.json");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) store.setAndSynchronize("t" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(store.flush(kWait));
  PreferencesStore reopened(dir / "prefs.json");
  EXPECT_EQ(reopened.snapshot().size(), 100u);
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename() == "prefs.json.lock") continue;  // the store's lock stays
    EXPECT_EQ(entry.path().filename(), "prefs.json") << "no temporary file left behind";
  }
}

// A save that changes nothing leaves the file as it is (no rewrite, no fsync); one that
// removes a key another store wrote still writes.
TEST(PreferencesStoreTest, SavesThatChangeNothingLeaveTheFileAlone) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  auto inode = [&] { return inodeOf(path); };
  PreferencesStore store(path);
  store.removeAndSynchronize("LASTUSERNAME");
  store.synchronize();
  EXPECT_TRUE(store.flush(kWait));
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing to keep, no file made";
  store.setAndSynchronize("LASTUSERNAME", "streamer");
  ASSERT_TRUE(store.flush(kWait));
  const ino_t written = inode();
  ASSERT_NE(written, ino_t(0));
  // Each is a no-op on the file: an absent key removed, the same value stored again.
  store.removeAndSynchronize("absent");
  store.setAndSynchronize("LASTUSERNAME", "streamer");
  store.synchronize();
  EXPECT_TRUE(store.flush(kWait));
  EXPECT_EQ(inode(), written) << "the file was rewritten";
  // A key this store never saw, written by another: removing it is a change.
  {
    PreferencesStore other(path);
    other.setAndSynchronize("other", 1);
    ASSERT_TRUE(other.flush(kWait));
  }
  const ino_t byOther = inode();
  store.removeAndSynchronize("other");
  EXPECT_TRUE(store.flush(kWait));
  EXPECT_NE(inode(), byOther);
  PreferencesStore reopened(path);
  EXPECT_FALSE(reopened.contains("other"));
  EXPECT_EQ(reopened.get("LASTUSERNAME"), "streamer");
}

// Values stored together in a Batch go out as one write its end asks for (none when the file
// holds them already); another thread's writes are not held back by it.
TEST(PreferencesStoreTest, ABatchStoresItsValuesInOneWrite) {
  TempDir dir;
  const std::string path = dir / "prefs.json";
  auto inode = [&] { return inodeOf(path); };
  auto store = std::make_shared<PreferencesStore>(path);
  store->setAndSynchronize("FIRSTLAUNCH_1.2", "YES");
  ASSERT_TRUE(store->flush(kWait));
  const ino_t before = inode();
  {
    PreferencesStore::Batch outer(store);
    store->setAndSynchronize("PUSHCLICK_LOCK", false);
    {
      PreferencesStore::Batch inner(store);
      store->setAndSynchronize("BACKGROUNDRECEIVEDANMUTAG", "0");
      store->removeAndSynchronize("FIRSTLAUNCH_1.2");
    }
    // A value changed and changed back is nothing to write.
    store->setAndSynchronize("FIRSTLAUNCH_1.2", true);
    store->setAndSynchronize("FIRSTLAUNCH_1.2", "YES");
    store->synchronize();
    EXPECT_EQ(store->get("PUSHCLICK_LOCK"), false);  // read back from memory meanwhile
    EXPECT_EQ(inode(), before) << "written before the batch ended";
    EXPECT_FALSE(PreferencesStore(path).contains("PUSHCLICK_LOCK"));
    // Another thread's write goes out (carrying what the batch has stored so far).
    std::thread([&] { store->setAndSynchronize("other", 1); }).join();
    EXPECT_TRUE(eventually([&] { return PreferencesStore(path).get("other") == 1; }));
    store->setAndSynchronize("LASTUSERNAME", "streamer");
  }
  // The batch's end asked for its write.
  EXPECT_TRUE(eventually([&] { return PreferencesStore(path).contains("LASTUSERNAME"); }));
  PreferencesStore reopened(path);
  EXPECT_EQ(reopened.get("PUSHCLICK_LOCK"), false);
  EXPECT_EQ(reopened.get("BACKGROUNDRECEIVEDANMUTAG"), "0");
  EXPECT_EQ(reopened.get("FIRSTLAUNCH_1.2"), "YES");
  EXPECT_EQ(reopened.get("LASTUSERNAME"), "streamer");

  // A batch whose values the file already holds writes nothing.
  const ino_t written = inode();
  {
    PreferencesStore::Batch again(store);
    store->setAndSynchronize("FIRSTLAUNCH_1.2", true);
    store->setAndSynchronize("FIRSTLAUNCH_1.2", "YES");
    store->setAndSynchronize("PUSHCLICK_LOCK", false);
  }
  EXPECT_TRUE(store->flush(kWait));
  EXPECT_EQ(inode(), written) << "the file was rewritten";
}

// The child of the crash test: rewrites the file as fast as it can until it is killed, and
// tells the parent through a pipe (descriptor ZV_PREFS_CRASH_FD) each time it starts a write
// (the one before has ended then).
TEST(PreferencesStoreCrashChild, WriteLoop) {
  const char* path = std::getenv("ZV_PREFS_CRASH_PATH");
  const char* fd = std::getenv("ZV_PREFS_CRASH_FD");
  if (!path || !fd) GTEST_SKIP() << "run by PreferencesStoreTest.KillDuringWritesLeavesTheOldOrTheNewFile";
  const int report = std::atoi(fd);
  PreferencesStore store(path);
  std::string big(20000, 'x');
  for (int64_t i = 0;; ++i) {
    store.set("generation", i);
    store.set("payload", big + std::to_string(i));
    if (::write(report, &i, sizeof i) != sizeof i) std::_Exit(3);
    if (!store.flush(30)) std::_Exit(4);
  }
}

// Reads the child's reports until it says it has started write `generation` (every earlier
// write is then complete); false when the child ends or stays silent for 30 s.
bool waitForWriteStart(int fd, int64_t generation) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return false;
    int64_t started = -1;
    if (::read(fd, &started, sizeof started) != sizeof started) return false;
    if (started >= generation) return true;
  }
}

TEST(PreferencesStoreTest, KillDuringWritesLeavesTheOldOrTheNewFile) {
  TempDir dir;
  std::string path = dir / "prefs.json";
  for (int round = 0; round < 5; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    constexpr int kChildFd = 3;
    std::string env = "ZV_PREFS_CRASH_PATH=" + path;
    std::string fdEnv = "ZV_PREFS_CRASH_FD=" + std::to_string(kChildFd);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(fdEnv.data());
    envp.push_back(nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=PreferencesStoreCrashChild.WriteLoop";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    ASSERT_EQ(spawned, 0);
    // Kill it once it is inside a write, after a different number of finished writes each round.
    const bool started = waitForWriteStart(fds[0], 2 + round);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ::close(fds[0]);
    ASSERT_TRUE(started) << "round " << round << ": the child never reported its writes";
    ASSERT_TRUE(std::filesystem::exists(path));
    Value doc = Value::parse(store::readWholeFile(path).value_or(""), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << "round " << round;
    int64_t generation = intValue(doc["generation"]);
    EXPECT_GE(generation, 1 + round) << "every write the child finished is on disk";
    EXPECT_EQ(stringValue(doc["payload"]), std::string(20000, 'x') + std::to_string(generation));
    PreferencesStore reopened(path);
    EXPECT_EQ(reopened.get("generation"), generation);
  }
}

TEST(AppDirectoriesTest, FoldersLiveUnderTheHomeGivenByTheEnvironment) {
  TempDir dir;
  const char* saved = std::getenv("ZVLIVE_HOME");
  std::string savedValue = saved ? saved : "";
  setenv("ZVLIVE_HOME", (dir / "home/").c_str(), 1);
  EXPECT_EQ(AppDirectories::data(), dir / "home");
  EXPECT_EQ(AppDirectories::documents(), dir / "home/Documents");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "home/Caches") || !AppDirectories::caches().empty());
  EXPECT_TRUE(std::filesystem::is_directory(AppDirectories::caches()));
  EXPECT_EQ(PreferencesStore::standard()->path(), dir / "home/preferences.json");
  if (saved) setenv("ZVLIVE_HOME", savedValue.c_str(), 1); else unsetenv("ZVLIVE_HOME");
}

TEST(BundleTest, ResourcesByNameStayInsideTheBundle) {
  EXPECT_EQ(Bundle::shortVersion(), Settings::string("app.short_version"));
  EXPECT_TRUE(Bundle::resourcePath("settings.default.json").has_value());
  const char* refused[] = {"", "/etc/passwd", "../CMakeLists.txt", "images/../settings.default.json", "a//b", "missing.png"};
  for (const char* name : refused) EXPECT_FALSE(Bundle::resourcePath(name).has_value()) << name;
}

}  // namespace
}  // namespace platform

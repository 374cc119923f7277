#include "platform/store/file_writer.h"

#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/base/settings.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"
#include "platform/store/store_file.h"
#include "tests/platform/store/temp_dir.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::DataFolder;
using testing::TempDir;

constexpr uid_t kOtherUser = 65534;

std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hands a file, link or folder to another user; only root can, so other users skip the case.
bool giveAway(const std::string& path) { return ::geteuid() == 0 && ::lchown(path.c_str(), kOtherUser, kOtherUser) == 0; }

// Names in `dir` other than `expected`: what a write left behind.
std::vector<std::string> namesIn(const std::string& dir, std::vector<std::string> expected) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
  }
  return out;
}

// Each way this program writes a file by name, against what may stand at the name: a link of
// this user's is replaced and never followed; another user's link or file is refused and left as
// it is; nothing is left beside it either way.
TEST(FileWriterTest, WhatStandsAtTheNameIsReplacedOrRefusedButNeverFollowed) {
  struct Writer {
    const char* name;
    std::function<bool(const std::string& path, std::string* error)> write;
  };
  const Writer writers[] = {
      {"whole buffer", [](const std::string& p, std::string* e) { return store::writeFileWhole(p, "new", 0644, false, e); }},
      {"flushed store file",
       [](const std::string& p, std::string* e) { return store::writeFileAtomically(p, "new", 0600, e); }},
      {"streamed in pieces",
       [](const std::string& p, std::string* e) {
         store::FileWriter w;
         return w.begin(p, 0644, e) && w.write("ne") && w.write(std::string_view("w")) && w.commit(false, e);
       }},
  };
  struct Plant {
    const char* what;
    std::function<bool(const std::string& name, const std::string& victim)> plant;  // false: cannot here
    bool written;
  };
  const Plant plants[] = {
      {"nothing", [](const std::string&, const std::string&) { return true; }, true},
      {"an old file", [](const std::string& n, const std::string&) { return (std::ofstream(n) << "old").good(); }, true},
      {"this user's link", [](const std::string& n, const std::string& v) { return ::symlink(v.c_str(), n.c_str()) == 0; },
       true},
      {"a dangling link",
       [](const std::string& n, const std::string& v) { return ::symlink((v + ".none").c_str(), n.c_str()) == 0; }, true},
      {"another user's link",
       [](const std::string& n, const std::string& v) { return ::symlink(v.c_str(), n.c_str()) == 0 && giveAway(n); },
       false},
      {"another user's file",
       [](const std::string& n, const std::string&) { return (std::ofstream(n) << "theirs").good() && giveAway(n); }, false},
  };
  for (const auto& writer : writers) {
    for (const auto& plant : plants) {
      SCOPED_TRACE(std::string(writer.name) + ", " + plant.what);
      TempDir dir;
      ::chmod(dir.path().c_str(), 01777);  // a shared folder, where anyone may plant a name
      const std::string victim = dir / "victim", name = dir / "out.png";
      std::ofstream(victim) << "victim";
      if (!plant.plant(name, victim)) {
        std::printf("(%s: not planted, this user cannot)\n", plant.what);
        continue;
      }
      struct stat before {};
      ::lstat(name.c_str(), &before);
      std::string error;
      EXPECT_EQ(writer.write(name, &error), plant.written) << error;
      EXPECT_EQ(textOf(victim), "victim");
      EXPECT_FALSE(fs::exists(victim + ".none"));
      if (plant.written) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(textOf(name), "new");
      } else {
        EXPECT_NE(error.find(name + " belongs to another user (uid 65534)"), std::string::npos) << error;
        struct stat after {};
        ASSERT_EQ(::lstat(name.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
      EXPECT_EQ(namesIn(dir.path(), {"victim", "out.png"}), std::vector<std::string>{});
    }
  }
}

TEST(FileWriterTest, AFileIsWhollyInPlaceOrTheOldOneStays) {
  TempDir dir;
  const std::string name = dir / "f";
  ASSERT_TRUE(store::writeFileWhole(name, "first", 0640, true));
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the mode asked for, whatever the umask";
  {
    store::FileWriter w;
    ASSERT_TRUE(w.begin(name, 0644));
    ASSERT_TRUE(w.write("half"));
    EXPECT_EQ(textOf(name), "first") << "nothing shows before the commit";
  }  // gone without a commit
  EXPECT_EQ(textOf(name), "first");
  // A write that fails (here: into a descriptor that cannot take bytes) fails the commit, which
  // names the cause, and removes the fresh file.
  store::FileWriter w;
  ASSERT_TRUE(w.begin(name, 0644));
  std::string error;
  ASSERT_TRUE(fs::exists(dir.path()));
  const rlimit saved = [] {
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    return r;
  }();
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit small = saved;
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const bool wrote = w.write("more than four bytes");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(w.write("x"));
  EXPECT_FALSE(w.commit(false, &error));
  EXPECT_NE(error.find("cannot write " + name + ": File too large"), std::string::npos) << error;
  EXPECT_EQ(textOf(name), "first");
  EXPECT_EQ(namesIn(dir.path(), {"f"}), std::vector<std::string>{});
}

// The stores' names: the file, its lock and the folder. Nothing planted is followed, read or
// written through, and the store says why it does not save.
TEST(FileWriterTest, StoresRefuseLinkedLocksAndFoldersThatAreNotTheUsersAlone) {
  enum class At { FileLink, LockLink, OthersLock, OthersFolder, OpenFolder };
  struct Case {
    const char* what;
    At at;
    const char* why;  // empty: the store saves
  } cases[] = {
      {"this user's link at the file", At::FileLink, ""},
      {"a link at the lock", At::LockLink, "prefs.json.lock is a link; left as it is"},
      {"another user's lock file", At::OthersLock, "prefs.json.lock belongs to another user (uid 65534)"},
      {"a folder of another user", At::OthersFolder, "belongs to another user (uid 65534); it is not used"},
      {"a shared folder anyone may write to", At::OpenFolder, "can be written by other users (mode 1777); it is not used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    const std::string dir = top / "store", path = dir + "/prefs.json", victim = top / "victim";
    fs::create_directory(dir);
    std::ofstream(victim) << R"({"planted": 1})";
    bool planted = true;
    switch (c.at) {
      case At::FileLink:
        planted = ::symlink(victim.c_str(), path.c_str()) == 0;
        break;
      case At::LockLink:
        planted = ::symlink(victim.c_str(), (path + ".lock").c_str()) == 0;
        break;
      case At::OthersLock:
        planted = (std::ofstream(path + ".lock") << "").good() && giveAway(path + ".lock");
        break;
      case At::OthersFolder:
        std::ofstream(path) << R"({"planted": 1})";
        planted = giveAway(dir);
        break;
      case At::OpenFolder:
        std::ofstream(path) << R"({"planted": 1})";
        planted = ::chmod(dir.c_str(), 01777) == 0;
        break;
    }
    if (!planted) {
      std::printf("(%s: not planted, this user cannot)\n", c.what);
      continue;
    }
    const bool saves = *c.why == 0;
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(dir)) before.push_back(entry.path().filename().string());
    std::string why;
    EXPECT_EQ(store::StoreLock::acquire(path, 1.0, &why).has_value(), saves);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    PreferencesStore prefs(path);
    if (c.at == At::OthersFolder || c.at == At::OpenFolder) {
      EXPECT_FALSE(prefs.contains("planted")) << "nothing is read from a folder others can change";
    }
    prefs.setAndSynchronize("k", "v");
    EXPECT_EQ(prefs.flush(10.0), saves);
    SecureStore secure(dir + "/items.json");
    secure.save("k", "v");
    EXPECT_EQ(secure.flush(10.0), c.at != At::OthersFolder && c.at != At::OpenFolder);
    EXPECT_EQ(textOf(victim), R"({"planted": 1})");
    // Only what a store that saves makes: its file, its lock, the link it moved aside.
    for (const auto& name : namesIn(dir, before)) {
      EXPECT_TRUE(saves || name.starts_with("items.json")) << name;
    }
    if (saves) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    }
  }
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FileWriterTest, TheDataFolderOfAnotherUserIsNamedAndNothingIsMadeInIt) {
  TempDir dir;
  const std::string home = dir / "home";
  fs::create_directory(home);
  // Root plays another user; anyone else shares the folder as /tmp is shared.
  const bool given = giveAway(home);
  ::chmod(home.c_str(), given ? 0777 : 01777);
  DataFolder data(home);
  std::string why;
  EXPECT_FALSE(AppDirectories::ownFolders(&why));
  const std::string cause = "the folder " + home +
                            (given ? " belongs to another user (uid 65534)" : " can be written by other users (mode 1777)");
  EXPECT_NE(why.find("the data folder cannot be used: " + cause), std::string::npos) << why;
  // No getter gives a folder in it: each says why.
  for (auto getter : {&AppDirectories::data, &AppDirectories::documents, &AppDirectories::caches}) {
    why.clear();
    EXPECT_EQ(getter(&why), "");
    EXPECT_NE(why.find(cause), std::string::npos) << why;
  }
  PreferencesStore::standard()->setAndSynchronize("k", "v");
  EXPECT_FALSE(PreferencesStore::standard()->flush(10.0));
  SecureStore::application()->save("k", "v");
  EXPECT_FALSE(SecureStore::application()->flush(10.0));
  EXPECT_EQ(namesIn(home, {}), std::vector<std::string>{});
  EXPECT_EQ(modeOf(home), given ? 0777u : 01777u) << "another user's or a shared folder is left as it is";
}

// A data folder, and the folders in it, made by this user under a umask of 002 (or opened up by
// hand): made private, said once, and used. What another user put in it while it was open is
// neither read nor replaced.
TEST(FileWriterTest, AFolderOfThisUserThatOthersMayWriteToIsMadePrivateAndUsed) {
  for (const mode_t mode : {0775, 0777, 0730, 0703}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string home = dir / "home";
    fs::create_directory(home);
    fs::create_directory(home + "/Documents");
    ::chmod(home.c_str(), mode);
    ::chmod((home + "/Documents").c_str(), mode);
    DataFolder data(home);
    std::string why;
    EXPECT_TRUE(AppDirectories::ownFolders(&why)) << why;
    EXPECT_EQ(AppDirectories::documents(&why), home + "/Documents") << why;
    EXPECT_EQ(modeOf(home), 0700u);
    EXPECT_EQ(modeOf(home + "/Documents"), 0700u);
    PreferencesStore::standard()->setAndSynchronize("k", "v");
    EXPECT_TRUE(PreferencesStore::standard()->flush(10.0));
    EXPECT_TRUE(fs::is_regular_file(home + "/preferences.json"));
  }
  // A store file another user planted while the folder was open.
  TempDir dir;
  const std::string folder = dir / "store", path = folder + "/prefs.json";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0777);
  std::ofstream(path) << R"({"planted": 1})";
  if (!giveAway(path)) GTEST_SKIP() << "another user's file cannot be planted by this user";
  PreferencesStore prefs(path);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_FALSE(prefs.contains("planted"));
  prefs.setAndSynchronize("k", "v");
  EXPECT_FALSE(prefs.flush(10.0));
  EXPECT_EQ(textOf(path), R"({"planted": 1})");
}

// The child of the test below: HOME unset, started in a mount namespace of its own (so every
// thread of it, the store's writer among them, is in it), with empty folders over the home and
// /tmp, so that it writes into neither the machine's home nor its /tmp.
TEST(NoHomeChild, SavesEverything) {
  if (!std::getenv("ZV_NO_HOME_CHILD")) GTEST_SKIP() << "run by FileWriterTest.WithoutHomeTheHomeOfThePasswordDatabaseIsUsed";
  passwd* entry = ::getpwuid(::geteuid());
  if (!entry || !entry->pw_dir || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("none", "/tmp", "tmpfs", 0, "mode=1777") != 0 || ::mount("none", entry->pw_dir, "tmpfs", 0, "mode=0700") != 0)
    std::_Exit(77);
  const std::string home = entry->pw_dir;
  ASSERT_EQ(std::getenv("HOME"), nullptr);
  EXPECT_EQ(AppDirectories::home(), home);
  std::string why;
  EXPECT_TRUE(AppDirectories::ownFolders(&why)) << why;
  EXPECT_EQ(AppDirectories::data(), home + "/.local/share/zvlive");
  PreferencesStore::standard()->setAndSynchronize("k", "v");
  EXPECT_TRUE(PreferencesStore::standard()->flush(10.0));
  SecureStore::persistent()->save("k", "v");
  SecureStore::application()->save("k", "v");
  EXPECT_TRUE(SecureStore::persistent()->flush(10.0));
  EXPECT_TRUE(SecureStore::application()->flush(10.0));
  EXPECT_TRUE(fs::is_regular_file(home + "/.local/share/zvlive/preferences.json"));
  EXPECT_TRUE(fs::is_regular_file(home + "/.config/zvlive-secure/items.json"));
  EXPECT_EQ(namesIn("/tmp", {}), std::vector<std::string>{}) << "nothing under /tmp";
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(FileWriterTest, WithoutHomeTheHomeOfThePasswordDatabaseIsUsed) {
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("ZVLIVE_HOME=") || entry.starts_with("XDG_")) continue;
    envp.push_back(*e);
  }
  std::string flag = "ZV_NO_HOME_CHILD=1";
  envp.push_back(flag.data());
  envp.push_back(nullptr);
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=NoHomeChild.SavesEverything";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  // A fork that enters a new mount namespace and only executes the child.
  const long pid = ::syscall(SYS_clone, CLONE_NEWNS | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (pid < 0) GTEST_SKIP() << "no mount namespace of its own here";
  if (pid == 0) {
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(pid), &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of its own here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform

// The data folders as earlier versions of this program left them, and what must still be refused.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/directories.h"
#include "platform/store/file_writer.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"
#include "tests/platform/store/earlier_layouts.h"
#include "tests/platform/store/temp_dir.h"

namespace platform::earlier_folders {
namespace {

namespace fs = std::filesystem;
using testing::DataFolder;
using testing::TempDir;

using namespace zvtest::layouts;

// Each layout is made under `top` with its data folder at top/home; `elsewhere` is a folder of
// this user's outside it that a link may lead to. `plant` returns false where this user cannot
// make the case (giving a file away needs root).
struct Layout {
  const char* name;
  std::function<bool(const std::string& top)> plant;
  // Empty: taken. Else what the refusal says, after "the folder <top>/".
  const char* refused;
  // Taken: the folders given the private mode; refused: folders whose mode stays as it was.
  std::vector<std::string> folders;
};

TEST(EarlierFoldersTest, WhatEarlierVersionsMadeIsTakenAndMadePrivateAndWhatIsUnsafeIsStillRefused) {
  const std::vector<Layout> layouts = {
      {"the first stores under a umask of 022", [](const std::string& top) { return firstStores(top + "/home", 022, "recording"), true; },
       "", {"home", "home/Documents", "home/Caches", "home/photos", "home.secure"}},
      {"the first stores under a umask of 002", [](const std::string& top) { return firstStores(top + "/home", 002, "recording"), true; },
       "", {"home", "home/Documents", "home/Caches", "home/photos", "home.secure"}},
      {"the first stores under a umask of 000", [](const std::string& top) { return firstStores(top + "/home", 0, "recording"), true; },
       "", {"home", "home/Documents", "home/photos"}},
      {"a data folder made by hand (mkdir, umask 022) that the program then filled",
       [](const std::string& top) {
         firstStores(top + "/home", 022, "recording");
         return ::chmod((top + "/home").c_str(), 0755) == 0 && ::chmod((top + "/home.secure").c_str(), 0755) == 0;
       },
       "", {"home", "home.secure", "home/photos"}},
      {"a data folder in a group's folder (set-group-id, umask 002)",
       [](const std::string& top) {
         firstStores(top + "/home", 002, "recording");
         return ::chmod((top + "/home").c_str(), 02775) == 0 && ::chmod((top + "/home/Documents").c_str(), 02775) == 0;
       },
       "", {"home", "home/Documents"}},
      {"the data folder moved elsewhere and reached through this user's link",
       [](const std::string& top) {
         firstStores(top + "/elsewhere", 022, "recording");
         fs::rename(top + "/elsewhere.secure", top + "/home.secure");
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home").c_str()) == 0 && ::chmod((top + "/elsewhere").c_str(), 0755) == 0;
       },
       "", {"elsewhere", "elsewhere/photos"}},
      // What no version made and another user could: still refused, and left as it is.
      {"a data folder of another user",
       [](const std::string& top) { return firstStores(top + "/home", 022, "recording"), byAnotherUser(top + "/home"); },
       "home belongs to another user (uid 65534)", {"home"}},
      {"a shared data folder (sticky, anyone may write)",
       [](const std::string& top) { return firstStores(top + "/home", 022, "recording"), ::chmod((top + "/home").c_str(), 01777) == 0; },
       "home can be written by other users (mode 1777)", {"home"}},
      {"a data folder that is a link another user made to a folder of this user's",
       [](const std::string& top) {
         firstStores(top + "/elsewhere", 022, "recording");
         ::chmod((top + "/elsewhere").c_str(), 0755);
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home").c_str()) == 0 && byAnotherUser(top + "/home");
       },
       "home is a link made by another user (uid 65534)", {"elsewhere", "elsewhere/photos"}},
      {"a secure items' folder that is a link another user made",
       [](const std::string& top) {
         firstStores(top + "/home", 022, "recording");
         fs::rename(top + "/home.secure", top + "/elsewhere");
         return ::symlink((top + "/elsewhere").c_str(), (top + "/home.secure").c_str()) == 0 &&
                byAnotherUser(top + "/home.secure");
       },
       "home.secure is a link made by another user (uid 65534)", {}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    TempDir top;
    if (!layout.plant(top.path())) {
      std::printf("skipped (needs root): %s\n", layout.name);
      continue;
    }
    const std::string home = top / "home";
    std::map<std::string, mode_t> modesBefore;
    for (const auto& name : layout.folders) modesBefore[name] = modeAt(top / name);
    const auto filesBefore = filesUnder(top.path());
    DataFolder data(home);
    std::string why;
    const bool taken = AppDirectories::ownFolders(&why);
    if (*layout.refused) {
      EXPECT_FALSE(taken);
      EXPECT_NE(why.find("the folder " + top.path() + "/" + layout.refused), std::string::npos) << why;
      EXPECT_NE(why.find("; it is not used"), std::string::npos) << why;
      for (const auto& [name, mode] : modesBefore) EXPECT_EQ(modeAt(top / name), mode) << name;
    } else {
      EXPECT_TRUE(taken) << why;
      EXPECT_EQ(AppDirectories::documents(&why), home + "/Documents") << why;
      EXPECT_EQ(AppDirectories::caches(&why), home + "/Caches") << why;
      // The album, as the photo library takes it.
      EXPECT_TRUE(store::makePrivateFolder(home + "/photos", &why)) << why;
      for (const auto& name : layout.folders) EXPECT_EQ(modeAt(top / name), 0700u) << name;
      EXPECT_EQ(PreferencesStore::standard()->get("kept"), "yes");
      PreferencesStore::standard()->setAndSynchronize("next", "run");
      EXPECT_TRUE(PreferencesStore::standard()->flush(10.0));
      EXPECT_EQ(SecureStore::persistent()->load("token").value_or(""), "kept");
    }
    // Not a file lost or changed, whichever way the folder was judged (the preferences take
    // the new key beside the old).
    for (const auto& [path, bytes] : filesBefore) {
      if (path.ends_with("/preferences.json") && !*layout.refused) {
        EXPECT_NE(contentOf(path).find("\"kept\""), std::string::npos) << path;
        continue;
      }
      EXPECT_EQ(contentOf(path), bytes) << path;
    }
  }
}

}  // namespace
}  // namespace platform::earlier_folders

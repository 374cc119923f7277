#pragma once
// Data folders as earlier versions of this program left them, made in a test, and the looks a
// test takes of them before and after.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zvtest::layouts {

constexpr uid_t kAnotherUser = 65534;

inline mode_t modeAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

inline std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file under `root` (links not followed) with its bytes.
inline std::map<std::string, std::string> filesUnder(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_symlink(ec) && it->is_regular_file(ec)) out[it->path().string()] = contentOf(it->path().string());
  return out;
}

// A folder with `mode` whatever the test's umask, as that version's mkdir and umask left it.
inline void folder(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), mode);
}

inline void file(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

// Hands a file, link or folder to another user; only root can.
inline bool byAnotherUser(const std::string& path) {
  return ::geteuid() == 0 && ::lchown(path.c_str(), kAnotherUser, kAnotherUser) == 0;
}

// The recording an earlier run left in the documents folder.
constexpr const char* kLeftRecording = "Documents/2026-12-12-221000.mp4";

// What the first stores left at `home` run under `umask`: the data, documents, caches and secure
// items' folders made by the stores with mkdir 0700; the photo library's album with
// create_directories (0777 less the umask); the preferences and secure items 0600, the lock as
// open(0600) and the umask made it, a recording as the muxer made it (0666 less the umask) and
// an earlier copy of one in the album (the copy took the recording's mode).
inline void firstStores(const std::string& home, mode_t umask, const std::string& recording) {
  folder(home, 0700);
  folder(home + "/Documents", 0700);
  folder(home + "/Caches/remote-images", 0700);
  ::chmod((home + "/Caches").c_str(), 0700);
  folder(home + "/photos", 0777 & ~umask);
  folder(home + ".secure", 0700);
  file(home + "/preferences.json", "{\n\t\"kept\": \"yes\"\n}", 0600);
  file(home + "/preferences.json.lock", "", 0600 & ~umask);
  file(home + ".secure/items.json", R"({"items":{"token":"6b657074"}})", 0600);
  file(home + "/" + kLeftRecording, recording, 0666 & ~umask);
  file(home + "/photos/2026-12-12-200000.mp4", "an earlier copy", 0666 & ~umask);
  file(home + "/Caches/remote-images/0f3a", "picture", 0600);
}

}  // namespace zvtest::layouts

/*
 * Finds the user's home, the app's data folder and the folders inside it, making each one private
 * when it is missing, and finds files in the resource folder. The data path is worked out again
 * from the environment on every call, so each accessor sees a change at once. Failures are logged
 * once per message and handed back through why. ownFolders also requires the secure store's parent
 * folder to be private already.
 */
#include "platform/store/directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/store/file_util.h"
#include "platform/store/file_writer.h"
#include "platform/store/secure_store.h"

namespace platform {
namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// Said once per folder and cause: every accessor call asks again.
void sayOnce(const std::string& line) {
  static std::mutex mutex;
  // The set is never freed, so it stays usable during exit. A message is logged only the first
  // time it is seen, but why is still filled on every failure.
  static auto* said = new std::set<std::string>();
  {
    std::lock_guard lock(mutex);
    if (!said->insert(line).second) return;
  }
  logLevelf(LogLevel::Error, "[AppDirectories] %s", line.c_str());
}

// The app's own home variable wins, then XDG_DATA_HOME with the app's folder name appended, then
// the home's .local/share. Trailing slashes are trimmed, but a bare "/" is kept.
std::string dataPath() {
  std::string home = envOr("ZVLIVE_HOME");
  if (home.empty()) {
    std::string xdg = envOr("XDG_DATA_HOME");
    if (xdg.empty()) {
      const std::string user = AppDirectories::home();
      if (user.empty()) return {};
      xdg = user + "/.local/share";
    }
    home = xdg + "/zvlive";
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

// The data folder, made when missing; a folder that is not this user's alone is named in the
// log and nothing is made inside it.
bool dataUsable(const std::string& data, std::string* why) {
  if (data.empty()) {
    *why = "no home folder is known for this user (HOME is not set and the password database has none): "
           "set HOME or ZVLIVE_HOME; nothing is saved";
    return false;
  }
  return store::makePrivateFolder(data, why);
}

// A folder inside the data folder, made when missing; empty (with why, said once) when either
// cannot be used.
std::string inData(const char* name, std::string* why) {
  const std::string base = AppDirectories::data(why);
  if (base.empty()) return {};
  const std::string path = base + "/" + name;
  std::string error;
  if (store::makePrivateFolder(path, &error)) return path;
  sayOnce(error);
  if (why) *why = error;
  return {};
}

}  // namespace

std::string AppDirectories::home() {
  std::string home = envOr("HOME");
  if (!home.empty()) return home;
  // Without HOME, the home this user has in the password database; never a shared folder.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may give -1 when there is no limit, so a fixed starting size is used. Each ERANGE from
  // getpwuid_r doubles the buffer up to about 1 MiB; past that the loop stops and found stays
  // null.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // Only an absolute home is accepted. An empty or relative pw_dir gives empty, which dataPath
  // turns into no data folder.
  if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  return {};
}

std::string AppDirectories::data(std::string* why) {
  const std::string path = dataPath();
  std::string error;
  if (dataUsable(path, &error)) return path;
  sayOnce(error);
  if (why) *why = error;
  return {};
}

std::string AppDirectories::documents(std::string* why) { return inData("Documents", why); }

std::string AppDirectories::caches(std::string* why) { return inData("Caches", why); }

bool AppDirectories::ownFolders(std::string* why) {
  std::string error;
  if (!dataUsable(dataPath(), &error)) {
    if (why) *why = "the data folder cannot be used: " + error;
    return false;
  }
  const std::string secure = SecureStore::persistentPath();
  // The secure store's parent folder is checked here, not made, and an empty path means no home is
  // known.
  if (secure.empty() || !store::existingFolderIsPrivate(store::parentPath(secure), &error)) {
    if (why)
      *why = "the secure items' folder cannot be used: " +
             (secure.empty() ? std::string("no home folder is known for this user: set HOME or ZVLIVE_HOME") : error);
    return false;
  }
  return true;
}

std::string Bundle::shortVersion() { return Settings::string("app.short_version"); }

std::optional<std::string> Bundle::resourcePath(std::string_view name) {
  // Rejects absolute names and any '.', '..' or empty segment, so "a//b", "a/" and "../x" fail
  // while "img/logo.png" passes. The joined path must also name a regular file.
  if (name.empty() || name.front() == '/') return std::nullopt;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == ".." || part == "." || part.empty()) return std::nullopt;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string path = Settings::resourcesDir() + "/" + std::string(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path;
}

std::optional<std::string> Bundle::readResource(std::string_view name) {
  auto path = resourcePath(name);
  if (!path) return std::nullopt;
  return store::readWholeFile(*path);
}

}  // namespace platform

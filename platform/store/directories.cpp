#include "platform/store/directories.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/base/settings.h"
#include "platform/store/file_util.h"

namespace platform {
namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

std::string ensured(std::string path) {
  store::makeDirectories(path, 0700);
  return path;
}

}  // namespace

std::string AppDirectories::data() {
  std::string home = envOr("ZVLIVE_HOME");
  if (home.empty()) {
    std::string xdg = envOr("XDG_DATA_HOME");
    if (xdg.empty()) {
      std::string user = envOr("HOME");
      xdg = (user.empty() ? std::string("/tmp") : user) + "/.local/share";
    }
    home = xdg + "/zvlive";
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return ensured(home);
}

std::string AppDirectories::documents() { return ensured(data() + "/Documents"); }

std::string AppDirectories::caches() { return ensured(data() + "/Caches"); }

std::string Bundle::shortVersion() { return Settings::string("app.short_version"); }

std::optional<std::string> Bundle::resourcePath(std::string_view name) {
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

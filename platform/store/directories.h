#pragma once
// Where the application keeps its files, and its bundle of read-only resources.
//   data:      ZVLIVE_HOME, else $XDG_DATA_HOME/zvlive, else ~/.local/share/zvlive
//   documents: data/Documents (recordings)
//   caches:    data/Caches
// Each accessor creates its folder (mode 0700) when missing; the path is returned either way.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AppDirectories {
 public:
  static std::string data();
  static std::string documents();
  static std::string caches();
};

class Bundle {
 public:
  // The short version text ("app.short_version" of the settings).
  static std::string shortVersion();
  // A named resource under Settings::resourcesDir() ("images/gift.png"); nothing when the
  // file is missing or the name would leave the folder (absolute, "..").
  static std::optional<std::string> resourcePath(std::string_view name);
  static std::optional<std::string> readResource(std::string_view name);
};

}  // namespace platform

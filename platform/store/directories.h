#pragma once
// Where the application keeps its files, and its bundle of read-only resources.
//   data:      ZVLIVE_HOME, else $XDG_DATA_HOME/zvlive, else ~/.local/share/zvlive
//   documents: data/Documents (recordings)
//   caches:    data/Caches
// The home is HOME, else this user's entry in the password database (never a shared folder).
// Each accessor creates its folder (mode 0700) when missing and gives its path. A folder of
// this user's that group or others may read or write (as earlier versions and umasks left them)
// is made private (0700) in place. A folder that is not this user's alone and cannot be made so
// (another owner, a link another user made, a shared folder) is used for nothing:
// its accessor, and those of the folders inside it, give an empty path with why (the log names
// it once), and the stores refuse to read or save there. With no home at all the paths are
// empty too.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AppDirectories {
 public:
  // Empty when the folder cannot be used; *why then names it and the cause.
  static std::string data(std::string* why = nullptr);
  static std::string documents(std::string* why = nullptr);
  static std::string caches(std::string* why = nullptr);
  // HOME, else the password database's home of this user; empty when neither knows one.
  static std::string home();
  // Whether the data folder (made when missing) and the secure items' folder (when it exists)
  // are this user's alone; false with why, naming the folder, its owner or mode.
  static bool ownFolders(std::string* why = nullptr);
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

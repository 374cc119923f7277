#pragma once
// The process settings: everything that used to be compiled in (addresses, ids, salts, keys)
// lives in resources/settings.default.json. A file named by ZVLIVE_SETTINGS or --settings is
// merged over the defaults (JSON merge patch), so it only needs the keys it changes.
// Settings are read once at start; tests may replace them.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

using Json = nlohmann::ordered_json;

// The bounds of one number setting (inclusive).
struct SettingRange {
  std::string_view key;
  double min, max;
};

class Settings {
 public:
  // Loads defaults + override (ZVLIVE_SETTINGS, or "--settings FILE" / "--settings=FILE" in
  // argv, argv wins). Returns false with a message in *error when a file cannot be read or
  // parsed; the previous settings then stay in force.
  static bool load(int argc, const char* const* argv, std::string* error = nullptr);
  // Loads the defaults merged with the given override file (empty path: defaults only).
  static bool loadFile(const std::string& overridePath, std::string* error = nullptr);

  // The whole document. Loaded lazily from the defaults (and ZVLIVE_SETTINGS) on first use.
  static std::shared_ptr<const Json> document();

  // Values by dotted path ("api.base_url"). A missing key gives the fallback. For integer()
  // and number(), a value that is not a number, or a number outside [min, max] and outside the
  // key's line of ranges() (for integers also: outside what int64_t holds), is a settings
  // error: logged once, naming the key, and the fallback stays.
  static std::string string(std::string_view path, std::string_view fallback = {});
  static int64_t integer(std::string_view path, int64_t fallback = 0,
                         int64_t min = std::numeric_limits<int64_t>::min(),
                         int64_t max = std::numeric_limits<int64_t>::max());
  static double number(std::string_view path, double fallback = 0.0,
                       double min = std::numeric_limits<double>::lowest(),
                       double max = std::numeric_limits<double>::max());
  static bool boolean(std::string_view path, bool fallback = false);
  static std::vector<std::string> strings(std::string_view path);
  static Json value(std::string_view path);  // null when missing

  // The table of bounds of every number setting, and the line of one key (null: none).
  static const std::vector<SettingRange>& ranges();
  static const SettingRange* rangeOf(std::string_view path);

  // Tests: merge a patch over the current settings, or go back to the defaults.
  static void patchForTests(const Json& patch);
  static void resetForTests();

  static std::string defaultsPath();
  // The folder of bundle resources (ZVLIVE_RESOURCES, else the source tree's resources/).
  static std::string resourcesDir();
};

}  // namespace platform

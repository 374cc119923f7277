/*
 * Builds the process settings as a JSON object: the defaults file, with an optional override file
 * applied over it as a merge patch, kept as a shared pointer to a const document in a
 * never-destroyed State under a mutex. Each reader copies that pointer and then walks its own
 * snapshot without the lock, so a later load or test patch swaps in a new document without
 * changing one already handed out. Typed getters check numbers against the caller's bounds
 * narrowed by rangeOf, and log each bad key once per document.
 */
#include "platform/base/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/base/json_input.h"
#include "platform/base/log.h"

#ifndef ZV_RESOURCES_DIR
#define ZV_RESOURCES_DIR "resources"
#endif

namespace platform {
namespace {

// Never destroyed: threads the process does not join (an engine's end the quit's bound left
// running) may still read a setting while the process's static objects go.
struct State {
  std::mutex mutex;
  std::shared_ptr<const Json> document;
  // Cleared on each replacement, so the same bad key is logged again for a new document.
  std::set<std::string> reported;  // keys whose out-of-range value was already logged
};
State& state() {
  static auto* s = new State();
  return *s;
}

// *out is written only on success, so a failed read leaves the caller's document as it was.
bool readJsonFile(const std::string& path, Json* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot open settings file " + path;
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // The bound of the settings files cannot come from the settings being read.
  std::string why;
  auto parsed = parseJson(buffer.str(), kDefaultJsonMaxDepth, &why);
  if (!parsed) {
    if (error) *error = "settings file " + path + " is not a JSON object: " + why;
    return false;
  }
  if (!parsed->is_object()) {
    if (error) *error = "settings file " + path + " is not a JSON object";
    return false;
  }
  *out = std::move(*parsed);
  return true;
}

// The defaults must load; a failing override fails the whole build, so loadFile replaces nothing
// and the previous settings stay.
bool build(const std::string& overridePath, Json* out, std::string* error) {
  Json doc;
  if (!readJsonFile(Settings::defaultsPath(), &doc, error)) return false;
  if (!overridePath.empty()) {
    Json patch;
    if (!readJsonFile(overridePath, &patch, error)) return false;
    doc.merge_patch(patch);
  }
  *out = std::move(doc);
  return true;
}

std::string envOverride() {
  const char* env = std::getenv("ZVLIVE_SETTINGS");
  return env ? env : "";
}

// Walks one dot-separated segment at a time, e.g. "api.base_url" looks up "api" and then
// "base_url"; an empty path gives the document itself, and a segment under a non-object gives
// null.
const Json* find(const Json& doc, std::string_view path) {
  const Json* node = &doc;
  while (!path.empty()) {
    size_t dot = path.find('.');
    std::string key(path.substr(0, dot));
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return node;
}

// Only the first report of a path since the last replacement gets past the set; the log call is
// made after the settings lock is let go.
void reportOutOfRange(std::string_view path, const Json& value, const std::string& allowed,
                      const std::string& fallback) {
  {
    std::lock_guard lock(state().mutex);
    if (!state().reported.emplace(path).second) return;
  }
  std::string shown = value.dump();
  if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
  logLevelf(LogLevel::Error, "[Settings] \"%.*s\" is out of range (%s; allowed %s): using %s",
            static_cast<int>(path.size()), path.data(), shown.c_str(), allowed.c_str(), fallback.c_str());
}

void replaceDocument(std::shared_ptr<const Json> doc) {
  std::lock_guard lock(state().mutex);
  state().document = std::move(doc);
  state().reported.clear();
}

}  // namespace

// An empty ZVLIVE_RESOURCES counts as unset.
std::string Settings::resourcesDir() {
  const char* env = std::getenv("ZVLIVE_RESOURCES");
  return env && *env ? env : ZV_RESOURCES_DIR;
}

std::string Settings::defaultsPath() { return resourcesDir() + "/settings.default.json"; }

bool Settings::loadFile(const std::string& overridePath, std::string* error) {
  Json doc;
  if (!build(overridePath, &doc, error)) return false;
  replaceDocument(std::make_shared<const Json>(std::move(doc)));
  return true;
}

// The last --settings in argv wins over earlier ones and over the environment; a trailing
// "--settings" with no value is ignored.
bool Settings::load(int argc, const char* const* argv, std::string* error) {
  std::string path = envOverride();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--settings" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg.rfind("--settings=", 0) == 0) {
      // 11 is the length of "--settings=".
      path = std::string(arg.substr(11));
    }
  }
  return loadFile(path, error);
}

std::shared_ptr<const Json> Settings::document() {
  {
    std::lock_guard lock(state().mutex);
    if (state().document) return state().document;
  }
  Json doc;
  if (!build(envOverride(), &doc, nullptr) && !build("", &doc, nullptr)) doc = Json::object();
  std::lock_guard lock(state().mutex);
  if (!state().document) state().document = std::make_shared<const Json>(std::move(doc));
  return state().document;
}

Json Settings::value(std::string_view path) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node ? *node : Json();
}

std::string Settings::string(std::string_view path, std::string_view fallback) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node && node->is_string() ? node->get<std::string>() : std::string(fallback);
}

int64_t Settings::integer(std::string_view path, int64_t fallback, int64_t min, int64_t max) {
  auto doc = document();
  const Json* node = find(*doc, path);
  if (!node || node->is_null()) return fallback;
  // The table only narrows the caller's bounds, rounded inward: a table range of 0.5..10.7 gives
  // 1..10.
  if (const SettingRange* range = rangeOf(path)) {
    // The table's bounds as whole numbers inside them.
    const double low = std::ceil(range->min), high = std::floor(range->max);
    if (low > static_cast<double>(min)) min = static_cast<int64_t>(low);
    if (high < static_cast<double>(max)) max = static_cast<int64_t>(high);
  }
  const std::string allowed = std::to_string(min) + ".." + std::to_string(max);
  // A non-number such as the string "5" is reported and gives the fallback; null counts as missing
  // and is not reported.
  if (!node->is_number()) {
    reportOutOfRange(path, *node, allowed, std::to_string(fallback));
    return fallback;
  }
  bool inRange = false;
  int64_t result = 0;
  // Every float inside ±2^63 is truncated toward zero before the range check (3.9 becomes 3); a
  // float at or beyond those bounds is reported.
  if (node->is_number_float()) {
    // Converting a double outside int64_t's range is undefined: test before converting.
    double v = node->get<double>();
    inRange = v >= -9223372036854775808.0 && v < 9223372036854775808.0;
    if (inRange) result = static_cast<int64_t>(v);
  } else if (node->is_number_unsigned()) {
    auto v = node->get<uint64_t>();
    inRange = v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (inRange) result = static_cast<int64_t>(v);
  } else {
    inRange = true;
    result = node->get<int64_t>();
  }
  if (inRange && result >= min && result <= max) return result;
  reportOutOfRange(path, *node, allowed, std::to_string(fallback));
  return fallback;
}

double Settings::number(std::string_view path, double fallback, double min, double max) {
  auto doc = document();
  const Json* node = find(*doc, path);
  if (!node || node->is_null()) return fallback;
  if (const SettingRange* range = rangeOf(path)) {
    min = std::max(min, range->min);
    max = std::min(max, range->max);
  }
  // NaN and infinities fail isfinite and are reported with the fallback.
  if (node->is_number()) {
    double v = node->get<double>();
    if (std::isfinite(v) && v >= min && v <= max) return v;
  }
  reportOutOfRange(path, *node, Json(min).dump() + ".." + Json(max).dump(), Json(fallback).dump());
  return fallback;
}

// A non-boolean value gives the fallback without being reported, as do non-string values in
// string().
bool Settings::boolean(std::string_view path, bool fallback) {
  auto doc = document();
  const Json* node = find(*doc, path);
  return node && node->is_boolean() ? node->get<bool>() : fallback;
}

std::vector<std::string> Settings::strings(std::string_view path) {
  auto doc = document();
  const Json* node = find(*doc, path);
  std::vector<std::string> out;
  if (node && node->is_array()) {
    // Items that are not strings are skipped rather than failing the whole list.
    for (const auto& item : *node) {
      if (item.is_string()) out.push_back(item.get<std::string>());
    }
  }
  return out;
}

void Settings::patchForTests(const Json& patch) {
  // Copies the current document, loading it first if needed, so snapshots already handed out keep
  // their old values.
  auto doc = std::make_shared<Json>(*document());
  doc->merge_patch(patch);
  replaceDocument(std::move(doc));
}

// Goes back to defaults only, ignoring ZVLIVE_SETTINGS; an unreadable defaults file leaves an
// empty object.
void Settings::resetForTests() {
  Json doc;
  if (!build("", &doc, nullptr)) doc = Json::object();
  replaceDocument(std::make_shared<const Json>(std::move(doc)));
}

}  // namespace platform

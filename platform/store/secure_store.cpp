#include "platform/store/secure_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"

namespace platform {
namespace {

std::string toHex(std::string_view data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

std::shared_ptr<SecureStore> sharedFor(const std::string& path) {
  static std::mutex mutex;
  static auto* stores = new std::map<std::string, std::shared_ptr<SecureStore>>();
  std::lock_guard lock(mutex);
  auto& slot = (*stores)[path];
  if (!slot) slot = std::make_shared<SecureStore>(path);
  return slot;
}

}  // namespace

SecureStore::SecureStore(std::string path) : path_(std::move(path)) {}

std::string SecureStore::persistentPath() {
  std::string dir = Settings::string("store.secure_dir");
  if (dir.empty()) {
    const char* home = std::getenv("ZVLIVE_HOME");
    if (home && *home) {
      dir = home;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      dir += ".secure";
    } else {
      const char* xdg = std::getenv("XDG_CONFIG_HOME");
      if (xdg && *xdg) {
        dir = xdg;
      } else {
        const char* user = std::getenv("HOME");
        dir = std::string(user && *user ? user : "/tmp") + "/.config";
      }
      dir += "/zvlive-secure";
    }
  }
  return dir + "/items.json";
}

std::shared_ptr<SecureStore> SecureStore::persistent() { return sharedFor(persistentPath()); }

std::shared_ptr<SecureStore> SecureStore::application() {
  return sharedFor(AppDirectories::data() + "/secure.json");
}

bool SecureStore::readLocked(std::map<std::string, std::string>* items) {
  items->clear();
  auto text = store::readWholeFile(path_);
  if (!text) return true;  // no items yet
  Value doc = Value::parse(*text, nullptr, false);
  const Value& stored = member(doc, "items");
  if (!stored.is_object()) {
    logLevelf(LogLevel::Warn, "[SecureStore] %s is no item file", path_.c_str());
    return false;
  }
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (!it.value().is_string()) continue;
    if (auto data = fromHex(it.value().get_ref<const std::string&>())) (*items)[it.key()] = std::move(*data);
  }
  return true;
}

bool SecureStore::writeLocked(const std::map<std::string, std::string>& items) {
  Value stored = Value::object();
  for (const auto& [key, data] : items) stored[key] = toHex(data);
  Value doc = {{"version", 1}, {"items", std::move(stored)}};
  std::string error;
  std::string dir = store::parentPath(path_);
  if (!store::makeDirectories(dir, 0700, &error) ||
      !store::writeFileAtomically(path_, doc.dump(), 0600, &error)) {
    logLevelf(LogLevel::Error, "[SecureStore] cannot save secure items: %s", error.c_str());
    return false;
  }
  return true;
}

bool SecureStore::save(std::string_view key, std::string_view data) {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> items;
  if (!readLocked(&items)) {
    // Keep the unreadable file for inspection rather than overwrite it silently.
    std::string aside = path_ + ".broken";
    std::rename(path_.c_str(), aside.c_str());
    items.clear();
  }
  items[std::string(key)] = std::string(data);
  return writeLocked(items);
}

std::optional<std::string> SecureStore::load(std::string_view key) {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> items;
  readLocked(&items);
  auto it = items.find(std::string(key));
  if (it == items.end()) return std::nullopt;
  return it->second;
}

bool SecureStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> items;
  if (!readLocked(&items)) return false;
  if (!items.erase(std::string(key))) return true;
  return writeLocked(items);
}

}  // namespace platform

#include "platform/store/secure_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"
#include "platform/store/file_writer.h"
#include "platform/store/store_file.h"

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

constexpr const char* kWho = "SecureStore";

bool isItemFile(const Value& doc) { return member(doc, "items").is_object(); }

}  // namespace

SecureStore::SecureStore(std::string path)
    : path_(std::move(path)),
      writer_(mutex_, {[this] { return !pending_.empty(); }, [this] { taken_ = std::exchange(pending_, {}); },
                       [this](std::string* why) { return writeTaken(why); },
                       [this](bool saved) { return settleTaken(saved); }}) {
  // Without the lock (no folder yet) there is nothing to clean up either.
  auto lock = store::StoreLock::acquire(path_);
  if (!lock) return;
  store::removeStaleTemporaries(path_);
  store::readStoreDocument(path_, kWho, isItemFile);
}

SecureStore::~SecureStore() { writer_.end(); }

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
        const std::string user = AppDirectories::home();
        if (user.empty()) return {};
        dir = user + "/.config";
      }
      dir += "/zvlive-secure";
    }
  }
  return dir + "/items.json";
}

std::shared_ptr<SecureStore> SecureStore::persistent() { return sharedFor(persistentPath()); }

std::shared_ptr<SecureStore> SecureStore::application() {
  const std::string data = AppDirectories::data();
  return sharedFor(data.empty() ? std::string() : data + "/secure.json");
}

bool SecureStore::readItems(std::map<std::string, std::string>* items, std::string* error, store::BrokenFile broken,
                            bool* leftBroken) {
  items->clear();
  auto doc = store::readStoreDocument(path_, kWho, isItemFile, broken);
  if (!doc.readable) {
    *error = doc.error;
    return false;
  }
  if (leftBroken) *leftBroken = doc.broken;
  const Value& stored = member(doc.document, "items");
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (!it.value().is_string()) continue;
    if (auto data = fromHex(it.value().get_ref<const std::string&>())) (*items)[it.key()] = std::move(*data);
  }
  return true;
}

bool SecureStore::writeLocked(const std::map<std::string, std::string>& items, std::string* error) {
  Value stored = Value::object();
  for (const auto& [key, data] : items) stored[key] = toHex(data);
  Value doc = {{"version", 1}, {"items", std::move(stored)}};
  return store::writeFileAtomically(path_, doc.dump(), 0600, error);
}

void SecureStore::save(std::string_view key, std::string_view data) {
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(std::string(key), std::string(data));
  writer_.askLocked();
}

void SecureStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(std::string(key), std::nullopt);
  writer_.askLocked();
}

bool SecureStore::flush(double seconds) { return writer_.flush(seconds); }

void SecureStore::setWriteFailureHandler(WriteFailureHandler handler) { writer_.setFailureHandler(std::move(handler)); }

std::optional<std::string> SecureStore::load(std::string_view key) {
  {
    // What this store was asked to save or remove is newer than the file until it is written.
    std::lock_guard lock(mutex_);
    for (const Changes* changes : {&pending_, &taken_}) {
      if (auto it = changes->find(key); it != changes->end()) return it->second;
    }
  }
  // Writers replace the file by a rename, so it is read without the file lock: a load never
  // waits for a write under way (its fsync), here or in another process.
  std::map<std::string, std::string> items;
  std::string error;
  bool broken = false;
  bool read = readItems(&items, &error, store::BrokenFile::Leave, &broken);
  if (read && broken) {
    // Moving a broken file aside takes the lock, so that no writer replaces it meanwhile; the
    // lock cannot be had only when the folder is missing, and then so is the file.
    auto fileLock = store::StoreLock::acquire(path_);
    read = readItems(&items, &error, store::BrokenFile::MoveAside);
  }
  if (!read) {
    logLevelf(LogLevel::Error, "[%s] cannot read secure items: %s", kWho, error.c_str());
    return std::nullopt;
  }
  auto it = items.find(std::string(key));
  if (it == items.end()) return std::nullopt;
  return it->second;
}

bool SecureStore::writeTaken(std::string* why) {
  auto failed = [&](std::string cause) {
    std::string keys;
    for (const auto& change : taken_) keys += (keys.empty() ? "" : ", ") + change.first;
    *why = std::move(cause);
    logLevelf(LogLevel::Error, "[%s] cannot save secure items (%s): %s", kWho, keys.c_str(), why->c_str());
    return false;
  };
  // Removals alone need no folder: where there is none, there is nothing to remove.
  bool sets = false;
  for (const auto& change : taken_) sets = sets || change.second.has_value();
  std::string error;
  if (sets && !store::makePrivateFolder(store::parentPath(path_), &error)) return failed(error);
  auto fileLock = store::StoreLock::acquire(path_, 10.0, &error);
  if (!fileLock) {
    int readError = 0;
    if (!sets && !store::readWholeFile(path_, nullptr, &readError) && (readError == ENOENT || readError == ENOTDIR))
      return true;
    return failed(error);
  }
  // Another process may have written since: its items stay, this store's go over them.
  std::map<std::string, std::string> items;
  if (!readItems(&items, &error, store::BrokenFile::MoveAside))
    return failed("the file cannot be read, so it is left as it is: " + error);
  bool changed = false;
  for (const auto& [key, data] : taken_) {
    if (!data) {
      changed = items.erase(key) > 0 || changed;
    } else if (auto it = items.find(key); it == items.end() || it->second != *data) {
      items[key] = *data;
      changed = true;
    }
  }
  // Items the file holds already change no byte: the file (and its fsync) is left as it is.
  if (changed && !writeLocked(items, &error)) return failed(error);
  return true;
}

std::vector<std::string> SecureStore::settleTaken(bool saved) {
  std::vector<std::string> failed;
  if (!saved) {
    // The items wait for the next write, below what was saved or removed since.
    for (auto& [key, data] : taken_) {
      failed.push_back(key);
      pending_.try_emplace(key, std::move(data));
    }
  }
  taken_.clear();
  return failed;
}

}  // namespace platform

#include "platform/store/preferences_store.h"

#include <cstdio>

#include "platform/base/log.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"

namespace platform {

PreferencesStore::PreferencesStore(std::string path) : path_(std::move(path)), values_(Value::object()) {
  std::string error;
  auto text = store::readWholeFile(path_, &error);
  if (!text) return;  // no file yet
  Value parsed = Value::parse(*text, nullptr, false);
  if (parsed.is_object()) {
    values_ = std::move(parsed);
    return;
  }
  std::string aside = path_ + ".broken";
  std::rename(path_.c_str(), aside.c_str());
  logLevelf(LogLevel::Warn, "[PreferencesStore] %s is no preferences file; kept as %s, starting empty",
            path_.c_str(), aside.c_str());
}

std::shared_ptr<PreferencesStore> PreferencesStore::standard() {
  static std::mutex mutex;
  static std::shared_ptr<PreferencesStore>* current = new std::shared_ptr<PreferencesStore>();
  std::string path = AppDirectories::data() + "/preferences.json";
  std::lock_guard lock(mutex);
  if (!*current || (*current)->path() != path) *current = std::make_shared<PreferencesStore>(path);
  return *current;
}

Value PreferencesStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return member(values_, key);
}

bool PreferencesStore::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void PreferencesStore::set(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  values_[std::string(key)] = std::move(value);
}

void PreferencesStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  values_.erase(std::string(key));
}

bool PreferencesStore::synchronize() {
  std::lock_guard lock(mutex_);
  return writeLocked();
}

bool PreferencesStore::setAndSynchronize(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  values_[std::string(key)] = std::move(value);
  return writeLocked();
}

bool PreferencesStore::removeAndSynchronize(std::string_view key) {
  std::lock_guard lock(mutex_);
  values_.erase(std::string(key));
  return writeLocked();
}

Value PreferencesStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

bool PreferencesStore::writeLocked() {
  std::string error;
  if (!store::makeDirectories(store::parentPath(path_), 0700, &error) ||
      !store::writeFileAtomically(path_, values_.dump(1, '\t', false, Value::error_handler_t::replace), 0600,
                                  &error)) {
    logLevelf(LogLevel::Error, "[PreferencesStore] cannot save preferences: %s", error.c_str());
    return false;
  }
  return true;
}

}  // namespace platform

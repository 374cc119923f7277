#include "platform/store/preferences_store.h"

#include "platform/base/log.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"
#include "platform/store/file_writer.h"
#include "platform/store/store_file.h"

namespace platform {
namespace {

constexpr const char* kWho = "PreferencesStore";

bool isObject(const Value& value) { return value.is_object(); }

}  // namespace

PreferencesStore::PreferencesStore(std::string path) : path_(std::move(path)), values_(Value::object()) {
  // Without the lock (no folder yet) there is nothing to clean up or read either.
  auto fileLock = store::StoreLock::acquire(path_);
  if (fileLock) store::removeStaleTemporaries(path_);
  auto doc = store::readStoreDocument(path_, kWho, isObject);
  if (!doc.readable) {
    logLevelf(LogLevel::Error, "[%s] %s cannot be read (%s); left as it is, nothing is saved until it can be read",
              kWho, path_.c_str(), doc.error.c_str());
    return;
  }
  if (doc.document.is_object()) values_ = std::move(doc.document);
}

std::shared_ptr<PreferencesStore> PreferencesStore::standard() {
  static std::mutex mutex;
  static std::shared_ptr<PreferencesStore>* current = new std::shared_ptr<PreferencesStore>();
  const std::string data = AppDirectories::data();
  std::string path = data.empty() ? std::string() : data + "/preferences.json";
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

void PreferencesStore::setLocked(std::string_view key, Value value) {
  std::string name(key);
  removed_.erase(name);
  pending_[name] = value;
  values_[name] = std::move(value);
}

void PreferencesStore::removeLocked(std::string_view key) {
  std::string name(key);
  pending_.erase(name);
  removed_.insert(name);
  values_.erase(name);
}

void PreferencesStore::set(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  setLocked(key, std::move(value));
}

void PreferencesStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  removeLocked(key);
}

bool PreferencesStore::synchronize() {
  std::lock_guard lock(mutex_);
  return writeOrDeferLocked();
}

bool PreferencesStore::setAndSynchronize(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  setLocked(key, std::move(value));
  return writeOrDeferLocked();
}

bool PreferencesStore::removeAndSynchronize(std::string_view key) {
  std::lock_guard lock(mutex_);
  removeLocked(key);
  return writeOrDeferLocked();
}

bool PreferencesStore::writeOrDeferLocked() {
  if (batches_.count(std::this_thread::get_id()) != 0) return true;
  return writeLocked();
}

PreferencesStore::Batch::Batch(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {
  std::lock_guard lock(store_->mutex_);
  ++store_->batches_[std::this_thread::get_id()];
}

PreferencesStore::Batch::~Batch() {
  std::lock_guard lock(store_->mutex_);
  auto it = store_->batches_.find(std::this_thread::get_id());
  if (--it->second > 0) return;
  store_->batches_.erase(it);
  // A failure is logged, and the values wait for the next write.
  store_->writeLocked();
}

Value PreferencesStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

bool PreferencesStore::writeLocked() {
  std::string error;
  auto fail = [&](const char* what) {
    logLevelf(LogLevel::Error, "[%s] cannot save preferences: %s%s", kWho, what, error.c_str());
    return false;
  };
  if (!store::makePrivateFolder(store::parentPath(path_), &error)) return fail("");
  auto fileLock = store::StoreLock::acquire(path_, 10.0, &error);
  if (!fileLock) return fail("");
  // Another process may have written since: its keys stay, ours go over them. With no usable
  // file, the map as this store knows it is written.
  auto doc = store::readStoreDocument(path_, kWho, isObject);
  if (!doc.readable) {
    error = doc.error;
    return fail("the file cannot be read, so it is left as it is: ");
  }
  Value merged;
  bool unchanged;
  if (doc.document.is_object()) {
    merged = doc.document;
    for (const auto& key : removed_) merged.erase(key);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) merged[it.key()] = it.value();
    unchanged = merged == doc.document;
  } else {
    merged = values_;
    unchanged = doc.document.is_null() && merged.empty();
  }
  // A removal of an absent key, or a value set to what the file holds, changes no byte: the
  // file (and its fsync, which a tap on the main thread would wait for) is left as it is.
  if (!unchanged && !store::writeFileAtomically(path_, merged.dump(1, '\t', false, Value::error_handler_t::replace), 0600,
                                  &error)) {
    return fail("");
  }
  values_ = std::move(merged);
  pending_ = Value::object();
  removed_.clear();
  return true;
}

}  // namespace platform

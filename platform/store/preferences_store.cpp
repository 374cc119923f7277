/*
 * Keeps the preferences as a JSON object in values_, together with the keys set (pending_) and
 * removed (removed_) since the last save. writer_ shares the store's mutex and is given four
 * functions: whether anything is pending, takeChanges, writeTaken and settleTaken. takeChanges
 * moves the pending changes to taken_ and takenRemovals_ and snapshots values_ as known_.
 * writeFile then merges those changes over the file under a file lock. settleTaken adopts the
 * saved file or requeues the failed changes. A Batch defers writes asked for on its thread until
 * the outermost Batch ends.
 */
#include "platform/store/preferences_store.h"

#include <utility>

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

PreferencesStore::PreferencesStore(std::string path)
    : path_(std::move(path)),
      values_(Value::object()),
      writer_(mutex_, {[this] { return !pending_.empty() || !removed_.empty(); }, [this] { takeChanges(); },
                       [this](std::string* why) { return writeTaken(why); },
                       [this](bool saved) { return settleTaken(saved); }}) {
  // Without the lock (no folder yet) there is nothing to clean up or read either.
  auto fileLock = store::StoreLock::acquire(path_);
  if (fileLock) store::removeStaleTemporaries(path_);
  auto doc = store::readStoreDocument(path_, kWho, isObject);
  // values_ stays an empty object, and writeFile refuses to write while the file stays unreadable.
  if (!doc.readable) {
    logLevelf(LogLevel::Error, "[%s] %s cannot be read (%s); left as it is, nothing is saved until it can be read",
              kWho, path_.c_str(), doc.error.c_str());
    return;
  }
  // A readable document that is not an object leaves the empty map.
  if (doc.document.is_object()) values_ = std::move(doc.document);
}

std::shared_ptr<PreferencesStore> PreferencesStore::standard() {
  static std::mutex mutex;
  // Heap-allocated and never freed. The path is computed on every call, so when the data folder
  // changes a new store replaces the current one, while holders of the old shared_ptr keep the old
  // store. An unusable data folder gives a store with an empty path.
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
  // Setting a key cancels an earlier removal of it; removeLocked does the reverse.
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

void PreferencesStore::synchronize() {
  std::lock_guard lock(mutex_);
  writeOrDeferLocked();
}

void PreferencesStore::setAndSynchronize(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  setLocked(key, std::move(value));
  writeOrDeferLocked();
}

void PreferencesStore::removeAndSynchronize(std::string_view key) {
  std::lock_guard lock(mutex_);
  removeLocked(key);
  writeOrDeferLocked();
}

void PreferencesStore::writeOrDeferLocked() {
  // While this thread holds a Batch, the write is left to the Batch destructor.
  if (batches_.count(std::this_thread::get_id()) != 0) return;
  writer_.askLocked();
}

bool PreferencesStore::flush(double seconds) { return writer_.flush(seconds); }

void PreferencesStore::setWriteFailureHandler(WriteFailureHandler handler) {
  writer_.setFailureHandler(std::move(handler));
}

PreferencesStore::~PreferencesStore() { writer_.end(); }

void PreferencesStore::takeChanges() {
  // pending_ and removed_ are emptied, so changes made while the write runs collect separately
  // from the ones being written.
  taken_ = std::exchange(pending_, Value::object());
  takenRemovals_ = std::exchange(removed_, {});
  known_ = values_;
}

bool PreferencesStore::writeTaken(std::string* why) {
  // written_ keeps the merged file for settleTaken.
  written_ = writeFile(taken_, takenRemovals_, known_, why);
  return written_.has_value();
}

std::vector<std::string> PreferencesStore::settleTaken(bool saved) {
  std::vector<std::string> failed;
  if (saved) {
    // The file as written, and over it what was changed meanwhile.
    values_ = std::move(*written_);
    // Example: taken a=1, then a=2 set during the write; pending_ holds a=2, so values_ ends with
    // a=2.
    for (const auto& key : removed_) values_.erase(key);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) values_[it.key()] = it.value();
  } else {
    // The changes wait for the next write, below those made since.
    for (auto it = taken_.begin(); it != taken_.end(); ++it) {
      failed.push_back(it.key());
      // A key set or removed since the take keeps that newer state. Example: taken a=1 fails, then
      // a is removed; removed_ holds a, so a=1 is not requeued. Every taken key is still reported
      // as failed.
      if (!pending_.contains(it.key()) && removed_.count(it.key()) == 0) pending_[it.key()] = it.value();
    }
    for (const auto& key : takenRemovals_) {
      failed.push_back(key);
      // A failed removal is requeued unless the key has been set since.
      if (!pending_.contains(key)) removed_.insert(key);
    }
  }
  // Cleared in both cases, so the next take starts empty.
  taken_ = Value::object();
  takenRemovals_.clear();
  known_ = Value();
  written_.reset();
  return failed;
}

PreferencesStore::Batch::Batch(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {
  std::lock_guard lock(store_->mutex_);
  // Counted per thread, so nested Batches on one thread defer writes until the outermost one ends.
  ++store_->batches_[std::this_thread::get_id()];
}

PreferencesStore::Batch::~Batch() {
  std::lock_guard lock(store_->mutex_);
  auto it = store_->batches_.find(std::this_thread::get_id());
  // Only the end of the outermost Batch asks the writer to save.
  if (--it->second > 0) return;
  store_->batches_.erase(it);
  store_->writer_.askLocked();
}

Value PreferencesStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

std::optional<Value> PreferencesStore::writeFile(const Value& changes, const std::set<std::string>& removals,
                                                 const Value& known, std::string* why) const {
  std::string error;
  // why is dereferenced, so a caller must pass one.
  auto fail = [&](const char* what) -> std::optional<Value> {
    *why = what + error;
    logLevelf(LogLevel::Error, "[%s] cannot save preferences: %s", kWho, why->c_str());
    return std::nullopt;
  };
  if (!store::makePrivateFolder(store::parentPath(path_), &error)) return fail("");
  // Waits for the file lock with a limit of 10.0; failing to get it saves nothing.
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
  // Example: file {a:1,b:2}, removals {b}, changes {c:3} gives {a:1,c:3}.
  if (doc.document.is_object()) {
    merged = doc.document;
    for (const auto& key : removals) merged.erase(key);
    for (auto it = changes.begin(); it != changes.end(); ++it) merged[it.key()] = it.value();
    unchanged = merged == doc.document;
  } else {
    // With no usable object in the file, the snapshot taken with the changes is written; nothing
    // is written only when the file is null and the snapshot is empty.
    merged = known;
    unchanged = doc.document.is_null() && merged.empty();
  }
  // A removal of an absent key, or a value set to what the file holds, changes no byte: the
  // file (and its fsync) is left as it is.
  if (!unchanged && !store::writeFileAtomically(path_, merged.dump(1, '\t', false, Value::error_handler_t::replace), 0600,
                                  &error)) {
    return fail("");
  }
  // The merged map is returned even when nothing was written, so settleTaken also adopts keys
  // another process saved.
  return merged;
}

}  // namespace platform

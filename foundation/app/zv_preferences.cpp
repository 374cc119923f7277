/*
 * Sends every preference read and write either to the plain preferences store or, for the two
 * secret keys, to the application's secure store, where values are kept as JSON text. The
 * accessors preferences() and secrets() each fetch the current store and, when it is not the one
 * last seen, install a write-failure callback on it. Both callbacks lead into tellFailures, which
 * logs each key and then hands it to the one process-wide handler on the main queue. gHandlerMutex
 * guards that handler and both weak store pointers.
 */
#include "foundation/app/zv_preferences.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/app/zv_preferences_failures.h"

#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"
#include "platform/store/directories.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"

namespace {

// Guards gWriteFailed, gHeardStore and gHeardSecrets; it is held only briefly and never while a
// handler runs.
std::mutex gHandlerMutex;
zv::PreferencesWriteFailureHandler gWriteFailed;
// The stores the failures are heard from (both change with the data folder).
std::weak_ptr<platform::PreferencesStore> gHeardStore;
// Weak pointers do not keep a replaced store alive; an expired pointer compares unequal to the new
// store, so the new store gets its callback.
std::weak_ptr<platform::SecureStore> gHeardSecrets;

// Any thread: the handler runs on the main queue, as the screens it speaks to expect.
void tellFailures(std::vector<std::string> keys) {
  for (const auto& key : keys) platform::logf("[ZVPreferences] cannot store %s", key.c_str());
  // The keys are moved into the task: the log lines above come from the store's writer at once,
  // while the handler runs later on the main queue.
  platform::dispatch::mainQueue().async([keys = std::move(keys)] {
    zv::PreferencesWriteFailureHandler handler;
    {
      std::lock_guard lock(gHandlerMutex);
      // The handler is copied under the lock and called after the lock is released, so a handler
      // may itself call setPreferencesWriteFailureHandler without deadlocking on the non-recursive
      // mutex.
      handler = gWriteFailed;
    }
    if (handler)
      for (const auto& key : keys) handler(key);
  });
}

std::shared_ptr<platform::PreferencesStore> preferences() {
  auto store = platform::PreferencesStore::standard();
  std::lock_guard lock(gHandlerMutex);
  // Only a store different from the one last hooked gets the callback, so repeated calls never
  // stack callbacks on the same store.
  if (gHeardStore.lock() != store) {
    store->setWriteFailureHandler([](const std::vector<std::string>& keys, const std::string&) { tellFailures(keys); });
    gHeardStore = store;
  }
  return store;
}

std::shared_ptr<platform::SecureStore> secrets() {
  auto store = platform::SecureStore::application();
  std::lock_guard lock(gHandlerMutex);
  if (gHeardSecrets.lock() != store) {
    store->setWriteFailureHandler([](const std::vector<std::string>& keys, const std::string&) { tellFailures(keys); });
    gHeardSecrets = store;
  }
  return store;
}

// A null value removes the item instead of storing the JSON text null, so a later read finds no
// item and returns null.
void setSecret(const std::string& key, const platform::Value& object) {
  auto store = secrets();
  if (object.is_null())
    store->remove(key);
  else
    store->save(key, object.dump());
}

// Stored bytes that do not parse read as null, the same as an absent key.
platform::Value secret(const std::string& key) {
  auto data = secrets()->load(key);
  if (!data) return {};
  auto value = platform::parseJson(*data);
  return value ? std::move(*value) : platform::Value();
}

}  // namespace

// An exact, case-sensitive comparison against the two key constants; every other key goes to the
// plain store.
bool ZVPreferences::isSecretKey(const std::string& key) {
  return key == ZVPreferenceKeys::kLastPassword || key == ZVPreferenceKeys::kSinaWeiboToken;
}

// Secret keys never reach the plain store, and their removal never touches the plain store either.
void ZVPreferences::setObject(const platform::Value& object, const std::string& key) {
  if (isSecretKey(key)) {
    setSecret(key, object);
    return;
  }
  auto store = preferences();
  if (object.is_null())
    store->removeAndSynchronize(key);
  else
    store->setAndSynchronize(key, object);
}

void zv::setPreferencesWriteFailureHandler(PreferencesWriteFailureHandler handler) {
  std::lock_guard lock(gHandlerMutex);
  gWriteFailed = std::move(handler);
}

platform::Value ZVPreferences::objectForKey(const std::string& key) {
  if (isSecretKey(key)) return secret(key);
  return platform::PreferencesStore::standard()->get(key);
}

bool ZVPreferences::flush(double seconds) {
  // The deadline is fixed before the first flush so both flushes share one budget: with 5 s, a
  // plain flush that takes 2 s leaves the secure flush about 3 s, and one that takes all 5 s
  // leaves it zero or less.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const bool plain = preferences()->flush(seconds);
  const bool secret = secrets()->flush(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
  // Both flushes always run before the results are combined, so a failed plain flush does not skip
  // the secure one.
  return plain && secret;
}

void ZVPreferences::removeObjectForKey(const std::string& key) { setObject(platform::Value(), key); }

void ZVPreferences::setBool(bool value, const std::string& key) { setObject(platform::Value(value), key); }

bool ZVPreferences::boolForKey(const std::string& key) { return platform::boolValue(objectForKey(key)); }

// With short version 2.3 this gives "FIRSTLAUNCH_2.3", so each new version starts without a
// first-launch mark.
std::string ZVPreferences::firstLaunchKey() {
  return std::string(ZVPreferenceKeys::kFirstLaunch) + "_" + platform::Bundle::shortVersion();
}

void ZVPreferences::setSystemDefaultValue() { setBool(true, firstLaunchKey()); }

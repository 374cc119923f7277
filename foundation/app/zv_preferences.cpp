#include "foundation/app/zv_preferences.h"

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

std::mutex gHandlerMutex;
zv::PreferencesWriteFailureHandler gWriteFailed;
// The store the failures are heard from (the standard one changes with the data folder).
std::weak_ptr<platform::PreferencesStore> gHeardStore;

// Any thread: the handler runs on the main queue, as the screens it speaks to expect.
void tellFailures(std::vector<std::string> keys) {
  for (const auto& key : keys) platform::logf("[ZVPreferences] cannot store %s", key.c_str());
  platform::dispatch::mainQueue().async([keys = std::move(keys)] {
    zv::PreferencesWriteFailureHandler handler;
    {
      std::lock_guard lock(gHandlerMutex);
      handler = gWriteFailed;
    }
    if (handler)
      for (const auto& key : keys) handler(key);
  });
}

bool stored(bool ok, const std::string& key) {
  if (!ok) tellFailures({key});
  return ok;
}

std::shared_ptr<platform::PreferencesStore> preferences() {
  auto store = platform::PreferencesStore::standard();
  std::lock_guard lock(gHandlerMutex);
  if (gHeardStore.lock() != store) {
    store->setWriteFailureHandler([](const std::vector<std::string>& keys, const std::string&) { tellFailures(keys); });
    gHeardStore = store;
  }
  return store;
}

bool setSecret(const std::string& key, const platform::Value& object) {
  auto store = platform::SecureStore::application();
  return stored(object.is_null() ? store->remove(key) : store->save(key, object.dump()), key);
}

platform::Value secret(const std::string& key) {
  auto data = platform::SecureStore::application()->load(key);
  if (!data) return {};
  auto value = platform::parseJson(*data);
  return value ? std::move(*value) : platform::Value();
}

}  // namespace

bool ZVPreferences::isSecretKey(const std::string& key) {
  return key == ZVPreferenceKeys::kLastPassword || key == ZVPreferenceKeys::kSinaWeiboToken;
}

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

bool ZVPreferences::flush(double seconds) { return preferences()->flush(seconds); }

void ZVPreferences::removeObjectForKey(const std::string& key) { setObject(platform::Value(), key); }

void ZVPreferences::setBool(bool value, const std::string& key) { setObject(platform::Value(value), key); }

bool ZVPreferences::boolForKey(const std::string& key) { return platform::boolValue(objectForKey(key)); }

std::string ZVPreferences::firstLaunchKey() {
  return std::string(ZVPreferenceKeys::kFirstLaunch) + "_" + platform::Bundle::shortVersion();
}

void ZVPreferences::setSystemDefaultValue() { setBool(true, firstLaunchKey()); }

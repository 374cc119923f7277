#include "foundation/app/zv_preferences.h"

#include <mutex>

#include "foundation/app/zv_preferences_failures.h"

#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/store/directories.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"

namespace {

std::mutex gHandlerMutex;
zv::PreferencesWriteFailureHandler gWriteFailed;

bool stored(bool ok, const std::string& key) {
  if (ok) return true;
  platform::logf("[ZVPreferences] cannot store %s", key.c_str());
  zv::PreferencesWriteFailureHandler handler;
  {
    std::lock_guard lock(gHandlerMutex);
    handler = gWriteFailed;
  }
  if (handler) handler(key);
  return false;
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
  auto store = platform::PreferencesStore::standard();
  stored(object.is_null() ? store->removeAndSynchronize(key) : store->setAndSynchronize(key, object), key);
}

void zv::setPreferencesWriteFailureHandler(PreferencesWriteFailureHandler handler) {
  std::lock_guard lock(gHandlerMutex);
  gWriteFailed = std::move(handler);
}

platform::Value ZVPreferences::objectForKey(const std::string& key) {
  if (isSecretKey(key)) return secret(key);
  return platform::PreferencesStore::standard()->get(key);
}

void ZVPreferences::removeObjectForKey(const std::string& key) { setObject(platform::Value(), key); }

void ZVPreferences::setBool(bool value, const std::string& key) { setObject(platform::Value(value), key); }

bool ZVPreferences::boolForKey(const std::string& key) { return platform::boolValue(objectForKey(key)); }

std::string ZVPreferences::firstLaunchKey() {
  return std::string(ZVPreferenceKeys::kFirstLaunch) + "_" + platform::Bundle::shortVersion();
}

void ZVPreferences::setSystemDefaultValue() { setBool(true, firstLaunchKey()); }

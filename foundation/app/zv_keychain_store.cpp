#include "foundation/app/zv_keychain_store.h"

#include <memory>
#include <mutex>

#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/store/secure_store.h"

namespace {

// The archive of a value: its JSON text inside a tagged envelope, so that stray bytes are
// told apart from an archived value.
constexpr const char* kArchiveTag = "zvarchive";

std::string archive(const platform::Value& value) {
  platform::Value envelope = platform::Value::object();
  envelope[kArchiveTag] = 1;
  envelope["root"] = value;
  return envelope.dump(-1, ' ', false, platform::Value::error_handler_t::replace);
}

std::mutex gItemsMutex;
// Never destroyed: the store's writer, which the process does not join, may report a failed
// write while the process ends, after the static objects have gone.
ZVKeychainStore::WriteFailureHandler& gItemsWriteFailed = *new ZVKeychainStore::WriteFailureHandler;
// The store the failures are heard from (the persistent store's folder is a setting).
std::weak_ptr<platform::SecureStore> gHeardItemStore;

std::shared_ptr<platform::SecureStore> itemStore() {
  auto store = platform::SecureStore::persistent();
  std::lock_guard lock(gItemsMutex);
  if (gHeardItemStore.lock() != store) {
    store->setWriteFailureHandler([](const std::vector<std::string>& keys, const std::string&) {
      ZVKeychainStore::WriteFailureHandler handler;
      {
        std::lock_guard lock(gItemsMutex);
        handler = gItemsWriteFailed;
      }
      if (handler) handler(keys);
    });
    gHeardItemStore = store;
  }
  return store;
}

}  // namespace

platform::Value ZVKeychainStore::keychainQueryForKey(const std::string& key) {
  return platform::Value{{"class", "genericPassword"},
                         {"service", key},
                         {"account", key},
                         {"accessible", "afterFirstUnlock"}};
}

void ZVKeychainStore::save(const std::string& key, const platform::Value& data) { itemStore()->save(key, archive(data)); }

std::optional<platform::Value> ZVKeychainStore::load(const std::string& key) {
  auto bytes = itemStore()->load(key);
  if (!bytes) return std::nullopt;
  platform::Value envelope = platform::parseJson(*bytes).value_or(platform::Value());
  if (!envelope.is_object() || !envelope.contains(kArchiveTag) || !envelope.contains("root")) {
    platform::logf("Unarchive of %s failed: %s", key.c_str(), "the item holds no archive");
    return std::nullopt;
  }
  return envelope["root"];
}

void ZVKeychainStore::remove(const std::string& key) { itemStore()->remove(key); }

bool ZVKeychainStore::flush(double seconds) { return itemStore()->flush(seconds); }

void ZVKeychainStore::setWriteFailureHandler(WriteFailureHandler handler) {
  std::lock_guard lock(gItemsMutex);
  gItemsWriteFailed = std::move(handler);
}

void ZVKeychainStore::saveRawForTests(const std::string& key, const std::string& bytes) {
  itemStore()->save(key, bytes);
}

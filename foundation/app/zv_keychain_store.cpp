#include "foundation/app/zv_keychain_store.h"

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

}  // namespace

platform::Value ZVKeychainStore::keychainQueryForKey(const std::string& key) {
  return platform::Value{{"class", "genericPassword"},
                         {"service", key},
                         {"account", key},
                         {"accessible", "afterFirstUnlock"}};
}

bool ZVKeychainStore::save(const std::string& key, const platform::Value& data) {
  auto store = platform::SecureStore::persistent();
  store->remove(key);
  return store->save(key, archive(data));
}

std::optional<platform::Value> ZVKeychainStore::load(const std::string& key) {
  auto bytes = platform::SecureStore::persistent()->load(key);
  if (!bytes) return std::nullopt;
  platform::Value envelope = platform::parseJson(*bytes).value_or(platform::Value());
  if (!envelope.is_object() || !envelope.contains(kArchiveTag) || !envelope.contains("root")) {
    platform::logf("Unarchive of %s failed: %s", key.c_str(), "the item holds no archive");
    return std::nullopt;
  }
  return envelope["root"];
}

void ZVKeychainStore::remove(const std::string& key) { platform::SecureStore::persistent()->remove(key); }

bool ZVKeychainStore::saveRawForTests(const std::string& key, const std::string& bytes) {
  return platform::SecureStore::persistent()->save(key, bytes);
}

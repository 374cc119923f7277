#include "foundation/app/zv_device_info.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

#include "foundation/app/zv_keychain_store.h"
#include "foundation/app/zv_preferences.h"
#include "platform/base/log.h"
#include "platform/net/reachability.h"

namespace {

constexpr const char* kUUIDKey = "UUIDKEY";

// The identifiers are never destroyed: the store's writer, which the process does not join, may
// report a failed write of one while the process ends, after the static objects have gone.
std::mutex gMutex;
std::string& gSavedIdentifier = *new std::string;  // the one last asked to be stored
// One whose write failed: the identifier of this process from then on, whatever store is read.
std::string& gUnsavedIdentifier = *new std::string;
bool gAskAgain = false;  // its last write failed: the next call asks for another

// A random (version 4) UUID in its canonical form without the four dashes.
std::string newIdentifier() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  return std::string(text, 32);
}

// On the store's writer: the identifier handed out was not stored. It stays the one this
// process hands out (even from another store), and is asked to be stored again at the next call.
void heardWriteFailure(const std::vector<std::string>& keys) {
  if (std::find(keys.begin(), keys.end(), kUUIDKey) == keys.end()) return;
  std::lock_guard lock(gMutex);
  if (gSavedIdentifier.empty()) return;
  gUnsavedIdentifier = gSavedIdentifier;
  gAskAgain = true;
}

}  // namespace

std::string ZVDeviceInfo::persistentDeviceUUID() {
  static std::once_flag heard;
  std::call_once(heard, [] { ZVKeychainStore::setWriteFailureHandler(heardWriteFailure); });
  std::lock_guard lock(gMutex);
  std::string identifier;
  if (auto stored = ZVKeychainStore::load(kUUIDKey); stored && stored->is_string() && !stored->get_ref<const std::string&>().empty()) {
    identifier = stored->get<std::string>();
    // Stored, or on its way (the store reads back what it has not written yet); one whose
    // write failed is asked for again.
    if (identifier != gUnsavedIdentifier || !gAskAgain) return identifier;
  } else {
    identifier = gUnsavedIdentifier.empty() ? newIdentifier() : gUnsavedIdentifier;
  }
  // The store's writer writes it; a write that fails is told to heardWriteFailure.
  ZVKeychainStore::save(kUUIDKey, identifier);
  gSavedIdentifier = identifier;
  gAskAgain = false;
  return identifier;
}

unsigned ZVDeviceInfo::currentReachability() {
  // On the main thread this is the last known status: the probe itself runs elsewhere.
  auto status = platform::net::Reachability::current();
  if (!status) return 0;
  unsigned result = static_cast<unsigned>(*status);
  // Each store rewrites the preferences file: only a new value is worth that.
  const std::string text = std::to_string(result);
  if (ZVPreferences::objectForKey(ZVPreferenceKeys::kNetwork) != platform::Value(text))
    ZVPreferences::setObject(text, ZVPreferenceKeys::kNetwork);
  return result;
}

void ZVDeviceInfo::resetForTests() {
  std::lock_guard lock(gMutex);
  gSavedIdentifier.clear();
  gUnsavedIdentifier.clear();
  gAskAgain = false;
}

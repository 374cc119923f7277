/*
 * Reads one secret from the platform settings, looked up by its enum value, into the caller's
 * zeroed buffer, and refuses values over 32 bytes.
 */
#include "protocol/danma_hidden.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace {

constexpr size_t kMaxHiddenLength = 32;

const char* settingsKey(DanmaHidden which) {
  switch (which) {
    case DanmaHidden::SignSaltProduction: return "protocol.sign_salt_production";
    case DanmaHidden::SignSaltTest: return "protocol.sign_salt_test";
    case DanmaHidden::KeepliveSaltProduction: return "protocol.keeplive_salt_production";
    case DanmaHidden::KeepliveSaltTest: return "protocol.keeplive_salt_test";
    case DanmaHidden::LoginSaltProduction: return "protocol.login_salt_production";
    case DanmaHidden::LoginSaltTest: return "protocol.login_salt_test";
    case DanmaHidden::SignatureHashKey: return "protocol.signature_hash_key";
  }
  // Reached only for a value outside the enum; the caller then gets an empty buffer and 0.
  return nullptr;
}

}  // namespace

size_t danma_hidden_value(DanmaHidden which, char out[256]) {
  std::memset(out, 0, 256);
  const char* key = settingsKey(which);
  if (!key) return 0;
  std::string value = platform::Settings::string(key);
  // Used up to the first zero byte, like every other text of the library.
  const size_t length = ::strnlen(value.c_str(), value.size());
  if (length > kMaxHiddenLength) {
    platform::logf("[danma] setting %s is longer than %zu bytes; using an empty value", key,
                   kMaxHiddenLength);
    // The string's own copy is overwritten before it is destroyed, on both the refusal path and
    // the success path.
    std::fill(value.begin(), value.end(), '\0');
    return 0;
  }
  // The buffer is 256 bytes, so at least 224 zero bytes follow the value and it always reads as
  // terminated.
  std::memcpy(out, value.data(), length);
  std::fill(value.begin(), value.end(), '\0');
  return length;
}

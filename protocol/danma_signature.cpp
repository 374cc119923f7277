/*
 * Computes the device eid from up to 16 identifier characters and an HMAC-SHA1 of them with the
 * SignatureHashKey value, turned into 40 hex characters. An HMAC-MD5 over that hex and an
 * index-shifted login salt follows, and the first 8 bytes of that digest become 16 hex characters
 * after the identifier characters.
 */
#include "protocol/danma_signature.h"

#include <cstring>

#include "protocol/danma_hex.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_hmac.h"

namespace {

constexpr size_t kIdChars = 16;

// The first 16 characters of the identifier, a "-" replaced by the character after it. A
// shorter identifier gives fewer characters.
size_t identifierChars(const char* deviceId, char out[kIdChars + 1]) {
  // For example "a--b" gives "a-b": a "-" is dropped and the character after it is always kept,
  // even another "-"; a trailing "-" ends the run.
  size_t taken = 0;
  const char* p = deviceId;
  while (taken < kIdChars && *p != '\0') {
    if (*p == '-') {
      if (p[1] == '\0') break;
      out[taken++] = p[1];
      p += 2;
    } else {
      out[taken++] = *p++;
    }
  }
  out[taken] = '\0';
  return taken;
}

}  // namespace

void danma_device_signature(const char* deviceId, char eid[256], const char* desKey, int ct,
                            int envFlag) {
  (void)desKey;
  (void)ct;
  if (!deviceId || !eid) return;
  std::memset(eid, 0, 256);

  char idChars[kIdChars + 1];
  const size_t idLength = identifierChars(deviceId, idChars);

  char secret[256];
  const size_t hashKeyLength = danma_hidden_value(DanmaHidden::SignatureHashKey, secret);
  unsigned char h1[20];
  danma_hmac_sha1(reinterpret_cast<const unsigned char*>(secret), hashKeyLength,
                  reinterpret_cast<const unsigned char*>(idChars), idLength, h1);
  char h1Hex[41];
  danma_hex_upper_low_first(h1, sizeof(h1), h1Hex);

  const size_t saltLength = danma_hidden_value(
      envFlag == 1 ? DanmaHidden::LoginSaltTest : DanmaHidden::LoginSaltProduction, secret);
  for (size_t i = 0; i < saltLength; ++i) {
    // Each salt byte grows by its index, modulo 256.
    secret[i] = static_cast<char>(static_cast<unsigned char>(secret[i]) + i);
  }
  unsigned char h2[16];
  danma_hmac_md5(reinterpret_cast<const unsigned char*>(h1Hex), 40,
                 reinterpret_cast<const unsigned char*>(secret), saltLength, h2);
  std::memset(secret, 0, sizeof(secret));

  std::memcpy(eid, idChars, idLength);
  danma_hex_upper_low_first(h2, 8, eid + idLength);
}

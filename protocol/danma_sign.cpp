/*
 * Builds a signed API query. The pairs are sorted and joined after the prefix, that text plus a
 * salt chosen by mode (and any sorted sign-only pairs) is hashed with MD5, and the query gets
 * "&auth=" and the 32 hex characters of that digest. danma_sign_query converts JSON objects to
 * pairs, calls danma_sign_params and frees the pairs.
 */
#include "protocol/danma_sign.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/log.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_md5.h"

namespace {

constexpr char kAuth[] = "&auth=";

}  // namespace

int danma_sign_params(DanmaPair* pairs, size_t count, DanmaPair* signOnly, size_t signOnlyCount,
                      const char* prefix, char** output, int mode) {
  if (!output) return -1;
  *output = nullptr;
  if (!prefix || (count > 0 && !pairs) || (signOnlyCount > 0 && !signOnly)) return -1;

  char salt[256];
  if (mode == 1) {
    danma_hidden_value(DanmaHidden::SignSaltProduction, salt);
  } else if (mode == 2) {
    danma_hidden_value(DanmaHidden::SignSaltTest, salt);
  } else {
    std::memset(salt, 0, sizeof(salt));
  }
  const size_t saltLength = std::strlen(salt);

  danma_sort_pairs(pairs, count, 1);
  const size_t queryCapacity = std::strlen(prefix) + danma_joined_length(pairs, count) + 1;
  const size_t signOnlyLength =
      signOnlyCount > 0 ? 1 + danma_joined_length(signOnly, signOnlyCount) : 0;
  // Room for the prefix, the query and a NUL, then the salt, and "&" plus the sign-only pairs when
  // there are any.
  char* digestInput =
      static_cast<char*>(std::malloc(queryCapacity + saltLength + signOnlyLength));
  // Room for the query and its NUL plus "&auth=" and the 32 hex digits.
  char* result = static_cast<char*>(std::malloc(queryCapacity + sizeof(kAuth) - 1 + 32));
  if (!digestInput || !result) {
    std::free(digestInput);
    std::free(result);
    std::memset(salt, 0, sizeof(salt));
    return -1;
  }

  std::strcpy(digestInput, prefix);
  danma_join_pairs(digestInput, pairs, count);
  // The query is copied before the salt is appended, so the result never carries the salt.
  std::strcpy(result, digestInput);

  std::strcat(digestInput, salt);
  // The salt is wiped as soon as it is in the digest input; the failure path above wipes it too.
  std::memset(salt, 0, sizeof(salt));
  if (signOnlyCount > 0) {
    std::strcat(digestInput, "&");
    danma_sort_pairs(signOnly, signOnlyCount, 1);
    danma_join_pairs(digestInput, signOnly, signOnlyCount);
  }

  const size_t digestInputLength = std::strlen(digestInput);
  char* end = result + std::strlen(result);
  std::memcpy(end, kAuth, sizeof(kAuth) - 1);
  danma_md5_hex(reinterpret_cast<const unsigned char*>(digestInput), digestInputLength,
                end + sizeof(kAuth) - 1);
  // The digest input holds the salt, so it is cleared before it is freed.
  std::memset(digestInput, 0, digestInputLength);
  std::free(digestInput);
  *output = result;
  return 0;
}

std::string danma_sign_query(const std::string& prefix, const platform::Json& params,
                             const platform::Json* signOnly, int mode) {
  DanmaPair* pairs = nullptr;
  size_t count = 0;
  DanmaPair* signPairs = nullptr;
  size_t signCount = 0;
  std::string signedQuery;
  if (danma_dict_to_pairs(&params, &pairs, &count) != 0 ||
      danma_dict_to_pairs(signOnly, &signPairs, &signCount) != 0) {
    platform::logf("[danma] cannot sign %s: parameters are not a dictionary", prefix.c_str());
  } else {
    char* output = nullptr;
    if (danma_sign_params(pairs, count, signPairs, signCount, prefix.c_str(), &output, mode) == 0) {
      signedQuery = output;
      std::free(output);
    }
  }
  danma_free_pairs(pairs, count);
  danma_free_pairs(signPairs, signCount);
  return signedQuery;
}

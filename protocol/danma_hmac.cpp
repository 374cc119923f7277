/*
 * Computes HMAC through one template, which takes a hash's init, update and final from the small
 * Sha1 and Md5 adaptor structs. The key is brought to one 64-byte block. The message is hashed
 * under the inner pad, and that digest is then hashed under the outer pad.
 */
#include "protocol/danma_hmac.h"

#include <cstring>

#include "protocol/danma_md5.h"
#include "protocol/danma_sha1.h"

namespace {

struct Sha1 {
  using Context = DanmaSha1Context;
  static constexpr size_t kDigest = 20;
  static void init(Context* c) { danma_sha1_init(c); }
  static void update(Context* c, const unsigned char* p, size_t n) { danma_sha1_update(c, p, n); }
  static void final(unsigned char* d, Context* c) { danma_sha1_final(d, c); }
};

struct Md5 {
  using Context = DanmaMd5Context;
  static constexpr size_t kDigest = 16;
  static void init(Context* c) { danma_md5_init(c); }
  static void update(Context* c, const unsigned char* p, size_t n) { danma_md5_update(c, p, n); }
  static void final(unsigned char* d, Context* c) { danma_md5_final(d, c); }
};

template <typename Hash>
void hmac(const unsigned char* key, size_t keyLength, const unsigned char* message,
          size_t messageLength, unsigned char* digest) {
  constexpr size_t kBlock = 64;
  unsigned char block[kBlock] = {};
  typename Hash::Context context;
  // A key over 64 bytes is replaced by its digest (20 or 16 bytes) and the rest of the block stays
  // zero. An empty key leaves the block all zero.
  if (keyLength > kBlock) {
    Hash::init(&context);
    Hash::update(&context, key, keyLength);
    Hash::final(block, &context);
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }

  unsigned char pad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
  unsigned char inner[Hash::kDigest];
  Hash::init(&context);
  Hash::update(&context, pad, kBlock);
  Hash::update(&context, message, messageLength);
  Hash::final(inner, &context);

  for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5C;
  Hash::init(&context);
  Hash::update(&context, pad, kBlock);
  Hash::update(&context, inner, sizeof(inner));
  Hash::final(digest, &context);
  // The key block and the pads are cleared before returning, so no key-derived bytes stay on the
  // stack.
  std::memset(block, 0, sizeof(block));
  std::memset(pad, 0, sizeof(pad));
}

}  // namespace

void danma_hmac_sha1(const unsigned char* key, size_t keyLength, const unsigned char* message,
                     size_t messageLength, unsigned char digest[20]) {
  hmac<Sha1>(key, keyLength, message, messageLength, digest);
}

// Takes the message before the key, unlike danma_hmac_sha1; the template call puts them back in
// key-first order.
void danma_hmac_md5(const unsigned char* message, size_t messageLength, const unsigned char* key,
                    size_t keyLength, unsigned char digest[16]) {
  hmac<Md5>(key, keyLength, message, messageLength, digest);
}

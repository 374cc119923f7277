#pragma once
// SHA-1 (FIPS 180-1), for the device signature's HMAC. Keeps no state between calls.

#include <cstddef>
#include <cstdint>

struct DanmaSha1Context {
  uint32_t state[5];
  uint64_t length;  // bytes so far
  unsigned char buffer[64];
};

void danma_sha1_init(DanmaSha1Context* context);
void danma_sha1_update(DanmaSha1Context* context, const unsigned char* input, size_t length);
void danma_sha1_final(unsigned char digest[20], DanmaSha1Context* context);

// One-shot digest; reads only the message (the padding is built internally).
void danma_sha1(const unsigned char* message, size_t length, unsigned char digest[20]);

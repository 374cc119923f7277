#pragma once
// MD5 (RFC 1321): the digest behind login and keep-alive checks, the API query signature,
// the string cipher and the device signature. Keeps no state between calls.

#include <cstddef>
#include <cstdint>

struct DanmaMd5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  unsigned char buffer[64];
};

void danma_md5_init(DanmaMd5Context* context);
void danma_md5_update(DanmaMd5Context* context, const unsigned char* input, size_t length);
// Writes the 16-byte digest and wipes the context.
void danma_md5_final(unsigned char digest[16], DanmaMd5Context* context);
// One 64-byte block into the state.
void danma_md5_transform(uint32_t state[4], const unsigned char block[64]);

// One-shot digest.
void danma_md5_digest(const unsigned char* data, size_t length, unsigned char digest[16]);
// The digest as 32 lower-case hexadecimal characters and a NUL; nothing is written when data
// is null.
void danma_md5_hex(const unsigned char* data, size_t length, char out[33]);

/*
 * SHA-1 as an init, update, final sequence over a DanmaSha1Context: update fills the 64-byte
 * buffer and runs transform on each completed block, and final pads, appends the bit length and
 * wipes the context, so the context must be initialised again before reuse; danma_sha1 runs all
 * three on one message.
 */
#include "protocol/danma_sha1.h"

#include <cstring>

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void transform(uint32_t state[5], const unsigned char block[64]) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) |
           (uint32_t(block[4 * t + 2]) << 8) | uint32_t(block[4 * t + 3]);
  }
  // Message schedule: words 16 to 79 are each the one-bit rotation of the XOR of four earlier
  // words.
  for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t temp = rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = temp;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void danma_sha1_init(DanmaSha1Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->state[4] = 0xC3D2E1F0;
  context->length = 0;
}

void danma_sha1_update(DanmaSha1Context* context, const unsigned char* input, size_t length) {
  while (length > 0) {
    // The byte count modulo 64 is how much of a partial block already sits in the buffer.
    const size_t used = context->length % 64;
    const size_t take = (64 - used < length) ? 64 - used : length;
    std::memcpy(context->buffer + used, input, take);
    context->length += take;
    input += take;
    length -= take;
    if (used + take == 64) transform(context->state, context->buffer);
  }
}

void danma_sha1_final(unsigned char digest[20], DanmaSha1Context* context) {
  // Taken before padding, because the updates below also add to length.
  const uint64_t bits = context->length * 8;
  static const unsigned char kPadding[64] = {0x80};
  const size_t used = context->length % 64;
  // Pads to 56 bytes modulo 64: with 10 bytes in the last block, 46 padding bytes (0x80 then
  // zeros) are added; with 60 bytes, 60 are added, so the 8 length bytes then end a block.
  danma_sha1_update(context, kPadding, (used < 56) ? 56 - used : 120 - used);
  unsigned char lengthBytes[8];
  // The bit count is written most significant byte first.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  danma_sha1_update(context, lengthBytes, 8);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<unsigned char>(context->state[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(context->state[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(context->state[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(context->state[i]);
  }
  std::memset(context, 0, sizeof(*context));
}

void danma_sha1(const unsigned char* message, size_t length, unsigned char digest[20]) {
  DanmaSha1Context context;
  danma_sha1_init(&context);
  danma_sha1_update(&context, message, length);
  danma_sha1_final(digest, &context);
}

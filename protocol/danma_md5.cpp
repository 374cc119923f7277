/*
 * Computes MD5 digests. init sets the standard starting state, update buffers input into 64-byte
 * blocks and runs each full block through the transform, and final appends the padding and the bit
 * count before writing the state out little-endian. A context must go through init, any number of
 * updates and one final, in that order. final wipes the context, so reusing it needs a new init.
 * digest and hex wrap the three calls for a whole buffer.
 */
#include "protocol/danma_md5.h"

#include <cstring>

#include "protocol/danma_hex.h"

namespace {

// n is always between 4 and 23 here, never 0 or 32, so both shifts stay defined.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and sine-derived constants, in step order.
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

void encodeLe(unsigned char* out, const uint32_t* in, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    out[4 * i] = static_cast<unsigned char>(in[i]);
    out[4 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
    out[4 * i + 2] = static_cast<unsigned char>(in[i] >> 16);
    out[4 * i + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
}

}  // namespace

void danma_md5_init(DanmaMd5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void danma_md5_transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
           (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Each group of 16 steps picks the function and the order of message words. For example, step 17
  // uses G and word (5 * 17 + 1) % 16 = 6.
  for (int step = 0; step < 64; ++step) {
    uint32_t f;
    int index;
    switch (step / 16) {
      case 0: f = F(b, c, d); index = step; break;
      case 1: f = G(b, c, d); index = (5 * step + 1) % 16; break;
      case 2: f = H(b, c, d); index = (3 * step + 5) % 16; break;
      default: f = I(b, c, d); index = (7 * step) % 16; break;
    }
    const uint32_t next = b + rotl(a + f + kSine[step] + x[index], kShift[step]);
    // The four registers rotate on each step, so only b takes the newly computed value.
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void danma_md5_update(DanmaMd5Context* context, const unsigned char* input, size_t length) {
  if (length == 0) return;
  // count holds bits, hence the >> 3; index is the byte count mod 64, which is how many bytes
  // already wait in the buffer.
  size_t index = (context->count[0] >> 3) & 0x3F;
  // The bit count is kept as two 32-bit halves and summed as one 64-bit value, so a carry moves
  // into the high half.
  const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) +
                        (uint64_t(length) << 3);
  context->count[0] = static_cast<uint32_t>(bits);
  context->count[1] = static_cast<uint32_t>(bits >> 32);

  size_t i = 0;
  const size_t partLength = 64 - index;
  // With 60 bytes buffered (index 60) and 10 new, the first 4 complete the block, which is
  // transformed, and the remaining 6 go to offset 0.
  if (length >= partLength) {
    std::memcpy(&context->buffer[index], input, partLength);
    danma_md5_transform(context->state, context->buffer);
    // Whole blocks are transformed straight from the input, without copying.
    for (i = partLength; i + 63 < length; i += 64) danma_md5_transform(context->state, &input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&context->buffer[index], &input[i], length - i);
}

void danma_md5_final(unsigned char digest[16], DanmaMd5Context* context) {
  static const unsigned char kPadding[64] = {0x80};
  unsigned char bits[8];
  // The length is captured before padding, because the padding's own update raises the count.
  encodeLe(bits, context->count, 2);
  const size_t index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 mod 64 so that the 8-byte length ends a block. Index 55 pads 1 byte; index 56 pads
  // 64, starting a new block.
  const size_t padLength = (index < 56) ? (56 - index) : (120 - index);
  danma_md5_update(context, kPadding, padLength);
  danma_md5_update(context, bits, 8);
  encodeLe(digest, context->state, 4);
  std::memset(context, 0, sizeof(*context));
}

void danma_md5_digest(const unsigned char* data, size_t length, unsigned char digest[16]) {
  DanmaMd5Context context;
  danma_md5_init(&context);
  danma_md5_update(&context, data, length);
  danma_md5_final(digest, &context);
}

void danma_md5_hex(const unsigned char* data, size_t length, char out[33]) {
  // A null data pointer returns without writing to out, leaving the caller's buffer as it was.
  if (!data) return;
  unsigned char digest[16];
  danma_md5_digest(data, length, digest);
  danma_hex_lower(digest, sizeof(digest), out);
}

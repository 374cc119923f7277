/*
 * Deciphers AES-128 in ECB mode, with the S-box and its inverse built at compile time from their
 * definition rather than typed in. danma_aes128_ecb measures a zero-terminated text and hands it
 * on, rounded up to whole blocks, to danma_aes128_ecb_decrypt. That function expands the key once,
 * runs each 16-byte block on its own through decipherBlock (so equal cipher blocks give equal
 * plain blocks), then wipes the round keys. The state is a 16-byte array indexed row + 4 * column.
 */
#include "protocol/danma_aes.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using Table = std::array<uint8_t, 256>;

// Multiplies by x in GF(2^8): a shift left, and when the top bit falls out, an XOR with 0x1B to
// reduce it; e.g. xtime(0x80) = 0x1B.
constexpr uint8_t xtime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication: for each set bit of b, from the lowest, the current a is XORed in,
// and a is doubled with xtime; e.g. gmul(a, 3) = a ^ xtime(a).
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a = xtime(a);
  }
  return product;
}

// Called here only with n from 1 to 4.
constexpr uint8_t rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box from its definition (multiplicative inverse in GF(2^8), then the affine map), so
// no table is typed by hand. The inverse comes from the powers of the generator 3: x = 3^k has
// the inverse 3^(255 - k), which keeps the work small enough for any compiler's constant
// evaluation.
constexpr Table makeSbox() {
  Table power{};
  Table logarithm{};
  uint8_t p = 1;
  for (int k = 0; k < 255; ++k) {
    power[k] = p;
    logarithm[p] = static_cast<uint8_t>(k);
    // p ^ xtime(p) is p times 3, so power[k] = 3^k (1, 3, 5, ...) and, as 3 generates all 255
    // nonzero elements, each nonzero byte gets its logarithm exactly once.
    p = static_cast<uint8_t>(p ^ xtime(p));
  }
  Table box{};
  for (int x = 0; x < 256; ++x) {
    // The % 255 sends x = 1 (logarithm 0) to power[0] = 1 rather than to power[255], which the
    // loop never set; zero has no inverse and is taken as 0.
    uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
    box[x] = static_cast<uint8_t>(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^
                                  rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
  }
  return box;
}

constexpr Table makeInverse(const Table& box) {
  Table inverse{};
  // Correct only because box is a permutation of all 256 bytes.
  for (int x = 0; x < 256; ++x) inverse[box[x]] = static_cast<uint8_t>(x);
  return inverse;
}

constexpr Table kSbox = makeSbox();
constexpr Table kInvSbox = makeInverse(kSbox);
// Spot-checks entries of the computed tables, so a wrong derivation fails to compile.
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED && kInvSbox[0x63] == 0x00);

constexpr int kRounds = 10;

// Round keys as 11 blocks of 16 bytes, column-major like the state.
void expandKey(const unsigned char key[16], uint8_t roundKeys[16 * (kRounds + 1)]) {
  std::memcpy(roundKeys, key, 16);
  uint8_t rcon = 0x01;
  // Builds 44 four-byte words; the first 4 are the key, and each later word is the previous one
  // XORed with the word four back.
  for (int i = 4; i < 4 * (kRounds + 1); ++i) {
    uint8_t word[4];
    std::memcpy(word, &roundKeys[4 * (i - 1)], 4);
    // At each fourth word the previous word is rotated one byte left and substituted, and its
    // first byte takes the round constant, which doubles each time: 0x01, 0x02, ... 0x80, then
    // 0x1B, 0x36.
    if (i % 4 == 0) {
      const uint8_t first = word[0];
      word[0] = static_cast<uint8_t>(kSbox[word[1]] ^ rcon);
      word[1] = kSbox[word[2]];
      word[2] = kSbox[word[3]];
      word[3] = kSbox[first];
      rcon = xtime(rcon);
    }
    for (int b = 0; b < 4; ++b) roundKeys[4 * i + b] = word[b] ^ roundKeys[4 * (i - 4) + b];
  }
}

void addRoundKey(uint8_t state[16], const uint8_t* roundKey) {
  for (int i = 0; i < 16; ++i) state[i] ^= roundKey[i];
}

// Row r moves r columns to the right; then every byte goes through the inverse S-box.
void invShiftSubBytes(uint8_t state[16]) {
  uint8_t shifted[16];
  for (int c = 0; c < 4; ++c) {
    // The byte at row r, column c lands in column (c + r) % 4; e.g. r = 1, c = 3 goes to column 0.
    // Substitution works byte by byte, so doing it during the move gives the same result as doing
    // it after.
    for (int r = 0; r < 4; ++r) shifted[r + 4 * ((c + r) % 4)] = kInvSbox[state[r + 4 * c]];
  }
  std::memcpy(state, shifted, 16);
}

void invMixColumns(uint8_t state[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* a = &state[4 * c];
    // Each new byte uses all four old ones, so the column is copied out before it is overwritten.
    const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    a[0] = gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9);
    a[1] = gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13);
    a[2] = gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11);
    a[3] = gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14);
  }
}

void decipherBlock(const uint8_t* roundKeys, const unsigned char in[16], unsigned char out[16]) {
  uint8_t state[16];
  // Working on a copy lets in and out be the same buffer.
  std::memcpy(state, in, 16);
  // Round keys are used last to first; the final round skips invMixColumns and ends with the key
  // itself.
  addRoundKey(state, roundKeys + 16 * kRounds);
  for (int round = kRounds - 1; round >= 1; --round) {
    invShiftSubBytes(state);
    addRoundKey(state, roundKeys + 16 * round);
    invMixColumns(state);
  }
  invShiftSubBytes(state);
  addRoundKey(state, roundKeys);
  std::memcpy(out, state, 16);
}

}  // namespace

void danma_aes128_ecb_decrypt(const unsigned char* input, size_t length,
                              const unsigned char key[16], unsigned char* output) {
  uint8_t roundKeys[16 * (kRounds + 1)];
  expandKey(key, roundKeys);
  // The output gets a full 16 bytes per block, so it must hold the rounded-up length; a length of
  // 0 writes nothing.
  for (size_t offset = 0; offset < length; offset += 16) {
    unsigned char block[16] = {};
    std::memcpy(block, input + offset, length - offset < 16 ? length - offset : 16);
    decipherBlock(roundKeys, block, output + offset);
  }
  std::memset(roundKeys, 0, sizeof(roundKeys));
}

void danma_aes128_ecb(const unsigned char* text, const unsigned char key[16],
                      unsigned char* output) {
  const size_t length = std::strlen(reinterpret_cast<const char*>(text));
  // Example: a text of 17 bytes is deciphered as 32.
  danma_aes128_ecb_decrypt(text, (length + 15) / 16 * 16, key, output);
}

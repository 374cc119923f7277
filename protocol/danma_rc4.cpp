/*
 * RC4 keyed by a NUL-terminated text: danma_rc4_crypt builds a fresh key-scheduled box on its own
 * stack for each call and runs the keystream over the input, so one call with the same key both
 * enciphers and deciphers.
 */
#include "protocol/danma_rc4.h"

#include <cstdlib>
#include <cstring>
#include <utility>

void danma_rc4_box(const unsigned char* key, size_t keyLength, unsigned char box[256]) {
  static const unsigned char kZero = 0;
  // An empty or null key is replaced by one zero byte, so the modulo below never divides by zero.
  if (!key || keyLength == 0) {
    key = &kZero;
    keyLength = 1;
  }
  for (int i = 0; i < 256; ++i) box[i] = static_cast<unsigned char>(i);
  unsigned j = 0;
  for (int i = 0; i < 256; ++i) {
    j = (j + box[i] + key[size_t(i) % keyLength]) & 0xFF;
    std::swap(box[i], box[j]);
  }
}

void danma_rc4_setup(const char* key, unsigned char box[256]) {
  danma_rc4_box(reinterpret_cast<const unsigned char*>(key), key ? std::strlen(key) : 0, box);
}

int danma_rc4_crypt(const unsigned char* input, size_t length, const char* key,
                    unsigned char** output) {
  *output = static_cast<unsigned char*>(std::calloc(length + 1, 1));
  if (!*output) return -1;
  unsigned char box[256];
  danma_rc4_setup(key, box);
  unsigned i = 0, j = 0;
  for (size_t n = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + box[i]) & 0xFF;
    std::swap(box[i], box[j]);
    (*output)[n] = input[n] ^ box[(box[i] + box[j]) & 0xFF];
  }
  return 0;
}

#pragma once
// AES-128 inverse cipher (FIPS 197) in ECB mode.

#include <cstddef>

// Deciphers `length` bytes (rounded up to whole 16-byte blocks; a partial last block is
// zero-filled) under the 16-byte key. Output holds the rounded-up length.
void danma_aes128_ecb_decrypt(const unsigned char* input, size_t length,
                              const unsigned char key[16], unsigned char* output);
// Deciphers the text up to its first zero byte, taken up to the next whole 16-byte block: the
// bytes after the zero up to the block's end are read, so text must hold that whole block.
void danma_aes128_ecb(const unsigned char* text, const unsigned char key[16],
                      unsigned char* output);

#pragma once
// RC4, the stream cipher of the string cipher.

#include <cstddef>

// The RC4 key schedule: the box starts as 0..255; for each i, j = (j + box[i] +
// key[i % keyLength]) % 256 and box[i], box[j] are exchanged. An empty key counts as one zero
// byte.
void danma_rc4_box(const unsigned char* key, size_t keyLength, unsigned char box[256]);
// The key schedule over the characters of a NUL-terminated key.
void danma_rc4_setup(const char* key, unsigned char box[256]);
// Enciphers (or deciphers, the same operation) length bytes under the text key into a new
// buffer of length + 1 zeroed-then-filled bytes that the caller frees with free(). Returns 0,
// or -1 (and *output null) when the buffer cannot be allocated.
int danma_rc4_crypt(const unsigned char* input, size_t length, const char* key,
                    unsigned char** output);
